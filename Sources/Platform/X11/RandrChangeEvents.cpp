/*
 * Opens an XCB connection used for RandR change notifications alone and turns what arrives on it
 * into a simple answer: changed, unchanged or lost. Opening binds the library functions at run
 * time, connects, checks the extension and its version, then selects the notifications on a root
 * window; a step that fails yields no object. From then on the owner waits on the file descriptor
 * and drains the queue with takeEvents. The function table has to outlive the connection, which is
 * closed through it.
 */
#include "Platform/X11/RandrChangeEvents.hpp"

#include "Platform/Linux/BindSymbol.hpp"

#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <cstdlib>

namespace orvane::randr {

// Each pointer takes its type from the XCB headers through decltype, which is not evaluated, so
// the signatures are checked at compile time without linking against the libraries.
struct RandrChangeEvents::Functions {
    decltype(&::xcb_connect) connect = nullptr;
    decltype(&::xcb_disconnect) disconnect = nullptr;
    decltype(&::xcb_connection_has_error) hasError = nullptr;
    decltype(&::xcb_get_file_descriptor) fileDescriptor = nullptr;
    decltype(&::xcb_get_setup) setup = nullptr;
    decltype(&::xcb_setup_roots_iterator) roots = nullptr;
    decltype(&::xcb_get_extension_data) extension = nullptr;
    decltype(&::xcb_poll_for_event) pollForEvent = nullptr;
    decltype(&::xcb_flush) flush = nullptr;
    // A data symbol of libxcb-randr, not a function: XCB uses it as the key under which it looks
    // up the extension.
    xcb_extension_t* randr = nullptr;
    decltype(&::xcb_randr_query_version) queryVersion = nullptr;
    decltype(&::xcb_randr_query_version_reply) queryVersionReply = nullptr;
    decltype(&::xcb_randr_select_input_checked) selectInput = nullptr;
    decltype(&::xcb_request_check) check = nullptr;
};

// Owns the XCB connection, so that each early return in open after connecting also closes it. `f`
// is borrowed from the enclosing object.
struct RandrChangeEvents::Connection {
    const Functions* f = nullptr;
    xcb_connection_t* connection = nullptr;
    std::uint8_t firstEvent = 0;
    ~Connection() {
        if (connection != nullptr) {
            f->disconnect(connection);
        }
    }
};

std::unique_ptr<RandrChangeEvents> RandrChangeEvents::open(const std::string& xcb,
                                                           const std::string& xcbRandr) {
    // Libraries stay loaded: the functions are kept for the life of the connection.
    void* core = dlopen(xcb.c_str(), RTLD_LAZY | RTLD_LOCAL);
    void* randr = core == nullptr ? nullptr : dlopen(xcbRandr.c_str(), RTLD_LAZY | RTLD_LOCAL);
    if (randr == nullptr) {
        return nullptr;
    }
    auto f = std::make_unique<Functions>();
    // The chain stops at the first symbol that cannot be bound, and a partly filled table is
    // dropped before anything is called through it.
    const bool complete =
        bindSymbol(core, "xcb_connect", f->connect) &&
        bindSymbol(core, "xcb_disconnect", f->disconnect) &&
        bindSymbol(core, "xcb_connection_has_error", f->hasError) &&
        bindSymbol(core, "xcb_get_file_descriptor", f->fileDescriptor) &&
        bindSymbol(core, "xcb_get_setup", f->setup) &&
        bindSymbol(core, "xcb_setup_roots_iterator", f->roots) &&
        bindSymbol(core, "xcb_get_extension_data", f->extension) &&
        bindSymbol(core, "xcb_poll_for_event", f->pollForEvent) &&
        bindSymbol(core, "xcb_flush", f->flush) &&
        bindSymbol(core, "xcb_request_check", f->check) &&
        bindSymbol(randr, "xcb_randr_id", f->randr) &&
        bindSymbol(randr, "xcb_randr_query_version", f->queryVersion) &&
        bindSymbol(randr, "xcb_randr_query_version_reply", f->queryVersionReply) &&
        bindSymbol(randr, "xcb_randr_select_input_checked", f->selectInput);
    if (!complete) {
        return nullptr;
    }
    // The constructor is private, so std::make_unique could not reach it.
    std::unique_ptr<RandrChangeEvents> events(new RandrChangeEvents());
    events->f_ = std::move(f);
    events->connection_ = std::make_unique<Connection>();
    Connection& c = *events->connection_;
    // Set before connecting, because the destructor disconnects through it.
    c.f = events->f_.get();
    int screenNumber = 0;
    c.connection = c.f->connect(nullptr, &screenNumber);
    // xcb_connect reports failure through an error state on the connection it returns, and such a
    // connection has to be disconnected too; ~Connection does that.
    if (c.connection == nullptr || c.f->hasError(c.connection) != 0) {
        return nullptr;
    }
    // The extension data is cached by XCB and belongs to the connection, so it is not freed here,
    // unlike the replies and events.
    const auto* extension = c.f->extension(c.connection, c.f->randr);
    if (extension == nullptr || extension->present == 0) {
        return nullptr;
    }
    c.firstEvent = extension->first_event;
    // The server sends the output and CRTC notifications only to clients of RandR 1.2 or later.
    auto* version =
        c.f->queryVersionReply(c.connection, c.f->queryVersion(c.connection, 1, 3), nullptr);
    // 1.1 fails, 1.2 and 2.0 pass. A missing reply counts as too old, and freeing null does
    // nothing.
    const bool recent =
        version != nullptr && (version->major_version > 1 ||
                               (version->major_version == 1 && version->minor_version >= 2));
    std::free(version);
    if (!recent) {
        return nullptr;
    }
    auto roots = c.f->roots(c.f->setup(c.connection));
    for (int skip = screenNumber; skip > 0 && roots.rem > 0; --skip) {
        ++roots.data;
        --roots.rem;
    }
    if (roots.rem <= 0) {
        return nullptr;
    }
    const auto mask = static_cast<std::uint16_t>(
        XCB_RANDR_NOTIFY_MASK_SCREEN_CHANGE | XCB_RANDR_NOTIFY_MASK_OUTPUT_CHANGE |
        XCB_RANDR_NOTIFY_MASK_CRTC_CHANGE | XCB_RANDR_NOTIFY_MASK_OUTPUT_PROPERTY);
    // The checked request together with xcb_request_check waits for the server's verdict, so a
    // refused selection shows up here and not later as an error among the events.
    if (auto* error =
            c.f->check(c.connection, c.f->selectInput(c.connection, roots.data->root, mask));
        error != nullptr) {
        std::free(error);
        return nullptr;
    }
    return events;
}

// Defined here, where Functions and Connection are complete types. Members go in reverse order of
// declaration, so the connection closes while the function table still exists.
RandrChangeEvents::~RandrChangeEvents() = default;

int RandrChangeEvents::fileDescriptor() const {
    const Connection& c = *connection_;
    return c.f->hasError(c.connection) != 0 ? -1 : c.f->fileDescriptor(c.connection);
}

int RandrChangeEvents::takeEvents() {
    Connection& c = *connection_;
    bool changed = false;
    // Polls until the queue is empty: events XCB has already read into memory would not make the
    // descriptor readable again.
    while (auto* event = c.f->pollForEvent(c.connection)) {
        // The top bit marks an event that another client sent with SendEvent; without the mask its
        // type would match neither number below.
        const auto type = static_cast<std::uint8_t>(event->response_type & 0x7f);
        if (type == c.firstEvent + XCB_RANDR_SCREEN_CHANGE_NOTIFY ||
            type == c.firstEvent + XCB_RANDR_NOTIFY) {
            changed = true;
        }
        std::free(event);
    }
    // Polling also returns null on a broken connection, so the error state is what tells the two
    // apart. A loss outweighs changes read just before it.
    if (c.f->hasError(c.connection) != 0) {
        return -1;
    }
    return changed ? 1 : 0;
}

} // namespace orvane::randr
