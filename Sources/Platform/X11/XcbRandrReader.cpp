/*
 * Reads the display list over XCB, with the libraries loaded at run time. bind() gives a reader
 * when both libraries and all the functions it uses are found; read() then connects if needed and
 * fills a snapshot. The speed comes from XCB's split between request and reply: requests go out in
 * batches and their cookies are kept, so that many answers share one round trip. Replies are taken
 * through take(), which frees errors and keeps apart an output or CRTC that vanished from a real
 * failure. The connection stays open between readings and is replaced once it is broken.
 */
#include "Platform/X11/XcbRandrReader.hpp"

#include "Platform/Linux/BindSymbol.hpp"
#include "Platform/X11/RandrPlan.hpp"

#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <dlfcn.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <set>
#include <vector>

namespace orvane::randr {

// The functions of libxcb and libxcb-randr the reader calls, bound with dlsym.
struct XcbRandrReader::Functions {
    // The types come from the XCB headers by decltype, so a call with wrong arguments fails to
    // compile although the library is not linked. Pointers stay null until bind() has filled them
    // in.
    decltype(&::xcb_connect) connect = nullptr;
    decltype(&::xcb_disconnect) disconnect = nullptr;
    decltype(&::xcb_connection_has_error) hasError = nullptr;
    decltype(&::xcb_get_setup) setup = nullptr;
    decltype(&::xcb_setup_roots_iterator) roots = nullptr;
    decltype(&::xcb_screen_next) nextScreen = nullptr;
    decltype(&::xcb_prefetch_extension_data) prefetch = nullptr;
    decltype(&::xcb_get_extension_data) extension = nullptr;
    decltype(&::xcb_intern_atom) internAtom = nullptr;
    decltype(&::xcb_intern_atom_reply) internAtomReply = nullptr;
    // Not a function but the library's extension record; XCB uses its address to look up whether
    // the server has RandR.
    xcb_extension_t* randr = nullptr;
    decltype(&::xcb_randr_query_version) queryVersion = nullptr;
    decltype(&::xcb_randr_query_version_reply) queryVersionReply = nullptr;
    decltype(&::xcb_randr_get_screen_resources_current) resources = nullptr;
    decltype(&::xcb_randr_get_screen_resources_current_reply) resourcesReply = nullptr;
    decltype(&::xcb_randr_get_screen_resources_current_outputs) resourcesOutputs = nullptr;
    decltype(&::xcb_randr_get_screen_resources_current_outputs_length) resourcesOutputsLength =
        nullptr;
    decltype(&::xcb_randr_get_screen_resources_current_crtcs) resourcesCrtcs = nullptr;
    decltype(&::xcb_randr_get_screen_resources_current_crtcs_length) resourcesCrtcsLength = nullptr;
    decltype(&::xcb_randr_get_screen_resources_current_modes) resourcesModes = nullptr;
    decltype(&::xcb_randr_get_screen_resources_current_modes_length) resourcesModesLength = nullptr;
    decltype(&::xcb_randr_get_output_info) outputInfo = nullptr;
    decltype(&::xcb_randr_get_output_info_reply) outputInfoReply = nullptr;
    decltype(&::xcb_randr_get_output_info_crtcs) outputCrtcs = nullptr;
    decltype(&::xcb_randr_get_output_info_crtcs_length) outputCrtcsLength = nullptr;
    decltype(&::xcb_randr_get_output_info_modes) outputModes = nullptr;
    decltype(&::xcb_randr_get_output_info_modes_length) outputModesLength = nullptr;
    decltype(&::xcb_randr_get_output_info_name) outputName = nullptr;
    decltype(&::xcb_randr_get_output_info_name_length) outputNameLength = nullptr;
    decltype(&::xcb_randr_get_output_property) property = nullptr;
    decltype(&::xcb_randr_get_output_property_reply) propertyReply = nullptr;
    decltype(&::xcb_randr_get_output_property_data) propertyData = nullptr;
    decltype(&::xcb_randr_get_output_property_data_length) propertyDataLength = nullptr;
    decltype(&::xcb_randr_get_crtc_info) crtcInfo = nullptr;
    decltype(&::xcb_randr_get_crtc_info_reply) crtcInfoReply = nullptr;
    decltype(&::xcb_randr_get_crtc_info_outputs) crtcOutputs = nullptr;
    decltype(&::xcb_randr_get_crtc_info_outputs_length) crtcOutputsLength = nullptr;
};

namespace {

// XCB replies and errors are malloc'ed; each is freed when its owner goes.
struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }
};
template <typename T> using Reply = std::unique_ptr<T, FreeReply>;

// Takes one reply. An error gives no reply and, when it is the first, leaves its code in
// `firstError`; an error with the code `vanished` (an output or CRTC gone since the resources
// were read, as when a monitor is unplugged during the reading) only sets `gone`.
template <typename T, typename Cookie, typename Fetch>
Reply<T> take(xcb_connection_t* connection, Cookie cookie, Fetch fetch, std::int32_t& firstError,
              int vanished = -1, bool* gone = nullptr) {
    // Has to start as null: it is the one sign of whether an error came, since a broken connection
    // gives neither a reply nor an error.
    xcb_generic_error_t* error = nullptr;
    Reply<T> reply(fetch(connection, cookie, &error));
    if (error != nullptr) {
        // With the default `vanished` of -1 this never matches, as XCB's error codes are unsigned
        // bytes; the error then counts as a real one.
        if (error->error_code == vanished && gone != nullptr) {
            *gone = true;
        } else if (firstError == 0) {
            firstError = error->error_code;
        }
        // The error is a separate allocation that no Reply owns.
        std::free(error);
    }
    return reply;
}

// connect() assigns the atoms by index, so the order here is fixed by the lines that read atoms[0]
// to atoms[2].
constexpr std::array<const char*, 3> atomNames = {"EDID", "ConnectorType", "Panel"};

} // namespace

// One open connection: its root window and the atoms of the properties read.
class XcbRandrReader::Connection {
public:
    // Takes `c` over, even a connection that failed: XCB wants those disconnected too.
    Connection(const Functions& f, xcb_connection_t* c) : f_(f), c_(c) {}
    // A copy would disconnect the same connection a second time.
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection() { f_.disconnect(c_); }

    xcb_connection_t* get() const { return c_; }
    // XCB does not recover from a connection error, so once this is true it stays true and a new
    // Connection is needed.
    bool broken() const { return f_.hasError(c_) != 0; }

    xcb_window_t root = 0;
    // RandR's first error code: BadRROutput and BadRRCrtc are counted from it.
    int errorBase = 0;
    xcb_atom_t edid = 0;
    xcb_atom_t connectorType = 0;
    xcb_atom_t panel = 0;

private:
    // Held by reference, since the destructor calls through it: the functions must outlive the
    // connection. They live behind a shared pointer, so moving the reader does not move them.
    const Functions& f_;
    xcb_connection_t* c_;
};

XcbRandrReader::XcbRandrReader(std::shared_ptr<const Functions> functions)
    : f_(std::move(functions)) {}
// The moves and the destructor are defined here because Connection is a complete type only in this
// file, and destroying one needs that.
XcbRandrReader::XcbRandrReader(XcbRandrReader&&) noexcept = default;
XcbRandrReader& XcbRandrReader::operator=(XcbRandrReader&&) noexcept = default;
XcbRandrReader::~XcbRandrReader() = default;

std::optional<XcbRandrReader> XcbRandrReader::bind(const Libraries& libraries) {
    // Libraries stay loaded: the functions are kept for the life of the process.
    void* xcb = dlopen(libraries.xcb.c_str(), RTLD_LAZY | RTLD_LOCAL);
    // RTLD_LOCAL keeps the symbols out of the global scope, which is why they are looked up below
    // through the two handles.
    void* randr =
        xcb == nullptr ? nullptr : dlopen(libraries.xcbRandr.c_str(), RTLD_LAZY | RTLD_LOCAL);
    if (randr == nullptr) {
        return std::nullopt;
    }
    auto f = std::make_shared<Functions>();
    // Stops at the first symbol that is missing. A reader therefore never exists with a null
    // function, and the calls below need no checks.
    const bool complete =
        bindSymbol(xcb, "xcb_connect", f->connect) &&
        bindSymbol(xcb, "xcb_disconnect", f->disconnect) &&
        bindSymbol(xcb, "xcb_connection_has_error", f->hasError) &&
        bindSymbol(xcb, "xcb_get_setup", f->setup) &&
        bindSymbol(xcb, "xcb_setup_roots_iterator", f->roots) &&
        bindSymbol(xcb, "xcb_screen_next", f->nextScreen) &&
        bindSymbol(xcb, "xcb_prefetch_extension_data", f->prefetch) &&
        bindSymbol(xcb, "xcb_get_extension_data", f->extension) &&
        bindSymbol(xcb, "xcb_intern_atom", f->internAtom) &&
        bindSymbol(xcb, "xcb_intern_atom_reply", f->internAtomReply) &&
        bindSymbol(randr, "xcb_randr_id", f->randr) &&
        bindSymbol(randr, "xcb_randr_query_version", f->queryVersion) &&
        bindSymbol(randr, "xcb_randr_query_version_reply", f->queryVersionReply) &&
        bindSymbol(randr, "xcb_randr_get_screen_resources_current", f->resources) &&
        bindSymbol(randr, "xcb_randr_get_screen_resources_current_reply", f->resourcesReply) &&
        bindSymbol(randr, "xcb_randr_get_screen_resources_current_outputs", f->resourcesOutputs) &&
        bindSymbol(randr, "xcb_randr_get_screen_resources_current_outputs_length",
                   f->resourcesOutputsLength) &&
        bindSymbol(randr, "xcb_randr_get_screen_resources_current_crtcs", f->resourcesCrtcs) &&
        bindSymbol(randr, "xcb_randr_get_screen_resources_current_crtcs_length",
                   f->resourcesCrtcsLength) &&
        bindSymbol(randr, "xcb_randr_get_screen_resources_current_modes", f->resourcesModes) &&
        bindSymbol(randr, "xcb_randr_get_screen_resources_current_modes_length",
                   f->resourcesModesLength) &&
        bindSymbol(randr, "xcb_randr_get_output_info", f->outputInfo) &&
        bindSymbol(randr, "xcb_randr_get_output_info_reply", f->outputInfoReply) &&
        bindSymbol(randr, "xcb_randr_get_output_info_crtcs", f->outputCrtcs) &&
        bindSymbol(randr, "xcb_randr_get_output_info_crtcs_length", f->outputCrtcsLength) &&
        bindSymbol(randr, "xcb_randr_get_output_info_modes", f->outputModes) &&
        bindSymbol(randr, "xcb_randr_get_output_info_modes_length", f->outputModesLength) &&
        bindSymbol(randr, "xcb_randr_get_output_info_name", f->outputName) &&
        bindSymbol(randr, "xcb_randr_get_output_info_name_length", f->outputNameLength) &&
        bindSymbol(randr, "xcb_randr_get_output_property", f->property) &&
        bindSymbol(randr, "xcb_randr_get_output_property_reply", f->propertyReply) &&
        bindSymbol(randr, "xcb_randr_get_output_property_data", f->propertyData) &&
        bindSymbol(randr, "xcb_randr_get_output_property_data_length", f->propertyDataLength) &&
        bindSymbol(randr, "xcb_randr_get_crtc_info", f->crtcInfo) &&
        bindSymbol(randr, "xcb_randr_get_crtc_info_reply", f->crtcInfoReply) &&
        bindSymbol(randr, "xcb_randr_get_crtc_info_outputs", f->crtcOutputs) &&
        bindSymbol(randr, "xcb_randr_get_crtc_info_outputs_length", f->crtcOutputsLength);
    // An older library without one of the functions counts as no library at all, and the caller
    // has to read the list another way.
    if (!complete) {
        return std::nullopt;
    }
    return XcbRandrReader(std::move(f));
}

std::int32_t XcbRandrReader::connect() {
    if (connection_ && connection_->broken()) {
        // The server went away; a new one may be there now.
        connection_.reset();
    }
    // A connection that is kept has passed all the checks below, so its root and atoms can be used
    // as they are.
    if (connection_) {
        return 0;
    }
    int screen = 0;
    // XCB returns a connection object even on failure, never null. Wrapping it at once means each
    // early return below disconnects it. The null name means the DISPLAY variable is used, and
    // `screen` receives the screen number from it.
    auto connection = std::make_unique<Connection>(*f_, f_->connect(nullptr, &screen));
    xcb_connection_t* c = connection->get();
    if (connection->broken()) {
        return failure::noServer;
    }
    auto roots = f_->roots(f_->setup(c));
    // The setup lists the screens in order and without an index. For DISPLAY ":0.1" `screen` is 1,
    // so one step leads to the second root.
    for (int i = 0; i < screen && roots.rem > 0; ++i) {
        f_->nextScreen(&roots);
    }
    // The display name asked for a screen the server does not have; roots.data must not be read
    // then.
    if (roots.rem <= 0) {
        return failure::noServer;
    }
    connection->root = roots.data->root;

    // The extension's presence, its version and the atoms: one round trip.
    f_->prefetch(c, f_->randr);
    // Only sends the requests; the answers are collected further down, after the extension data.
    std::array<xcb_intern_atom_cookie_t, atomNames.size()> atomCookies{};
    for (std::size_t i = 0; i < atomNames.size(); ++i) {
        atomCookies[i] = f_->internAtom(c, 0, static_cast<std::uint16_t>(std::strlen(atomNames[i])),
                                        atomNames[i]);
    }
    // Waits for the prefetched answer. The result belongs to the connection's cache, so it is a
    // plain pointer and must not be freed, unlike the replies taken below.
    const xcb_query_extension_reply_t* extension = f_->extension(c, f_->randr);
    std::int32_t firstError = 0;
    std::array<xcb_atom_t, atomNames.size()> atoms{};
    for (std::size_t i = 0; i < atomNames.size(); ++i) {
        const auto reply =
            take<xcb_intern_atom_reply_t>(c, atomCookies[i], f_->internAtomReply, firstError);
        // A missing reply leaves 0, the "none" atom; whether that was an error is decided by
        // firstError after the version check.
        atoms[i] = reply ? reply->atom : 0;
    }
    // Looked at first, because a broken connection also gives no extension data and would pass for
    // a server without RandR.
    if (connection->broken()) {
        return failure::connectionLost;
    }
    if (extension == nullptr || extension->present == 0) {
        return failure::noRandr;
    }
    // Costs a round trip of its own on purpose: XCB shuts the connection down when a request of an
    // absent extension is sent, so the presence has to be known before.
    const auto version = take<xcb_randr_query_version_reply_t>(c, f_->queryVersion(c, 1, 3),
                                                               f_->queryVersionReply, firstError);
    // 1.3 is the first version with the request for the current resources that read() makes. A
    // server that answers 1.2 is refused.
    if (!version || version->major_version < 1 ||
        (version->major_version == 1 && version->minor_version < 3)) {
        return connection->broken() ? failure::connectionLost : failure::noRandr;
    }
    if (firstError != 0) {
        return firstError;
    }
    // Everything is set before the connection is kept. On any earlier return it is closed with the
    // local pointer, and the next call starts again.
    connection->errorBase = extension->first_error;
    connection->edid = atoms[0];
    connection->connectorType = atoms[1];
    connection->panel = atoms[2];
    connection_ = std::move(connection);
    return 0;
}

// Appends to `snapshot`, so it expects one without outputs, CRTCs and modes. After a failure the
// snapshot may be partly filled and is not to be used.
std::int32_t XcbRandrReader::read(Snapshot& snapshot) {
    if (const std::int32_t result = connect(); result != 0) {
        return result;
    }
    const Connection& connection = *connection_;
    xcb_connection_t* c = connection.get();
    std::int32_t firstError = 0;
    const auto resources = take<xcb_randr_get_screen_resources_current_reply_t>(
        c, f_->resources(c, connection.root), f_->resourcesReply, firstError);
    // Three causes are told apart: the connection broke, the server gave an error, or there was
    // neither, which is reported as no RandR.
    if (!resources) {
        return connection.broken() ? failure::connectionLost
                                   : (firstError != 0 ? firstError : failure::noRandr);
    }
    // Goes back to the server with the output and CRTC requests, to name the configuration that
    // these ids come from.
    const xcb_timestamp_t timestamp = resources->config_timestamp;
    // This pointer and the id arrays below lead into the reply's own memory, so `resources` has to
    // live until the last loop is done.
    const auto* modes = f_->resourcesModes(resources.get());
    for (int i = 0; i < f_->resourcesModesLength(resources.get()); ++i) {
        const xcb_randr_mode_info_t& mode = modes[i];
        snapshot.modes.push_back(
            {mode.id, mode.width, mode.height,
             refreshMilliHz(mode.dot_clock, mode.htotal, mode.vtotal,
                            (mode.mode_flags & XCB_RANDR_MODE_FLAG_DOUBLE_SCAN) != 0,
                            (mode.mode_flags & XCB_RANDR_MODE_FLAG_INTERLACE) != 0)});
    }
    const auto* outputIds = f_->resourcesOutputs(resources.get());
    // The length is a signed int; a negative one cast directly would become an enormous count.
    const auto outputCount =
        static_cast<std::size_t>(std::max(0, f_->resourcesOutputsLength(resources.get())));
    const auto* crtcIds = f_->resourcesCrtcs(resources.get());
    const auto crtcCount =
        static_cast<std::size_t>(std::max(0, f_->resourcesCrtcsLength(resources.get())));

    // Everything goes out before the first reply is awaited. Which outputs may be listed,
    // which are built-in by name and which CRTCs drive them is known only from the replies, so
    // the properties of every output and every CRTC are asked for; what is not needed is
    // dropped below.
    std::vector<xcb_randr_get_output_info_cookie_t> infoCookies;
    std::vector<xcb_randr_get_output_property_cookie_t> edidCookies;
    std::vector<xcb_randr_get_output_property_cookie_t> typeCookies;
    std::vector<xcb_randr_get_crtc_info_cookie_t> crtcCookies;
    // The three vectors grow together, so index i means the same output in all of them and in
    // outputIds.
    for (std::size_t i = 0; i < outputCount; ++i) {
        infoCookies.push_back(f_->outputInfo(c, outputIds[i], timestamp));
        // The base block is all that names a monitor: 128 bytes, 32 units of 4.
        edidCookies.push_back(
            f_->property(c, outputIds[i], connection.edid, XCB_GET_PROPERTY_TYPE_ANY, 0, 32, 0, 0));
        typeCookies.push_back(
            f_->property(c, outputIds[i], connection.connectorType, XCB_ATOM_ATOM, 0, 1, 0, 0));
    }
    for (std::size_t i = 0; i < crtcCount; ++i) {
        crtcCookies.push_back(f_->crtcInfo(c, crtcIds[i], timestamp));
    }

    // CRTCs that drive an output which may be listed; the others are read but left out of the
    // snapshot.
    std::set<Xid> wanted;
    const int badOutput = connection.errorBase + XCB_RANDR_BAD_OUTPUT;
    for (std::size_t i = 0; i < outputCount; ++i) {
        bool gone = false;
        // All three replies are taken before the output can be skipped. A reply nobody asks for
        // would stay queued in the connection, which lives on after this reading.
        const auto info = take<xcb_randr_get_output_info_reply_t>(
            c, infoCookies[i], f_->outputInfoReply, firstError, badOutput, &gone);
        const auto edid = take<xcb_randr_get_output_property_reply_t>(
            c, edidCookies[i], f_->propertyReply, firstError, badOutput, &gone);
        const auto type = take<xcb_randr_get_output_property_reply_t>(
            c, typeCookies[i], f_->propertyReply, firstError, badOutput, &gone);
        // One of the three answers saying that the output is gone is enough, even when its info
        // still arrived.
        if (!info || gone) {
            continue;
        }
        Output output;
        output.id = outputIds[i];
        const auto* name = f_->outputName(info.get());
        // The name in the reply has no terminating zero, so the length has to be given.
        output.name.assign(reinterpret_cast<const char*>(name),
                           static_cast<std::size_t>(f_->outputNameLength(info.get())));
        output.connected = info->connection == XCB_RANDR_CONNECTION_CONNECTED;
        output.crtc = info->crtc;
        const auto* crtcs = f_->outputCrtcs(info.get());
        output.crtcs.assign(crtcs, crtcs + f_->outputCrtcsLength(info.get()));
        const auto* outputModes = f_->outputModes(info.get());
        output.modes.assign(outputModes, outputModes + f_->outputModesLength(info.get()));
        output.preferredCount = info->num_preferred;
        // Called after the modes were read and the output's own fields were set, since it judges
        // by the snapshot and the output. An output that fails it is still kept, just without its
        // properties.
        if (mayBeListed(snapshot, output)) {
            // A property that does not exist is no error: its reply comes with type 0 and is
            // passed over here.
            if (edid && edid->type == XCB_ATOM_INTEGER && edid->format == 8) {
                const auto* bytes = f_->propertyData(edid.get());
                output.edid.emplace(bytes, bytes + f_->propertyDataLength(edid.get()));
            }
            if (!isBuiltin(output) && type && type->type == XCB_ATOM_ATOM && type->format == 32 &&
                type->num_items == 1) {
                // XCB leaves a 32-bit item at its size on the wire, 4 bytes, where Xlib widens it
                // to a long. Copying avoids any demand on the alignment of the reply's data.
                xcb_atom_t value = 0;
                std::memcpy(&value, f_->propertyData(type.get()), sizeof value);
                if (value == connection.panel) {
                    output.connectorType = "Panel";
                }
            }
            if (output.crtc != 0) {
                wanted.insert(output.crtc);
            }
        }
        snapshot.outputs.push_back(std::move(output));
    }
    for (std::size_t i = 0; i < crtcCount; ++i) {
        bool gone = false;
        const auto info =
            take<xcb_randr_get_crtc_info_reply_t>(c, crtcCookies[i], f_->crtcInfoReply, firstError,
                                                  connection.errorBase + XCB_RANDR_BAD_CRTC, &gone);
        if (!info || wanted.count(crtcIds[i]) == 0) {
            continue;
        }
        Crtc crtc;
        crtc.id = crtcIds[i];
        crtc.x = info->x;
        crtc.y = info->y;
        crtc.width = info->width;
        crtc.height = info->height;
        crtc.mode = info->mode;
        crtc.rotation = info->rotation;
        crtc.rotations = info->rotations;
        const auto* outputs = f_->crtcOutputs(info.get());
        // The range is copied, because `info` and the memory behind `outputs` are freed at the end
        // of this round.
        crtc.outputs.assign(outputs, outputs + f_->crtcOutputsLength(info.get()));
        snapshot.crtcs.push_back(std::move(crtc));
    }
    // On a broken connection replies come back empty and without an error, so the loops above
    // would simply skip outputs. Without this check a short or empty list would count as a good
    // reading.
    if (connection.broken()) {
        return failure::connectionLost;
    }
    // The first error that was not a vanished output or CRTC. It makes the whole reading fail,
    // even though the loops went on to collect the remaining replies.
    return firstError;
}

} // namespace orvane::randr
