#pragma once

#include "Orvane/MenuBarIcon.hpp"

#include <string>
#include <string_view>

namespace orvane {

// The icon as a scalable SVG document in one `colour` (any SVG colour), for the desktop's
// icon theme: a square canvas with the drawing centred as the tray layer centres it, y down.
// Lines keep their widths in canvas units; the file is scaled as a whole.
std::string menuBarIconSvg(const MenuBarIcon::Image& image, std::string_view colour);

} // namespace orvane
