#pragma once

#include "OrvaneCore/DisplayServer.hpp"
#include "OrvaneCore/ErrorLog.hpp"
#include "Platform/Gnome/MutterPlan.hpp"
#include "Platform/Gnome/MutterState.hpp"

#include <cstdint>

struct sd_bus;

namespace orvane::mutter {

// The interface's name on the session bus.
inline constexpr const char* serviceName = "org.gnome.Mutter.DisplayConfig";

// The calls of GNOME's display configuration interface (org.gnome.Mutter.DisplayConfig at
// /org/gnome/Mutter/DisplayConfig on the session bus) over sd-bus, without Qt or GLib.
//
// The session bus is opened on first use ($DBUS_SESSION_BUS_ADDRESS, else the user's bus in
// $XDG_RUNTIME_DIR), and sd-bus is loaded only then (sdbus::openUserBus). Every failure becomes one
// of mutter::failure's numbers and nothing ends the process: when the bus goes away the connection
// is dropped, and the next call opens a new one; when the compositor goes away, calls fail with
// noCompositor until it is back. The text of a D-Bus error goes to `log`.
class MutterBus {
public:
    explicit MutterBus(ErrorLog& log);
    ~MutterBus();
    MutterBus(const MutterBus&) = delete;
    MutterBus& operator=(const MutterBus&) = delete;

    // Whether somebody owns the interface's name on the session bus now; false also when there
    // is no session bus. A question, not a call that fails: nothing goes to the log.
    bool compositorPresent();
    // GetCurrentState, read into `state`.
    DisplayResult currentState(State& state);
    // ApplyMonitorsConfig with `request`'s serial, method and logical monitors, no properties.
    DisplayResult apply(const ApplyRequest& request);

private:
    // Opens the bus when there is no open connection; connectForCall also logs a failure.
    DisplayResult connect();
    DisplayResult connectForCall();
    void disconnect();
    // The number for a failed call: `error` is sd-bus's negative errno, `name` the D-Bus error's
    // name when the peer answered with one.
    DisplayResult failed(const char* call, int error, const char* name, const char* message);

    ErrorLog& log_;
    sd_bus* bus_ = nullptr;
    int lastConnectError_ = 0;
};

} // namespace orvane::mutter
