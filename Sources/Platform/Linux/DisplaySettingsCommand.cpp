/*
 * Turns the desktop names in XDG_CURRENT_DESKTOP into the command line of a settings tool, program
 * first and arguments after. The public functions split the list, lower each name and ask one
 * shared table for the display or the notifications page, taking the first command whose program
 * is installed. The environment is passed in, so the choice itself reads no process state; only
 * the function that builds the environment and the PATH search it hands over do.
 */
#include "Platform/Linux/DisplaySettingsCommand.hpp"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <sstream>
#include <string_view>

#include <unistd.h>

namespace orvane {
namespace {

std::string lower(std::string text) {
    // Through unsigned char, because std::tolower is undefined for negative values other than EOF.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::istringstream stream(text);
    std::string part;
    // Empty text gives no parts, while "a::b" gives an empty one in the middle, which matches no
    // desktop.
    while (std::getline(stream, part, separator)) {
        parts.push_back(part);
    }
    return parts;
}

// The settings pages a desktop's own tools open.
enum class Page { display, notifications };

// None means either an unknown desktop or a known one whose tool is not installed; callers treat
// both alike and try the next name.
std::optional<std::vector<std::string>> forDesktop(const std::string& desktop, Page page,
                                                   const DisplaySettingsEnvironment& environment) {
    const auto have = [&](const std::vector<std::string>& command) {
        // Only the program is looked up, not its arguments. An empty `installed` counts as nothing
        // installed, since calling it would throw.
        return environment.installed && environment.installed(command.front())
                   ? std::optional(command)
                   : std::nullopt;
    };
    const bool display = page == Page::display;
    if (desktop == "gnome" || desktop == "unity" || desktop == "budgie") {
        return have({"gnome-control-center", display ? "display" : "notifications"});
    }
    if (desktop == "kde") {
        const std::string module = display ? "kcm_kscreen" : "kcm_notifications";
        // Plasma 6 opens single modules with kcmshell6; Plasma 5's systemsettings takes one.
        if (environment.kdeSessionVersion == "6") {
            if (auto command = have({"kcmshell6", module})) {
                return command;
            }
        }
        return have({"systemsettings", module});
    }
    if (desktop == "xfce") {
        return have({display ? "xfce4-display-settings" : "xfce4-notifyd-config"});
    }
    if (desktop == "lxqt") {
        return have({display ? "lxqt-config-monitor" : "lxqt-config-notificationd"});
    }
    return std::nullopt;
}

// Asked each time the menu opens: one buffer for every folder of PATH, no list of them.
bool onPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    const std::string_view folders(path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin");
    std::string candidate;
    std::size_t at = 0;
    while (at <= folders.size()) {
        // The last folder has no ':' after it, so npos is cut to the size; `at` then becomes size
        // + 1 and ends the loop. For "/usr/bin:/bin" `at` goes 0, 9, 14.
        const auto end = std::min(folders.find(':', at), folders.size());
        // An empty entry is skipped, not taken as the current folder.
        if (end > at) {
            candidate.assign(folders.substr(at, end - at));
            candidate += '/';
            candidate += program;
            if (::access(candidate.c_str(), X_OK) == 0) {
                return true;
            }
        }
        at = end + 1;
    }
    return false;
}

} // namespace

std::optional<std::vector<std::string>>
displaySettingsCommand(const DisplaySettingsEnvironment& environment) {
    // With "ubuntu:GNOME", "ubuntu" gives none and "gnome" decides.
    for (const auto& desktop : split(environment.currentDesktop, ':')) {
        if (auto command = forDesktop(lower(desktop), Page::display, environment)) {
            return command;
        }
    }
    if (environment.installed && environment.installed("arandr")) {
        return std::vector<std::string>{"arandr"};
    }
    return std::nullopt;
}

std::optional<std::vector<std::string>>
notificationSettingsCommand(const DisplaySettingsEnvironment& environment) {
    for (const auto& desktop : split(environment.currentDesktop, ':')) {
        if (auto command = forDesktop(lower(desktop), Page::notifications, environment)) {
            return command;
        }
    }
    return std::nullopt;
}

DisplaySettingsEnvironment currentDisplaySettingsEnvironment() {
    const auto variable = [](const char* name) {
        const char* value = std::getenv(name);
        return std::string(value != nullptr ? value : "");
    };
    // An unset variable becomes empty text, which names no desktop.
    return {variable("XDG_CURRENT_DESKTOP"), variable("KDE_SESSION_VERSION"), onPath};
}

} // namespace orvane
