#pragma once

#include "Platform/Display/DisplayEventSocket.hpp"

#include <memory>
#include <string>

namespace orvane::randr {

// RandR's notifications of change on an XCB connection of their own: the screen's change
// (a new layout or size), an output's (plugged in, unplugged, lit, switched off), a CRTC's, and an
// output's properties (a new EDID, a monitor that reads as no desktop's).
// libxcb and libxcb-randr are bound at run time, as for reading the display list.
class RandrChangeEvents final : public DisplayEventSocket {
public:
    // Connects to $DISPLAY and asks for the notifications of its first screen; none when there
    // is no server, no RandR 1.2 or the libraries are missing.
    static std::unique_ptr<RandrChangeEvents>
    open(const std::string& xcb = "libxcb.so.1", const std::string& xcbRandr = "libxcb-randr.so.0");
    ~RandrChangeEvents() override;
    RandrChangeEvents(const RandrChangeEvents&) = delete;
    RandrChangeEvents& operator=(const RandrChangeEvents&) = delete;

    int fileDescriptor() const override;
    // One batch for each reading that held any of RandR's notifications: the server sends
    // several for one change (the output's, its CRTC's, the screen's).
    int takeEvents() override;

    struct Functions;

private:
    RandrChangeEvents() = default;
    std::unique_ptr<Functions> f_;
    struct Connection;
    std::unique_ptr<Connection> connection_;
};

} // namespace orvane::randr
