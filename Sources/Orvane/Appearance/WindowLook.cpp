/*
 * Picks the palette for the windows from the desktop's name and colour scheme, and hands changes
 * on. WindowLookFollower runs each scheme from its source through choosePalette() and calls its
 * target when the result differs from the last.
 */
#include "Orvane/Appearance/WindowLook.hpp"

#include "OrvaneCore/TextRules.hpp"

#include <utility>

namespace orvane {
namespace window_look {

bool gnomeDesktop(const std::string& currentDesktop) {
    return TextRules::listsName(currentDesktop, "GNOME");
}

bool kdeDesktop(const std::string& currentDesktop) {
    return TextRules::listsName(currentDesktop, "KDE");
}

WindowPalette choosePalette(const LookEnvironment& environment, std::optional<ColorScheme> scheme) {
    // Tested first, so a dark preference on KDE still gives the toolkit's palette.
    if (environment.toolkitThemeColours || kdeDesktop(environment.currentDesktop)) {
        return WindowPalette::toolkit;
    }
    if (scheme == ColorScheme::dark) {
        return WindowPalette::dark;
    }
    // GNOME's "Default" style is its light one, and says no preference.
    if (scheme && gnomeDesktop(environment.currentDesktop)) {
        return WindowPalette::light;
    }
    return WindowPalette::toolkit;
}

bool usesSwitches(const LookEnvironment& environment) {
    return gnomeDesktop(environment.currentDesktop);
}

} // namespace window_look

WindowLookFollower::WindowLookFollower(LookEnvironment environment, ColorSchemeSource& source,
                                       PaletteTarget& target)
    : environment_(std::move(environment)), target_(target) {
    // Dark serves as the probe: it gives the toolkit's palette only when the theme rules.
    if (window_look::choosePalette(environment_, ColorScheme::dark) == WindowPalette::toolkit) {
        // Whatever the desktop prefers, its theme draws it: nothing to ask.
        return;
    }
    source.follow([this](ColorScheme scheme) { schemeChanged(scheme); });
}

void WindowLookFollower::schemeChanged(ColorScheme scheme) {
    const WindowPalette chosen = window_look::choosePalette(environment_, scheme);
    // palette_ starts as toolkit, so a first answer that gives toolkit is not sent.
    if (chosen == palette_) {
        return;
    }
    palette_ = chosen;
    target_.use(chosen);
}

} // namespace orvane
