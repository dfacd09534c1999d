#pragma once

#include "support/SavedEnvironment.hpp"

#include "Platform/Kwin/KwinOutputs.hpp"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace orvane::test {

// KDE Plasma's compositor headless with `count` virtual outputs (Virtual-0 …) on a Wayland socket
// and a session bus of its own, started through scripts/kwin-headless.sh (one size for all, the
// first "WxH"; "WxH*S" lights that output at scale S). The constructor throws
// std::runtime_error with the compositor's log when it cannot start it, and points this
// process's WAYLAND_DISPLAY, XDG_RUNTIME_DIR and DBUS_SESSION_BUS_ADDRESS at it (DISPLAY unset);
// the destructor stops it and gives those variables back the values they had. The folder is made in
// $TMPDIR (default /tmp).
class KwinRig {
public:
    explicit KwinRig(int count, const std::vector<std::string>& modes = {});
    ~KwinRig();
    KwinRig(const KwinRig&) = delete;
    KwinRig& operator=(const KwinRig&) = delete;

    // The environment a program needs to reach this compositor alone.
    std::map<std::string, std::string> environment() const;
    // The outputs as KWin reports them now, read by the adapter's own client; throws when it
    // cannot read them.
    std::vector<kwin::Listed> outputs();
    // Switches `connector` off, as another program would; throws when KWin refuses.
    void switchOff(const std::string& connector);
    // Switches `connector` on again, where KWin keeps it, last in priority.
    void switchOn(const std::string& connector);
    // A window as KWin shows it: its caption, frame, the number of its screen (in KWin's order)
    // and whether it is an ordinary top-level window.
    struct Window {
        std::string caption;
        int x = 0, y = 0, width = 0, height = 0;
        int screen = -1;
        bool normal = false;
    };
    // The windows KWin manages now, read by a KWin script; throws when the script cannot run.
    std::vector<Window> windows();
    // Ends the compositor at once with SIGKILL; start() brings a new one with the same outputs.
    void killCompositor();
    void start();
    void stop();

private:
    void set(const std::string& connector, bool on);

    SavedEnvironment environment_{"WAYLAND_DISPLAY", "XDG_RUNTIME_DIR", "DBUS_SESSION_BUS_ADDRESS",
                                  "DISPLAY"};
    std::string dir_;
    int count_;
    std::vector<std::string> modes_;
};

} // namespace orvane::test
