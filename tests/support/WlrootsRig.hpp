#pragma once

#include "support/SavedEnvironment.hpp"

#include "Platform/Wlroots/WlrState.hpp"

#include <string>
#include <vector>

namespace orvane::test {

// A wlroots compositor headless, started through scripts/wlroots-headless.sh in a folder of its
// own in $TMPDIR (default /tmp): the project's test compositor (tests/rigs) with `arguments`
// ("--output", "WxH[*S]:MAKE:MODEL:SERIAL", …, "--refuse", "HEADLESS-2", …), or phoc or sway
// with as many headless outputs as `arguments` holds "WxH" (their own size; only the count
// counts). The constructor throws std::runtime_error with the compositor's log when it cannot
// start it, and points WAYLAND_DISPLAY in this process at it (and DISPLAY and the session bus
// nowhere, so that nothing else is found); the destructor stops it.
class WlrootsRig {
public:
    enum class Compositor { test, phoc, sway };
    WlrootsRig(Compositor compositor, const std::vector<std::string>& arguments);
    ~WlrootsRig();
    WlrootsRig(const WlrootsRig&) = delete;
    WlrootsRig& operator=(const WlrootsRig&) = delete;

    // The socket, as a path for WAYLAND_DISPLAY.
    const std::string& socket() const { return socket_; }
    // The heads as the compositor reports them now, read by the adapter's own connection;
    // throws when it cannot read them.
    wlr::State state() const;
    // Head `name` as text to compare: its mode, place, transform and scale; "" when it is off.
    std::string placement(const std::string& name) const;
    // Switches head `name` off as another program would: one configuration, everything else as
    // it is; throws when the compositor does not take it.
    void switchOff(const std::string& name) const;
    // Plugs in a monitor ("WxH[*S]:MAKE:MODEL:SERIAL", the next HEADLESS-N) or unplugs head
    // `name`, through the test compositor's command pipe; returns once it is written, before
    // the compositor has taken it. Throws for phoc and sway, which take no such commands.
    void plug(const std::string& output) const;
    void unplug(const std::string& name) const;
    // Ends the compositor at once with SIGKILL.
    void kill();

private:
    void command(const std::string& line) const;

    SavedEnvironment environment_{"WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "DISPLAY"};
    std::string dir_;
    std::string socket_;
    bool takesCommands_ = false;
};

} // namespace orvane::test
