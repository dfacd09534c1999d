/*
 * Tells when an X output goes dark by joining one look at the current state to the RandR events
 * that follow it. The constructor subscribes on the root window, and `waitUntilDark` queries and
 * reads events over that same connection, so a change shows up either in the reply or in the event
 * queue. Events are used up as they are read, so a second wait starts from a fresh look at the
 * state.
 */
#include "support/RandrWatcher.hpp"

#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <poll.h>

#include <cstdlib>
#include <memory>
#include <stdexcept>

namespace orvane::test {
namespace {

// xcb allocates replies and events with malloc and leaves them to the caller, so they are released
// with free rather than delete.
template <typename Reply> using Owned = std::unique_ptr<Reply, decltype(&std::free)>;

template <typename Reply> Owned<Reply> own(Reply* reply) {
    return Owned<Reply>(reply, &std::free);
}

} // namespace

RandrWatcher::RandrWatcher(const std::string& display) {
    int screenNumber = 0;
    connection_ = xcb_connect(display.c_str(), &screenNumber);
    // xcb_connect returns an object even when it fails, so the error has to be asked for. The
    // destructor does not run after a throwing constructor, which is why the connection is closed
    // here and below.
    if (xcb_connection_has_error(connection_) != 0) {
        xcb_disconnect(connection_);
        throw std::runtime_error("Cannot connect to the X server " + display + ".");
    }
    const xcb_query_extension_reply_t* randr = xcb_get_extension_data(connection_, &xcb_randr_id);
    const auto version = own(xcb_randr_query_version_reply(
        connection_, xcb_randr_query_version(connection_, 1, 2), nullptr));
    if (randr == nullptr || !randr->present || !version) {
        xcb_disconnect(connection_);
        throw std::runtime_error("The X server " + display + " has no RandR 1.2.");
    }
    // The server assigns an extension's event numbers at run time, so they are known only relative
    // to this base.
    firstEvent_ = randr->first_event;
    auto screens = xcb_setup_roots_iterator(xcb_get_setup(connection_));
    // The display name chooses the screen: “:0.1” gives screen number 1 and so one step along the
    // list.
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i) {
        xcb_screen_next(&screens);
    }
    root_ = screens.data->root;
    xcb_randr_select_input(connection_, root_,
                           XCB_RANDR_NOTIFY_MASK_OUTPUT_CHANGE | XCB_RANDR_NOTIFY_MASK_CRTC_CHANGE);
    xcb_flush(connection_);
}

RandrWatcher::~RandrWatcher() {
    xcb_disconnect(connection_);
}

bool RandrWatcher::waitUntilDark(const std::string& output, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // The state now, read after the events were asked for: no change falls between the two.
    const auto resources = own(xcb_randr_get_screen_resources_current_reply(
        connection_, xcb_randr_get_screen_resources_current(connection_, root_), nullptr));
    if (!resources) {
        return false;
    }
    const xcb_randr_output_t* outputs =
        xcb_randr_get_screen_resources_current_outputs(resources.get());
    const int count = xcb_randr_get_screen_resources_current_outputs_length(resources.get());
    xcb_randr_output_t watched = XCB_NONE;
    xcb_randr_crtc_t crtc = XCB_NONE;
    for (int i = 0; i < count && watched == XCB_NONE; ++i) {
        const auto info = own(xcb_randr_get_output_info_reply(
            connection_,
            xcb_randr_get_output_info(connection_, outputs[i], resources->config_timestamp),
            nullptr));
        if (!info) {
            continue;
        }
        const std::string name(
            reinterpret_cast<const char*>(xcb_randr_get_output_info_name(info.get())),
            static_cast<std::size_t>(xcb_randr_get_output_info_name_length(info.get())));
        if (name == output) {
            watched = outputs[i];
            crtc = info->crtc;
        }
    }
    if (watched == XCB_NONE) {
        throw std::runtime_error("The X server has no output " + output + ".");
    }
    if (crtc == XCB_NONE) {
        return true;
    }
    for (;;) {
        // Empties the queue before sleeping. xcb may already have read events from the socket into
        // memory, and poll on the descriptor would not wake for those.
        while (const auto event = own(xcb_poll_for_event(connection_))) {
            // The top bit only marks events sent by another client and is masked off. Output and
            // CRTC changes share this one event number and differ in `subCode`.
            if ((event->response_type & 0x7f) != firstEvent_ + XCB_RANDR_NOTIFY) {
                continue;
            }
            const auto* notify = reinterpret_cast<const xcb_randr_notify_event_t*>(event.get());
            if (notify->subCode == XCB_RANDR_NOTIFY_OUTPUT_CHANGE &&
                notify->u.oc.output == watched && notify->u.oc.crtc == XCB_NONE) {
                return true;
            }
            // The server may also report the CRTC itself being switched off, which leaves it
            // without a mode; either report ends the wait.
            if (notify->subCode == XCB_RANDR_NOTIFY_CRTC_CHANGE && notify->u.cc.crtc == crtc &&
                notify->u.cc.mode == XCB_NONE) {
                return true;
            }
        }
        if (xcb_connection_has_error(connection_) != 0) {
            return false;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return false;
        }
        // The time left was cut to whole milliseconds, so one is added: with 1.7 ms left this
        // sleeps up to 2 ms instead of waking early. The result of poll is not needed, since the
        // loop looks at events, connection and deadline again.
        pollfd descriptor{xcb_get_file_descriptor(connection_), POLLIN, 0};
        ::poll(&descriptor, 1, static_cast<int>(left.count()) + 1);
    }
}

} // namespace orvane::test
