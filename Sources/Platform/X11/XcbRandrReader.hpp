#pragma once

#include "Platform/X11/RandrModel.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace orvane::randr {

// Reads what the display list shows (outputs, the CRTCs that drive them, modes)
// over a connection of its own through XCB, which sends every request before it waits for the
// first reply. Opening it and reading take four round trips whatever the number of outputs;
// through Xlib, opening alone took a dozen and each connected output four more, and those round
// trips were most of what listing displays cost.
//
// libxcb and libxcb-randr are bound at run time like libX11 and libXrandr; when either is
// missing, bind() gives none and the caller reads through Xlib. The connection is opened on
// first use from $DISPLAY and opened again after the server went away.
class XcbRandrReader {
public:
    struct Libraries {
        std::string xcb = "libxcb.so.1";
        std::string xcbRandr = "libxcb-randr.so.0";
    };

    static std::optional<XcbRandrReader> bind(const Libraries& libraries);

    XcbRandrReader(XcbRandrReader&&) noexcept;
    XcbRandrReader& operator=(XcbRandrReader&&) noexcept;
    ~XcbRandrReader();

    // Fills `snapshot` as Xlib's reading for the display list does: every output, the CRTCs
    // of the outputs that may be listed (mayBeListed, with the `switchedOff` connectors the
    // caller set in `snapshot`), all modes; an output the server no longer knows by
    // the time its requests arrive (unplugged meanwhile) is left out. Gives 0, the first X
    // error's code, or one of the negative failure numbers (no server, no RandR 1.3,
    // connection lost).
    std::int32_t read(Snapshot& snapshot);

    struct Functions;
    class Connection;

private:
    explicit XcbRandrReader(std::shared_ptr<const Functions> functions);
    std::int32_t connect();

    std::shared_ptr<const Functions> f_;
    std::unique_ptr<Connection> connection_;
};

} // namespace orvane::randr
