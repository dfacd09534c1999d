/*
 * Checks how the windows' palette and their choice of switches or check boxes follow from the
 * desktop's name, from whether its theme brings colours, and from the colour scheme it reports.
 * The table tests call the plain functions directly. The others put a WindowLookFollower between a
 * FakeScheme and a RecordingTarget: the test speaks through the callback that the follower left in
 * the scheme, then compares the palettes that reached the target, in order. The follower has to
 * exist before the scheme speaks, since its construction is what leaves the callback there.
 */
#include "Orvane/Appearance/WindowLook.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace orvane {
namespace {

// A desktop whose style the test switches, and the palettes the windows were given.
struct FakeScheme final : ColorSchemeSource {
    void follow(std::function<void(ColorScheme)> changed) override {
        ++followed;
        // There is one slot, so a second call would replace the first callback unnoticed but for
        // the count.
        changed_ = std::move(changed);
    }
    void say(ColorScheme scheme) const {
        // A failed ASSERT returns from say() alone: it keeps the empty callback from being called,
        // while the test itself runs on.
        ASSERT_TRUE(changed_) << "nobody follows the style";
        changed_(scheme);
    }
    int followed = 0;
    std::function<void(ColorScheme)> changed_;
};

struct RecordingTarget final : PaletteTarget {
    // Keeps repeats too, so a palette handed on twice shows up as an extra entry.
    void use(WindowPalette palette) override { used.push_back(palette); }
    std::vector<WindowPalette> used;
};

using window_look::choosePalette;
// The desktop has not answered yet, which differs from ColorScheme::noPreference: on GNOME the
// first gives the toolkit's palette, the second the light one.
constexpr auto none = std::nullopt;

TEST(WindowLook, ThePaletteFollowsTheStyleWhereNoThemeOfTheDesktopAppliesIt) {
    struct Case {
        const char* desktop;
        bool themeColours;
        std::optional<ColorScheme> scheme;
        WindowPalette expected;
    };
    // The desktop is a colon-separated list in which one whole entry is enough:
    // "GNOME-Flashback:GNOME" matches by its second entry.
    const std::vector<Case> cases = {
        {"GNOME", false, ColorScheme::dark, WindowPalette::dark},
        {"ubuntu:GNOME", false, ColorScheme::dark, WindowPalette::dark},
        {"GNOME", false, ColorScheme::light, WindowPalette::light},
        // GNOME's default style is light and says no preference.
        {"GNOME", false, ColorScheme::noPreference, WindowPalette::light},
        // Until the desktop has answered, the toolkit's own palette.
        {"GNOME", false, none, WindowPalette::toolkit},
        // Plasma's theme draws its colour scheme, whatever the portal says.
        {"KDE", false, ColorScheme::dark, WindowPalette::toolkit},
        {"KDE", true, ColorScheme::dark, WindowPalette::toolkit},
        // So does any theme that brings its colours (one the user chose, say).
        {"GNOME", true, ColorScheme::dark, WindowPalette::toolkit},
        {"GNOME", true, ColorScheme::light, WindowPalette::toolkit},
        // Elsewhere a dark preference is followed; light or none keeps the toolkit's palette.
        {"sway", false, ColorScheme::dark, WindowPalette::dark},
        {"XFCE", false, ColorScheme::dark, WindowPalette::dark},
        {"XFCE", false, ColorScheme::light, WindowPalette::toolkit},
        {"", false, ColorScheme::noPreference, WindowPalette::toolkit},
        // A name that merely contains another is not it.
        {"GNOME-Flashback", false, ColorScheme::light, WindowPalette::toolkit},
        {"GNOME-Flashback:GNOME", false, ColorScheme::light, WindowPalette::light},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.desktop) + (c.themeColours ? " with theme colours" : ""));
        EXPECT_EQ(choosePalette({c.desktop, c.themeColours}, c.scheme), c.expected);
    }
}

TEST(WindowLook, SwitchesOnGnomeCheckBoxesElsewhere) {
    EXPECT_TRUE(window_look::usesSwitches({"GNOME"}));
    EXPECT_TRUE(window_look::usesSwitches({"ubuntu:GNOME"}));
    // Two things at once: case does not matter in the name, and theme colours, which make
    // choosePalette answer toolkit, have no say here.
    EXPECT_TRUE(window_look::usesSwitches({"gnome", true}));
    EXPECT_FALSE(window_look::usesSwitches({"KDE"}));
    EXPECT_FALSE(window_look::usesSwitches({"sway"}));
    EXPECT_FALSE(window_look::usesSwitches({""}));
}

TEST(WindowLook, TheFollowerHandsOnEachNewPaletteOnceAsTheStyleChanges) {
    FakeScheme scheme;
    RecordingTarget target;
    // Declared after the scheme and the target, so it is destroyed before them.
    const WindowLookFollower follower({"GNOME"}, scheme, target);
    EXPECT_EQ(scheme.followed, 1);
    EXPECT_EQ(follower.palette(), WindowPalette::toolkit);
    EXPECT_TRUE(target.used.empty()) << "nothing is changed before the desktop answers";

    scheme.say(ColorScheme::dark);
    scheme.say(ColorScheme::dark);
    scheme.say(ColorScheme::light);
    scheme.say(ColorScheme::noPreference); // the same light palette on GNOME
    scheme.say(ColorScheme::dark);
    // Five reports give three entries: the second dark and the noPreference after light lead to
    // the palette already in use.
    EXPECT_EQ(target.used, (std::vector<WindowPalette>{WindowPalette::dark, WindowPalette::light,
                                                       WindowPalette::dark}));
    EXPECT_EQ(follower.palette(), WindowPalette::dark);
}

TEST(WindowLook, OffGnomeALightStyleAfterADarkOneGivesBackTheToolkitsPalette) {
    FakeScheme scheme;
    RecordingTarget target;
    const WindowLookFollower follower({"XFCE"}, scheme, target);
    // Off GNOME light means the toolkit's palette, which is already the starting one, so this
    // report leaves no entry and the list begins with dark.
    scheme.say(ColorScheme::light);
    scheme.say(ColorScheme::dark);
    scheme.say(ColorScheme::noPreference);
    EXPECT_EQ(target.used,
              (std::vector<WindowPalette>{WindowPalette::dark, WindowPalette::toolkit}));
}

TEST(WindowLook, WhereTheDesktopsThemeDrawsTheStyleNothingIsAskedOrChanged) {
    for (const LookEnvironment& environment :
         {LookEnvironment{"KDE", false}, LookEnvironment{"GNOME", true}}) {
        SCOPED_TRACE(environment.currentDesktop);
        FakeScheme scheme;
        RecordingTarget target;
        const WindowLookFollower follower(environment, scheme, target);
        // No report could change the palette here, so the follower does not even subscribe.
        EXPECT_EQ(scheme.followed, 0);
        EXPECT_TRUE(target.used.empty());
        EXPECT_EQ(follower.palette(), WindowPalette::toolkit);
    }
}

} // namespace
} // namespace orvane
