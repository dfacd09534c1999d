#include "Orvane/Shortcuts/ShortcutPorts.hpp"
#include "OrvaneCore/TextRules.hpp"

#include <optional>

namespace orvane {
namespace {

std::optional<ShortcutDesktop> desktopsOwnService(const ShortcutEnvironment& environment) {
    if (TextRules::listsName(environment.currentDesktop, "KDE") && environment.kdeGlobalAccel) {
        return ShortcutDesktop::kde;
    }
    if (TextRules::listsName(environment.currentDesktop, "GNOME") && environment.gnomeKeybindings) {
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
