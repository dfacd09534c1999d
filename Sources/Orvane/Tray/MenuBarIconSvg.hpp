#pragma once

#include "Orvane/Tray/MenuBarIcon.hpp"

#include <string>
#include <string_view>

namespace orvane {

// The application's icon in full colour, for the icon theme: the tray's drawing (switch on) in
// white and green on a blue tile, a square canvas, y down.
std::string applicationIconSvg();

// The icon as a symbolic icon for the icon theme, which panels recolour to their own text
// colour. GNOME and GTK recolour such a file by forcing the fill of its shapes, so every shape
// is a filled path (a line becomes the ring between its two edges, a hole joins the shape it
// is cut from) and nothing is stroked; KDE recolours the colour of the class ColorScheme-Text,
// which every path fills with (currentColor).
std::string menuBarIconSymbolicSvg(const MenuBarIcon::Image& image);

} // namespace orvane
