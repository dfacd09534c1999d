/*
 * Shows numbered marks on the lit displays and lets one timer hide them again.
 */
#include "Orvane/Displays/DisplayIdentifier.hpp"

namespace orvane {

DisplayIdentifier::~DisplayIdentifier() {
    // The pending callback captures this, so it must not outlive the object.
    if (hideTimer_) {
        clock_.cancel(*hideTimer_);
        overlays_.hide();
    }
}

std::vector<IdentifyMark> DisplayIdentifier::marks(const std::vector<Display>& displays) {
    std::vector<IdentifyMark> result;
    for (std::size_t i = 0; i < displays.size(); ++i) {
        const Display& display = displays[i];
        // A dark display has nothing to draw on.
        if (!display.active) {
            continue;
        }
        // Dark displays still count: with the second of three dark, the marks read 1 and 3.
        result.push_back({static_cast<int>(i + 1), display.connector,
                          display.origin.value_or(DesktopPoint{}), display.width, display.height});
    }
    return result;
}

void DisplayIdentifier::identify(const std::vector<Display>& displays) {
    // Otherwise the earlier timer would hide the new marks too soon.
    if (hideTimer_) {
        clock_.cancel(*hideTimer_);
    }
    overlays_.show(marks(displays));
    hideTimer_ = clock_.after(shownFor, [this] {
        hideTimer_.reset();
        overlays_.hide();
    });
}

} // namespace orvane
