/*
 * Derives the tray icon, its tooltip and the count from the displays that are both inactive and in
 * `owned`; an inactive display outside that set changes nothing.
 */
#include "Orvane/StatusIconLook.hpp"

#include <algorithm>

namespace orvane {

StatusIconLook statusIconLook(const std::vector<Display>& displays,
                              const std::set<std::string>& owned) {
    const auto dark = std::count_if(displays.begin(), displays.end(), [&](const Display& display) {
        return !display.active && owned.contains(display.uuid);
    });
    StatusIconLook look{MenuBarIcon::make(dark > 0), StatusIconLook::defaultToolTip,
                        static_cast<int>(dark)};
    // One such display reads “1 display switched off”, two read “2 displays switched off”; zero
    // keeps the default tooltip.
    if (dark > 0) {
        look.toolTip = "Orvane — " + std::to_string(dark) +
                       (dark == 1 ? " display switched off" : " displays switched off");
    }
    return look;
}

} // namespace orvane
