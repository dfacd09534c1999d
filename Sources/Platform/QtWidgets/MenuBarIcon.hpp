#pragma once

#include <QColor>
#include <QIcon>
#include <QImage>

namespace orvane {

// Orvane's tray icon: a monitor on its stand with a switch on the screen, drawn from a table
// of shapes on a 20 × 18 point canvas (origin at the bottom left, y upwards) in one colour, so
// that it reads on light and dark panels alike when drawn in the panel's text colour.
class MenuBarIcon {
public:
    // Square sizes, in device pixels at a ratio of 1, that tray hosts ask for.
    static constexpr int sizes[] = {16, 22, 24, 32, 48};
    static constexpr const char* accessibleName = "Orvane displays";

    // The icon at every size of `sizes`, at device-pixel ratios 1 and 2, in `color`.
    static QIcon make(const QColor& color);
    // One rendering: `size` × `size` logical pixels at `devicePixelRatio`, transparent around
    // the drawing, which is centred and scaled to the width.
    static QImage render(int size, qreal devicePixelRatio, const QColor& color);
};

} // namespace orvane
