#pragma once

#include <functional>
#include <optional>
#include <string>

namespace orvane {

// The style the desktop prefers for applications, as the desktop portal says it
// (org.freedesktop.appearance "color-scheme") or GNOME's own setting where no portal answers.
enum class ColorScheme { noPreference, dark, light };

// The palette the windows are drawn in: the one the toolkit's desktop theme gives (a theme that
// applies the desktop's colour scheme itself, or the toolkit's own where nothing else is known),
// or a dark or light one of Orvane's, close to GNOME's.
enum class WindowPalette { toolkit, dark, light };

// What decides the look, read once at start.
struct LookEnvironment {
    std::string currentDesktop;       // XDG_CURRENT_DESKTOP: names separated by ':'
    bool toolkitThemeColours = false; // the toolkit's desktop theme brings its own colours
};

// Where the desktop's colour scheme comes from. Reading never blocks: the answer comes later,
// through `changed`, and again whenever the user switches the style.
class ColorSchemeSource {
public:
    virtual ~ColorSchemeSource() = default;
    virtual void follow(std::function<void(ColorScheme)> changed) = 0;
};

// Where the chosen palette goes (every window of the application).
class PaletteTarget {
public:
    virtual ~PaletteTarget() = default;
    virtual void use(WindowPalette palette) = 0;
};

namespace window_look {

// Whether the desktop is GNOME's (alone or under a distribution's name, "ubuntu:GNOME").
bool gnomeDesktop(const std::string& currentDesktop);
// Whether it is KDE Plasma.
bool kdeDesktop(const std::string& currentDesktop);

// The palette for `scheme` (none: not known yet). Plasma's theme applies its colour scheme to
// every Qt application, as does any desktop theme that brings colours; their choice stands.
// Elsewhere a dark preference gives the dark palette; GNOME, whose default style is light,
// gets the light one otherwise; other desktops keep the toolkit's.
WindowPalette choosePalette(const LookEnvironment& environment, std::optional<ColorScheme> scheme);

// Whether on/off settings are drawn as switches (GNOME draws them so) rather than check boxes.
bool usesSwitches(const LookEnvironment& environment);

} // namespace window_look

// Keeps the windows in the palette the desktop's style asks for: it starts following the
// source (unless the toolkit's theme already applies the desktop's colours, in which case it
// asks nothing) and hands the target each new palette once, as the style changes.
class WindowLookFollower {
public:
    // `target` must outlive the follower, and `source` may call it only while it lives.
    WindowLookFollower(LookEnvironment environment, ColorSchemeSource& source,
                       PaletteTarget& target);
    WindowLookFollower(const WindowLookFollower&) = delete;
    WindowLookFollower& operator=(const WindowLookFollower&) = delete;

    // The palette in use (the toolkit's until the source answers).
    WindowPalette palette() const { return palette_; }
    const LookEnvironment& environment() const { return environment_; }

private:
    void schemeChanged(ColorScheme scheme);

    LookEnvironment environment_;
    PaletteTarget& target_;
    WindowPalette palette_ = WindowPalette::toolkit;
};

} // namespace orvane
