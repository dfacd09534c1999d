#include "Orvane/Displays/DisplayArrangement.hpp"

#include "OrvaneCore/TextRules.hpp"

#include <algorithm>
#include <string>

namespace orvane {

void arrangeDisplays(std::vector<Display>& displays) {
    std::stable_sort(displays.begin(), displays.end(), [](const Display& a, const Display& b) {
        const bool placedA = a.active && a.origin;
        const bool placedB = b.active && b.origin;
        if (placedA != placedB) {
            return placedA;
        }
        if (!placedA) {
            return false;
        }
        if (a.origin->x != b.origin->x) {
            return a.origin->x < b.origin->x;
        }
        return a.origin->y < b.origin->y;
    });

    // Names that look the same (canonically equivalent, as the list's order has it) repeat.
    std::vector<bool> repeated(displays.size(), false);
    for (std::size_t i = 0; i < displays.size(); ++i) {
        for (std::size_t j = i + 1; j < displays.size(); ++j) {
            if (TextRules::comparePresentation(displays[i].name, displays[j].name) == 0) {
                repeated[i] = repeated[j] = true;
            }
        }
    }
    for (std::size_t i = 0; i < displays.size(); ++i) {
        Display& display = displays[i];
        if (!repeated[i]) {
            continue;
        }
        display.sharedName = display.name;
        // The connector stays with the monitor whether it is lit or dark; its place in the
        // order does not (a dark display goes last), so it tells twins apart only where there
        // is no connector.
        display.name +=
            " (" + (display.connector.empty() ? std::to_string(i + 1) : display.connector) + ")";
    }
}

} // namespace orvane
