#pragma once

#include "Orvane/Appearance/WindowLook.hpp"

#include <QDBusConnection>
#include <QPalette>

#include <memory>

namespace orvane {

class DesktopColorScheme;

// Orvane's own palettes, on Qt's Fusion style: close to GNOME's dark and light styles (window
// #242424 with #303030 fields, white text; window #fafafa, near-black text; GNOME's blue accent).
QPalette darkWindowPalette();
QPalette lightWindowPalette();

// Gives the application the palette it is handed: Orvane's dark or light one (on the Fusion
// style, which draws them as meant), or back the toolkit's own. Every window follows at once.
class QtPaletteTarget final : public PaletteTarget {
public:
    void use(WindowPalette palette) override;
};

// What this process's session says about its look: XDG_CURRENT_DESKTOP, and whether the
// toolkit's desktop theme gave the application colours of its own (a palette other than the
// style's standard one). Read before any palette of Orvane's is set.
LookEnvironment currentLookEnvironment();

// The windows' look, for the life of the application: switches or check boxes as the desktop
// draws its settings, and the palette that follows the desktop's light or dark style (read on
// `bus`, without waiting for it). Made once, after the QApplication and before any window.
class QtWindowLook {
public:
    explicit QtWindowLook(QDBusConnection bus,
                          LookEnvironment environment = currentLookEnvironment());
    ~QtWindowLook();
    QtWindowLook(const QtWindowLook&) = delete;
    QtWindowLook& operator=(const QtWindowLook&) = delete;

    WindowPalette palette() const { return follower_->palette(); }

private:
    std::unique_ptr<DesktopColorScheme> scheme_;
    QtPaletteTarget target_;
    std::unique_ptr<WindowLookFollower> follower_;
};

} // namespace orvane
