/*
 * Turns key chords into X key grabs on the root window and reports their presses by id. bind()
 * translates each chord to a keycode and modifier mask, grabs it, and records it in the list of
 * grabs; nativeEventFilter() looks up incoming key presses in that same list and queues the
 * callback. Without an X connection no filter is installed, and bind() answers with a problem for
 * each binding.
 */
#include "Platform/QtWidgets/XcbKeyGrabs.hpp"

#include "OrvaneCore/Translation.hpp"

#include "OrvaneCore/KeyChord.hpp"

#include <QCoreApplication>
#include <QGuiApplication>

#include <xcb/xcb.h>

#include <array>
#include <cstdlib>
#include <memory>

namespace orvane {
namespace {

// The lock modifiers a user may have on without meaning anything by it.
constexpr std::array<std::uint16_t, 4> lockCombinations{0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2,
                                                        XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2};

// Control and Alt give 0x04 | 0x08 = 0x0c. Lock bits are left out, since bind() adds them for each
// grab and nativeEventFilter() strips them from the event. A modifier added here must also join
// the mask there, or its chords would be grabbed but not recognised.
std::uint16_t modifiersOf(const KeyChord& chord) {
    return static_cast<std::uint16_t>(
        (chord.control ? XCB_MOD_MASK_CONTROL : 0) | (chord.alt ? XCB_MOD_MASK_1 : 0) |
        (chord.shift ? XCB_MOD_MASK_SHIFT : 0) | (chord.super ? XCB_MOD_MASK_4 : 0));
}

xcb_connection_t* applicationConnection() {
    if (qGuiApp == nullptr || QGuiApplication::platformName() != QLatin1String("xcb")) {
        return nullptr;
    }
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 != nullptr ? x11->connection() : nullptr;
}

} // namespace

XcbKeyGrabs::XcbKeyGrabs(std::function<void(const std::string& id)> pressed)
    : connection_(applicationConnection()), pressed_(std::move(pressed)) {
    if (connection_ != nullptr) {
        // The iterator starts at the first screen of the display; its root takes the grabs and is
        // what the event filter compares with.
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
}

// Uses both the application object and its X connection, so it must run while they still exist.
XcbKeyGrabs::~XcbKeyGrabs() {
    if (connection_ != nullptr) {
        QCoreApplication::instance()->removeNativeEventFilter(this);
        ungrabAll();
    }
}

bool XcbKeyGrabs::available() {
    return applicationConnection() != nullptr;
}

// Asks the server for its whole keyboard table and returns the lowest keycode that has the keysym
// in any column. The table is flat: with 7 keysyms per keycode and a min_keycode of 8, entries 14
// to 20 belong to keycode 10. X keycodes start at 8, so 0 is free to mean that there is no such
// key or no reply.
std::uint8_t XcbKeyGrabs::keycodeOf(unsigned keysym) const {
    const xcb_setup_t* setup = xcb_get_setup(connection_);
    const int count = setup->max_keycode - setup->min_keycode + 1;
    const std::unique_ptr<xcb_get_keyboard_mapping_reply_t, decltype(&std::free)> mapping(
        xcb_get_keyboard_mapping_reply(connection_,
                                       xcb_get_keyboard_mapping(connection_, setup->min_keycode,
                                                                static_cast<std::uint8_t>(count)),
                                       nullptr),
        &std::free);
    if (!mapping) {
        return 0;
    }
    const xcb_keysym_t* keysyms = xcb_get_keyboard_mapping_keysyms(mapping.get());
    const int perKeycode = mapping->keysyms_per_keycode;
    for (int code = 0; code < count; ++code) {
        for (int column = 0; column < perKeycode; ++column) {
            if (keysyms[code * perKeycode + column] == keysym) {
                return static_cast<std::uint8_t>(setup->min_keycode + code);
            }
        }
    }
    return 0;
}

void XcbKeyGrabs::ungrabAll() {
    for (const auto& grab : grabs_) {
        for (const auto locks : lockCombinations) {
            xcb_ungrab_key(connection_, grab.keycode, root_,
                           static_cast<std::uint16_t>(grab.modifiers | locks));
        }
    }
    grabs_.clear();
    xcb_flush(connection_);
}

std::map<std::string, std::string> XcbKeyGrabs::bind(const std::vector<ShortcutBinding>& bindings) {
    std::map<std::string, std::string> problems;
    if (connection_ == nullptr) {
        for (const auto& binding : bindings) {
            problems[binding.id] = _("Orvane has no X connection to grab the shortcut’s keys on.");
        }
        return problems;
    }
    // Each call replaces the whole set: a chord missing from `bindings` is no longer grabbed
    // afterwards.
    ungrabAll();
    for (const auto& binding : bindings) {
        const auto chord = KeyChord::parse(binding.keys);
        const std::uint8_t keycode = chord ? keycodeOf(chord->keysymValue()) : 0;
        if (keycode == 0) {
            problems[binding.id] =
                formatText(_("The keyboard has no key for {keys}."), {{"keys", binding.keys}});
            continue;
        }
        const std::uint16_t modifiers = modifiersOf(*chord);
        bool taken = false;
        std::vector<std::uint16_t> held;
        for (const auto locks : lockCombinations) {
            const auto mask = static_cast<std::uint16_t>(modifiers | locks);
            // The checked request waits for the server's answer, so a refusal is known here and
            // can be tied to its binding. With owner_events 0 the presses are reported on the root
            // window, which the event filter relies on.
            xcb_generic_error_t* error = xcb_request_check(
                connection_, xcb_grab_key_checked(connection_, 0, root_, mask, keycode,
                                                  XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
            if (error != nullptr) {
                taken = true;
                std::free(error);
                break;
            }
            // Remembers just the masks that were granted, so that a later refusal releases these
            // and no others.
            held.push_back(mask);
        }
        if (taken) {
            // All or nothing: a chord that works only with Num Lock off would puzzle.
            for (const auto mask : held) {
                xcb_ungrab_key(connection_, keycode, root_, mask);
            }
            problems[binding.id] =
                formatText(_("Another program already uses {keys} as its shortcut; choose other "
                             "keys."),
                           {{"keys", chord->portableText()}});
            continue;
        }
        grabs_.push_back({keycode, modifiers, binding.id});
    }
    xcb_flush(connection_);
    return problems;
}

bool XcbKeyGrabs::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t") {
        return false;
    }
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The top bit marks events sent by another client through SendEvent; the event type is in the
    // other seven.
    if ((event->response_type & 0x7f) != XCB_KEY_PRESS) {
        return false;
    }
    const auto* press = static_cast<const xcb_key_press_event_t*>(message);
    if (press->event != root_) {
        return false;
    }
    // Drops lock and mouse button bits: Control and Alt with Num Lock on arrive as 0x1c and become
    // 0x0c, the form kept in `grabs_`.
    const auto modifiers =
        static_cast<std::uint16_t>(press->state & (XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 |
                                                   XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_4));
    for (const auto& grab : grabs_) {
        if (grab.keycode == press->detail && grab.modifiers == modifiers) {
            // Later, on the loop: the action may open windows or alerts.
            const std::string id = grab.id;
            // The queued call holds its own copies of the callback and the id, so it still works
            // if bind() has cleared `grabs_` or this object is gone by then.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [pressed = pressed_, id] { pressed(id); },
                Qt::QueuedConnection);
            return true;
        }
    }
    return false;
}

} // namespace orvane
