#pragma once

#include "OrvaneCore/DefaultsStore.hpp"
#include "OrvaneCore/DisplayServer.hpp"

#include <memory>
#include <optional>
#include <string>

namespace orvane {

class X11Session;

// An X server with RandR 1.3 or later as a display server.
//
// libX11 and libXrandr are bound at run time (dlopen with lazy binding, dlsym), the first time
// a switch needs them; when either library or any function Orvane needs is missing, which their
// files tell without loading them (libraryDefines), the server can neither switch nor list
// switched-off displays, so display control is reported unavailable, and every call fails with
// randr::failure::unavailable. The display list is read over a connection of its own through
// libxcb-randr (randr::XcbRandrReader), in a few round trips; Xlib's connection is opened only
// to switch, or to read the list when libxcb-randr is missing. Connections are opened on first
// use from $DISPLAY; X errors and a broken connection never end the process: they become error
// numbers (X protocol error codes, or Orvane's own negative numbers of randr::failure). Xlib's
// error handlers are Orvane's only while it works on its connection; the ones found (a
// toolkit's) are put back after each call. An output unplugged while the list is read is left
// out of it.
//
// Display numbers are RandR output XIDs. The display list holds the connected outputs, lit or
// not, the lit ones that read disconnected, and the dark, disconnected ones Orvane switched off
// (so that they can be switched back on). Each listing reads the server's state once; the
// screens answer from that reading.
//
// Switching off remembers the output's mode, place, rotation and primary flag per display UUID,
// with its connector, in the user defaults under "x11OutputStates" (written before the switch,
// so that it survives a crash); switching on restores them, also when the output's UUID changed
// meanwhile because a twin with the same EDID came or went (randr::findPlace). The screen's
// original DPI is kept under "x11ScreenDpi". A switch is one server-grabbed series of steps; when
// the server refuses one, the steps done before it are undone and the switch fails with the
// refusal's error.
class X11Displays : public DisplayServer {
public:
    static constexpr const char* name = "X11 (RandR)";

    struct Libraries {
        std::string x11 = "libX11.so.6";
        std::string xrandr = "libXrandr.so.2";
        // For reading the display list in a few round trips; without them, Xlib reads it.
        std::string xcb = "libxcb.so.1";
        std::string xcbRandr = "libxcb-randr.so.0";
    };

    explicit X11Displays(DefaultsStore& defaults);
    X11Displays(DefaultsStore& defaults, Libraries libraries);
    ~X11Displays() override;
    X11Displays(const X11Displays&) = delete;
    X11Displays& operator=(const X11Displays&) = delete;

    std::string description() override { return name; }
    std::optional<std::string> cannotSwitch() override;
    bool listsSwitchedOff() override;
    DisplayListing displays() override;
    std::vector<Screen> screens() override;
    ConfigurationStart beginSwitch() override;
    DisplayResult setEnabled(ConfigurationHandle handle, DisplayNumber display,
                             bool enabled) override;
    // RandR changes last for the X session: the server forgets them when it ends.
    DisplayResult completeForSession(ConfigurationHandle handle) override;
    void cancelSwitch(ConfigurationHandle handle) override;

private:
    std::unique_ptr<X11Session> session_;
};

} // namespace orvane
