#pragma once

#include "Orvane/Tray/MenuBarIcon.hpp"

#include <string>
#include <string_view>

namespace orvane {

// The icon as a scalable SVG document in one `colour` (any SVG colour), for the desktop's
// icon theme: a square canvas with the drawing centred as the tray layer centres it, y down.
// Lines keep their widths in canvas units; the file is scaled as a whole.
std::string menuBarIconSvg(const MenuBarIcon::Image& image, std::string_view colour);

// The icon as a symbolic icon for the icon theme, which panels recolour to their own text
// colour. Desktops recolour such a file by forcing the fill of its shapes, so every shape is a
// filled path (a line becomes the ring between its two edges) and nothing is stroked; the grey
// it is drawn in reads on light and dark panels alike where it is shown as it is.
std::string menuBarIconSymbolicSvg(const MenuBarIcon::Image& image);

} // namespace orvane
