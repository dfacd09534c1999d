#include "Orvane/Tray/LoginStart.hpp"

#include "OrvaneCore/TextRules.hpp"

namespace orvane {
std::optional<std::string> loginConfigurationLine(const LoginDesktop& desktop,
                                                  const std::string& program) {
    if (!desktop.swaySocket && !TextRules::listsName(desktop.currentDesktop, "sway")) {
        return std::nullopt;
    }
    // The quiet start: no window at login, as from the autostart entry.
    return "exec " + TextRules::shellWord(program) + " --at-login";
}

} // namespace orvane
