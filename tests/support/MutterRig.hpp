#pragma once

#include "support/SavedEnvironment.hpp"

#include "Platform/Gnome/MutterState.hpp"

#include <memory>
#include <string>
#include <vector>

namespace orvane::test {

class Child;

// GNOME's compositor headless with `lit` virtual monitors (Meta-0 …) on a private session bus,
// started through scripts/mutter-headless.sh ("WxH" or "WxH*S" per monitor; the script's
// defaults where none are given). The constructor throws std::runtime_error with the
// compositor's log when it cannot start it, and sets DBUS_SESSION_BUS_ADDRESS in this process to
// the private bus; the destructor stops both. The folder is made in $TMPDIR (default /tmp).
// Given a `bus` address, the compositor joins that bus (one a test owns, where the programs under
// test already are) instead of one of its own, and the bus stays when the compositor stops.
class MutterRig {
public:
    explicit MutterRig(int lit, const std::vector<std::string>& modes = {},
                       const std::string& bus = "");
    ~MutterRig();
    MutterRig(const MutterRig&) = delete;
    MutterRig& operator=(const MutterRig&) = delete;

    const std::string& address() const { return address_; }
    // GetCurrentState, read by the adapter's own reader; throws when it fails.
    mutter::State state();
    // Switches the monitor on `connector` off, as another program would.
    void switchOff(const std::string& connector);
    // Lights monitor Meta-i in its current mode at `places[i]` (x, y) at scale 1, Meta-0 primary,
    // as the user would arrange them; throws when the compositor refuses.
    void place(const std::vector<std::pair<int, int>>& places);
    // Plugs a monitor in through mutter's screen cast (RecordVirtual): it is attached while the
    // returned process runs and unplugged when it ends. Starts PipeWire in the compositor's
    // runtime folder on first use; throws when the monitor cannot be made.
    std::unique_ptr<Child> plugVirtualMonitor();
    // Ends the compositor at once with SIGKILL, its bus staying; start() brings a new one with
    // the same monitors.
    void killCompositor();
    void start();
    // Stops the compositor and the bus.
    void stop();

private:
    SavedEnvironment environment_{"DBUS_SESSION_BUS_ADDRESS", "DISPLAY", "WAYLAND_DISPLAY"};
    std::string dir_;
    std::string bus_;
    std::string address_;
    int lit_;
    std::vector<std::string> modes_;
    std::unique_ptr<Child> pipewire_;
};

} // namespace orvane::test
