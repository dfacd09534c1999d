#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace orvane {

// The command that opens the desktop's own display settings, chosen by the desktop named in
// XDG_CURRENT_DESKTOP (a colon-separated list, compared case-insensitively; the first known
// name wins) and by what is installed; arandr is the fallback on any desktop. None when
// nothing suitable is installed.
struct DisplaySettingsEnvironment {
    std::string currentDesktop;                                // XDG_CURRENT_DESKTOP
    std::string kdeSessionVersion;                             // KDE_SESSION_VERSION
    std::function<bool(const std::string& program)> installed; // found on PATH
};

std::optional<std::vector<std::string>>
displaySettingsCommand(const DisplaySettingsEnvironment& environment);

// The command that opens the desktop's notification settings (where Do Not Disturb is), chosen
// the same way; none on a desktop without its own.
std::optional<std::vector<std::string>>
notificationSettingsCommand(const DisplaySettingsEnvironment& environment);

// The environment of this process, with PATH searched for programs.
DisplaySettingsEnvironment currentDisplaySettingsEnvironment();

} // namespace orvane
