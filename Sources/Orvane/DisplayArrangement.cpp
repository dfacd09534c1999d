/*
 * Sorts displays by desk position, then adds its place in that order to each name that occurs more
 * than once, byte for byte.
 */
#include "Orvane/DisplayArrangement.hpp"

#include <algorithm>
#include <map>
#include <string>

namespace orvane {

void arrangeDisplays(std::vector<Display>& displays) {
    std::stable_sort(displays.begin(), displays.end(), [](const Display& a, const Display& b) {
        const bool placedA = a.active && a.origin;
        const bool placedB = b.active && b.origin;
        if (placedA != placedB) {
            return placedA;
        }
        // Unplaced displays compare equal, so the stable sort keeps their given order and no empty
        // origin is read below.
        if (!placedA) {
            return false;
        }
        if (a.origin->x != b.origin->x) {
            return a.origin->x < b.origin->x;
        }
        return a.origin->y < b.origin->y;
    });

    std::map<std::string, int> uses;
    for (const Display& display : displays) {
        ++uses[display.name];
    }
    for (std::size_t i = 0; i < displays.size(); ++i) {
        Display& display = displays[i];
        if (uses[display.name] < 2) {
            continue;
        }
        // Second in order on DP-2 gives " (2, DP-2)"; without a connector, " (2)".
        std::string apart = " (" + std::to_string(i + 1);
        if (!display.connector.empty()) {
            apart += ", " + display.connector;
        }
        display.name += apart + ")";
    }
}

} // namespace orvane
