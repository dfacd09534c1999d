#pragma once

#include "Orvane/Displays/DisplayManager.hpp"
#include "Orvane/Tray/MenuBarIcon.hpp"
#include "OrvaneCore/Translation.hpp"

#include <set>
#include <string>
#include <vector>

namespace orvane {

// What the tray icon shows: the switched-off variant, and a tool tip that counts them, while
// displays that Orvane switched off are still dark.
struct StatusIconLook {
    static constexpr const char* defaultToolTip = N_("Orvane — manage your displays");

    MenuBarIcon::Image image;
    std::string toolTip;
    int switchedOff = 0;
};

// The look for `displays` now, with `owned` the displays Orvane switched off (the recovery
// record). A recorded display that is lit again, or no longer connected, is not counted.
StatusIconLook statusIconLook(const std::vector<Display>& displays,
                              const std::set<std::string>& owned);

} // namespace orvane
