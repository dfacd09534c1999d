#pragma once

#include "OrvaneCore/LayoutPlanner.hpp"

#include <cstddef>
#include <optional>
#include <vector>

// Where one of Orvane's windows goes when the screens change under it, so that it is never left
// in a region no lit screen shows or only partly on one.
namespace orvane::window_placement {

struct Point {
    std::int32_t x = 0;
    std::int32_t y = 0;
};

// The frame `frame` moved wholly onto a lit screen: none when it is wholly on one of `screens`
// already (or there is none). Otherwise onto the screen under `pointer`, else screen `primary`,
// else the first: centred there, its top-left corner kept on the screen when it is larger.
std::optional<layout::Rect> onLitScreen(const layout::Rect& frame,
                                        const std::vector<layout::Rect>& screens,
                                        std::optional<Point> pointer,
                                        std::optional<std::size_t> primary);

} // namespace orvane::window_placement
