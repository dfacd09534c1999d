/*
 * Checks whether a window frame still lies wholly on one screen and, when it does not, works out a
 * centred position on a screen it picks. The result is a rectangle for the caller to apply; no
 * window is moved here.
 */
#include "Orvane/Displays/WindowPlacement.hpp"

#include <algorithm>

namespace orvane::window_placement {
namespace {

bool contains(const layout::Rect& outer, const layout::Rect& inner) {
    return inner.x >= outer.x && inner.y >= outer.y && inner.right() <= outer.right() &&
           inner.bottom() <= outer.bottom();
}

bool contains(const layout::Rect& rect, const Point& point) {
    // Right and bottom edges are exclusive, so a pointer on the border between two adjoining
    // screens belongs to one of them, not both.
    return point.x >= rect.x && point.y >= rect.y && point.x < rect.right() &&
           point.y < rect.bottom();
}

} // namespace

std::optional<layout::Rect> onLitScreen(const layout::Rect& frame,
                                        const std::vector<layout::Rect>& screens,
                                        std::optional<Point> pointer,
                                        std::optional<std::size_t> primary) {
    if (screens.empty() || std::any_of(screens.begin(), screens.end(), [&](const auto& screen) {
            return contains(screen, frame);
        })) {
        return std::nullopt;
    }
    const layout::Rect* target = nullptr;
    if (pointer) {
        const auto under = std::find_if(screens.begin(), screens.end(), [&](const auto& screen) {
            return contains(screen, *pointer);
        });
        if (under != screens.end()) {
            target = &*under;
        }
    }
    if (target == nullptr) {
        // An index past the end falls back to the first screen, which exists because an empty list
        // returned above.
        target = primary && *primary < screens.size() ? &screens[*primary] : &screens.front();
    }
    layout::Rect placed = frame;
    // On a 1920 wide screen at x 1920, an 800 wide frame lands at 1920 + 560 = 2480; a 2000 wide
    // one gives -40, raised to 0.
    placed.x = target->x + std::max(0, (target->width - frame.width) / 2);
    placed.y = target->y + std::max(0, (target->height - frame.height) / 2);
    return placed;
}

} // namespace orvane::window_placement
