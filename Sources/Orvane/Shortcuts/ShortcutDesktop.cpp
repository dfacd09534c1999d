#include "Orvane/Shortcuts/ShortcutPorts.hpp"

#include <algorithm>
#include <cctype>
#include <sstream>

namespace orvane {
namespace {

bool desktopNamed(const std::string& list, const std::string& name) {
    std::istringstream names(list);
    std::string one;
    while (std::getline(names, one, ':')) {
        if (std::equal(one.begin(), one.end(), name.begin(), name.end(), [](char a, char b) {
                return std::tolower(static_cast<unsigned char>(a)) ==
                       std::tolower(static_cast<unsigned char>(b));
            })) {
            return true;
        }
    }
    return false;
}

} // namespace

ShortcutDesktop chooseShortcutDesktop(const ShortcutEnvironment& environment) {
    if (environment.portalHasShortcuts) {
        return ShortcutDesktop::portal;
    }
    if (desktopNamed(environment.currentDesktop, "GNOME") && environment.gnomeKeybindings) {
        return ShortcutDesktop::gnome;
    }
    if (environment.waylandSession) {
        return environment.wlrootsCompositor ? ShortcutDesktop::wlroots : ShortcutDesktop::none;
    }
    return environment.x11Display ? ShortcutDesktop::x11 : ShortcutDesktop::none;
}

} // namespace orvane
