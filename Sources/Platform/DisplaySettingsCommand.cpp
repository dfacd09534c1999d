/*
 * Finds the command that opens the display settings of the running desktop, or nothing when no
 * known program is installed. currentDisplaySettingsEnvironment collects the desktop names, the
 * KDE version and the PATH lookup from the process. displaySettingsCommand then decides from that
 * value alone, trying each desktop name in order and arandr last.
 */
#include "Platform/DisplaySettingsCommand.hpp"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <sstream>

#include <unistd.h>

namespace orvane {
namespace {

std::string lower(std::string text) {
    // The parameter is unsigned char because std::tolower is undefined for negative values other
    // than EOF, which a plain char can hold.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::istringstream stream(text);
    std::string part;
    while (std::getline(stream, part, separator)) {
        parts.push_back(part);
    }
    return parts;
}

std::optional<std::vector<std::string>> forDesktop(const std::string& desktop,
                                                   const DisplaySettingsEnvironment& environment) {
    // Offers a command only when its program, the first element, is installed; without an
    // installed function nothing is offered.
    const auto have = [&](const std::vector<std::string>& command) {
        return environment.installed && environment.installed(command.front())
                   ? std::optional(command)
                   : std::nullopt;
    };
    if (desktop == "gnome" || desktop == "unity" || desktop == "budgie") {
        return have({"gnome-control-center", "display"});
    }
    if (desktop == "kde") {
        // Plasma 6 opens single modules with kcmshell6; Plasma 5's systemsettings takes one.
        if (environment.kdeSessionVersion == "6") {
            if (auto command = have({"kcmshell6", "kcm_kscreen"})) {
                return command;
            }
        }
        // Also reached in a version 6 session that lacks kcmshell6.
        return have({"systemsettings", "kcm_kscreen"});
    }
    if (desktop == "xfce") {
        return have({"xfce4-display-settings"});
    }
    if (desktop == "lxqt") {
        return have({"lxqt-config-monitor"});
    }
    return std::nullopt;
}

bool onPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    for (const auto& folder : split(path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin", ':')) {
        // An empty PATH entry is skipped, so the current folder is not searched through one.
        if (!folder.empty() && ::access((folder + "/" + program).c_str(), X_OK) == 0) {
            return true;
        }
    }
    return false;
}

} // namespace

std::optional<std::vector<std::string>>
displaySettingsCommand(const DisplaySettingsEnvironment& environment) {
    // The variable may hold several names: "ubuntu:GNOME" first tries "ubuntu", which matches
    // nothing, then "gnome". A known desktop whose program is missing does not end the search
    // either.
    for (const auto& desktop : split(environment.currentDesktop, ':')) {
        if (auto command = forDesktop(lower(desktop), environment)) {
            return command;
        }
    }
    if (environment.installed && environment.installed("arandr")) {
        return std::vector<std::string>{"arandr"};
    }
    return std::nullopt;
}

DisplaySettingsEnvironment currentDisplaySettingsEnvironment() {
    const auto variable = [](const char* name) {
        const char* value = std::getenv(name);
        return std::string(value != nullptr ? value : "");
    };
    return {variable("XDG_CURRENT_DESKTOP"), variable("KDE_SESSION_VERSION"), onPath};
}

} // namespace orvane
