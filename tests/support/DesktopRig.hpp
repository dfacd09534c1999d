#pragma once

#include "support/Processes.hpp"

#include <map>
#include <string>
#include <vector>

namespace orvane::test {

// The desktop shells scripts/desktop-headless.sh runs: GNOME Shell with its AppIndicator tray and
// without it, Plasma (KWin and plasmashell), sway with waybar.
enum class Desktop { Gnome, GnomeWithoutTray, Plasma, Sway };

// The name scripts/desktop-headless.sh knows the desktop by.
std::string scriptName(Desktop desktop);

// One desktop shell headless, with three 1280 × 720 outputs, on a private runtime folder, session
// and system buses and HOME of its own, for the life of the object. The constructor returns once
// the shell's tray host is up and throws std::runtime_error with the shell's log when it cannot
// start it; the destructor stops the shell and whatever its session bus started, and removes
// the folder. `dataDirs` comes first in the session's XDG_DATA_DIRS (a prefix Orvane is
// installed into), so that its bus can start what is installed there; `fakeInput` (Plasma) is
// the kde-fake-input program that KWin is to let press keys.
class DesktopRig {
public:
    DesktopRig(Desktop desktop, const std::string& dataDirs, const std::string& fakeInput = "");
    ~DesktopRig();
    DesktopRig(const DesktopRig&) = delete;
    DesktopRig& operator=(const DesktopRig&) = delete;

    Desktop desktop() const { return desktop_; }
    const std::string& folder() const { return dir_; }
    std::string home() const { return dir_ + "/home"; }
    // The session's variables, as its programs get them.
    const std::map<std::string, std::string>& environment() const { return environment_; }
    // Runs a program of the session to its end, with the session's variables only (and PATH),
    // as the session's user (`nobody` on sway).
    Finished inSession(const std::vector<std::string>& command,
                       const std::map<std::string, std::string>& extra = {}) const;
    // The log of one of the rig's programs ("shell", "kwin", "bar", "session-bus" …).
    std::string log(const std::string& name) const;

private:
    Desktop desktop_;
    std::string dir_;
    std::map<std::string, std::string> environment_;
};

} // namespace orvane::test
