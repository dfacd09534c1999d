#include "Orvane/Tray/LoginStart.hpp"

#include "OrvaneCore/TextRules.hpp"

#include <sstream>

namespace orvane {
namespace {

bool namesSway(const std::string& currentDesktop) {
    std::istringstream names(currentDesktop);
    for (std::string name; std::getline(names, name, ':');) {
        if (TextRules::sameName(name, "sway")) {
            return true;
        }
    }
    return false;
}

} // namespace

std::optional<std::string> loginConfigurationLine(const LoginDesktop& desktop,
                                                  const std::string& program) {
    if (!desktop.swaySocket && !namesSway(desktop.currentDesktop)) {
        return std::nullopt;
    }
    // The quiet start: no window at login, as from the autostart entry.
    return "exec " + TextRules::shellWord(program) + " --at-login";
}

} // namespace orvane
