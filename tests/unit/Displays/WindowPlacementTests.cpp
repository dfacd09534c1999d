/*
 * Runs onLitScreen over a table of window frames, screens, pointer positions and primary screens.
 * An empty result means the window stays put; otherwise it keeps its size and is centred on the
 * chosen screen. That is the screen under the pointer, else the primary, else the first in the
 * list.
 */
#include "Orvane/Displays/WindowPlacement.hpp"

#include <gtest/gtest.h>

namespace orvane::window_placement {
namespace {

TEST(WindowPlacement, AWindowNotWhollyOnALitScreenMovesOntoThePointersElseThePrimary) {
    // The two screens together end at 1920 + 1280 = 3200, so x 3265 is on neither. Centred on the
    // second, x is 1920 + (1280 - 640) / 2 = 2240 and y is (1024 - 480) / 2 = 272.
    const layout::Rect settings{3265, 400, 640, 480};
    const std::vector<layout::Rect> one{{0, 0, 1920, 1080}};
    const std::vector<layout::Rect> two{{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}};
    struct Case {
        const char* what;
        layout::Rect frame;
        std::vector<layout::Rect> screens;
        std::optional<Point> pointer;
        std::optional<std::size_t> primary;
        std::optional<layout::Rect> placed;
    };
    // Centring 2000 by 1200 on 1920 by 1080 would give -40, -60; the last-but-one case expects the
    // corner held at 0, 0.
    const std::vector<Case> cases{
        {"wholly on a screen: stays", {100, 100, 640, 480}, two, Point{2000, 10}, 0, std::nullopt},
        {"on the second screen: stays", {2000, 100, 640, 480}, two, std::nullopt, 0, std::nullopt},
        {"in a dead region (the screen shrank): the pointer's screen", settings, two,
         Point{2000, 500}, 0, layout::Rect{2240, 272, 640, 480}},
        {"29 px on the lit screen: centred on it",
         {1891, 300, 640, 480},
         one,
         Point{10, 10},
         0,
         layout::Rect{640, 300, 640, 480}},
        {"across two screens: onto the pointer's",
         {1700, 100, 640, 480},
         two,
         Point{100, 100},
         1,
         layout::Rect{640, 300, 640, 480}},
        {"the pointer on no screen: the primary", settings, two, Point{5000, 5000}, 1,
         layout::Rect{2240, 272, 640, 480}},
        {"no pointer, no primary: the first", settings, two, std::nullopt, std::nullopt,
         layout::Rect{640, 300, 640, 480}},
        {"larger than the screen: its top-left corner on it",
         {-50, -50, 2000, 1200},
         one,
         std::nullopt,
         0,
         layout::Rect{0, 0, 2000, 1200}},
        {"no screen at all: stays", settings, {}, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(onLitScreen(c.frame, c.screens, c.pointer, c.primary), c.placed);
    }
}

} // namespace
} // namespace orvane::window_placement
