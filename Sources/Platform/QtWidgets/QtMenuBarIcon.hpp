#pragma once

#include "Orvane/Tray/MenuBarIcon.hpp"

#include <QColor>
#include <QIcon>
#include <QImage>

namespace orvane {

// Draws the status item's icon from its shapes (a canvas with y upwards) in one colour, so
// that it reads on light and dark panels alike when drawn in the panel's text colour.
class QtMenuBarIcon {
public:
    // Square sizes, in device pixels at a ratio of 1, that tray hosts ask for.
    static constexpr int sizes[] = {16, 22, 24, 32, 48};

    // The icon at every size of `sizes`, at device-pixel ratios 1 and 2.
    static QIcon make(const MenuBarIcon::Image& image, const QColor& color);
    // The tray's icon: named by the image's theme name, so that a tray host that finds the
    // symbolic icon in the icon theme draws it in its own colours, with the drawing of `make`
    // as the pixmaps of a host (or an XEmbed tray) that does not.
    static QIcon named(const MenuBarIcon::Image& image, const QColor& color);
    // One rendering: `size` × `size` logical pixels at `devicePixelRatio`, transparent around
    // the drawing, which is centred and fitted to the width.
    static QImage render(const MenuBarIcon::Image& image, int size, qreal devicePixelRatio,
                         const QColor& color);
};

} // namespace orvane
