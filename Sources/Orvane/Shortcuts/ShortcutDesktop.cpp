#include "Orvane/Shortcuts/ShortcutPorts.hpp"

#include <algorithm>
#include <cctype>
#include <optional>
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

std::optional<ShortcutDesktop> desktopsOwnService(const ShortcutEnvironment& environment) {
    if (desktopNamed(environment.currentDesktop, "KDE") && environment.kdeGlobalAccel) {
        return ShortcutDesktop::kde;
    }
    if (desktopNamed(environment.currentDesktop, "GNOME") && environment.gnomeKeybindings) {
        return ShortcutDesktop::gnome;
    }
    return std::nullopt;
}

// An X session (not XWayland under a Wayland compositor): a key grab works there whatever the
// desktop, where a portal might answer through another desktop's backend that is merely
// installed.
bool xSession(const ShortcutEnvironment& environment) {
    return !environment.waylandSession && environment.x11Display;
}

} // namespace

bool shortcutChoiceNeedsPortal(const ShortcutEnvironment& environment) {
    return !desktopsOwnService(environment) && !xSession(environment);
}

ShortcutDesktop chooseShortcutDesktop(const ShortcutEnvironment& environment) {
    if (const auto own = desktopsOwnService(environment)) {
        return *own;
    }
    if (xSession(environment)) {
        return ShortcutDesktop::x11;
    }
    if (environment.portalHasShortcuts) {
        return ShortcutDesktop::portal;
    }
    if (environment.waylandSession) {
        return environment.wlrootsCompositor ? ShortcutDesktop::wlroots : ShortcutDesktop::none;
    }
    return ShortcutDesktop::none;
}

} // namespace orvane
