/*
 * Works out the tray icon's picture, tool tip and count from the displays and the set of those
 * Orvane switched off.
 */
#include "Orvane/Tray/StatusIconLook.hpp"

#include "OrvaneCore/Translation.hpp"

#include <algorithm>

namespace orvane {

StatusIconLook statusIconLook(const std::vector<Display>& displays,
                              const std::set<std::string>& owned) {
    // Both conditions are needed: a display dark for another reason is not counted, nor is an
    // owned one that is lit. With two dark and one of them owned, the count is 1.
    const auto dark = std::count_if(displays.begin(), displays.end(), [&](const Display& display) {
        return !display.active && owned.contains(display.uuid);
    });
    StatusIconLook look{MenuBarIcon::make(dark > 0), _(StatusIconLook::defaultToolTip),
                        static_cast<int>(dark)};
    if (dark > 0) {
        look.toolTip = formatText(plural("Orvane — {count} display switched off",
                                         "Orvane — {count} displays switched off",
                                         static_cast<unsigned long>(dark)),
                                  {{"count", formatNumber(static_cast<long>(dark))}});
    }
    return look;
}

} // namespace orvane
