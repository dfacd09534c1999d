#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace orvane::test {

// A display server started by a test for Orvane to work on, behind one interface, so that one
// test body runs on each: the dummy Xorg (scripts/xorg-dummy.sh), GNOME's compositor headless
// on a private session bus (scripts/mutter-headless.sh), KDE Plasma's compositor headless
// (scripts/kwin-headless.sh) or the project's wlroots test compositor
// (scripts/wlroots-headless.sh). Monitors are counted from 0 in the rig's connector order
// (DUMMY0 …, Meta-0 …, Virtual-0 …, HEADLESS-1 …), lit side by side from the origin, the first
// one primary (where the server has a primary).
//
// Starting sets the process's environment so that display servers made in the test process
// find this server, and only this one (DISPLAY, DBUS_SESSION_BUS_ADDRESS, WAYLAND_DISPLAY). The
// constructor of each kind throws std::runtime_error with the server's log when it cannot start it:
// tests FAIL then, never skip.
class DisplayRig {
public:
    enum class Kind { x11, gnome, kwin, wlroots };
    // `modes`: one "WxH" per lit monitor (the rig's defaults where none is given); the GNOME,
    // KWin and wlroots rigs also take "WxH*S" for a monitor lit at scale S, the X11 rig ignores
    // the scale. KWin's virtual outputs all have the first size (see sizeOf).
    static std::unique_ptr<DisplayRig> start(Kind kind, int lit,
                                             const std::vector<std::string>& modes = {});
    virtual ~DisplayRig() = default;

    // "X11", "GNOME", "KWin" or "Wlroots", for test names.
    static std::string name(Kind kind);
    // Test listings name the server rather than dump the value's bytes.
    friend void PrintTo(Kind kind, std::ostream* out) { *out << name(kind); }

    // The environment a program started by the test needs to reach this server alone.
    virtual std::map<std::string, std::string> environment() const = 0;
    // The size monitor `index` is lit in when it was asked to be lit in `asked`.
    virtual std::string sizeOf(int, const std::string& asked) const { return asked; }
    // Whether `number` and `name`, as `Orvane --list` prints them, are those of monitor `index`.
    virtual bool isMonitor(int index, const std::string& number, const std::string& name) const = 0;
    // Where and how monitor `index` is lit (mode, place, and scale, rotation and primary flag
    // where the server has them), as text to compare; "" when it is dark.
    virtual std::string placement(int index) = 0;
    // Switches monitor `index` off behind Orvane's back.
    virtual void switchOff(int index) = 0;
    // Waits until monitor `index` is dark, at most `timeout`; whether it is.
    virtual bool waitUntilDark(int index, std::chrono::milliseconds timeout) = 0;
};

} // namespace orvane::test
