/*
 * Checks the numbers shown on lit monitors for two seconds so that they can be told apart. marks()
 * turns a display list into one mark per lit display, and identify() puts the marks on screen and
 * schedules their removal on the clock. Time moves only when a test advances the virtual clock, so
 * an expiry can be checked to the millisecond.
 */
#include "Orvane/Displays/DisplayIdentifier.hpp"

#include "support/VirtualClock.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvane::test {
namespace {

using namespace std::chrono_literals;

// Records what is on screen: the numbers shown now, and when that last changed.
class ScreenOverlays : public IdentifyOverlays {
public:
    explicit ScreenOverlays(VirtualClock& clock) : clock_(clock) {}
    void show(const std::vector<IdentifyMark>& marks) override {
        shown = marks;
        changedAt = clock_.elapsed();
    }
    void hide() override {
        shown.clear();
        changedAt = clock_.elapsed();
    }
    std::vector<IdentifyMark> shown;
    Clock::Duration changedAt{};

private:
    // Held by reference, so the clock must outlive the overlays.
    VirtualClock& clock_;
};

// A dark display gets no size and no origin; x is ignored for it.
Display display(DisplayNumber id, bool active, std::string connector, std::int64_t x) {
    Display result{.id = id,
                   .uuid = "UUID-" + std::to_string(id),
                   .name = "Twin",
                   .active = active,
                   .width = active ? 1920 : 0,
                   .height = active ? 1080 : 0};
    result.connector = std::move(connector);
    if (active) {
        result.origin = DesktopPoint{x, 0};
    }
    return result;
}

TEST(DisplayIdentifierTest, NumbersTheLitMonitorsByTheirPlaceInTheList) {
    // The dark second display keeps its number; only the lit ones get a window.
    EXPECT_EQ(DisplayIdentifier::marks({display(4, true, "DP-1", 0), display(5, false, "DP-2", 0),
                                        display(6, true, "DP-3", 1920)}),
              (std::vector<IdentifyMark>{{1, "DP-1", {0, 0}, 1920, 1080},
                                         {3, "DP-3", {1920, 0}, 1920, 1080}}));
}

TEST(DisplayIdentifierTest, ShowsTheNumbersForTwoSecondsCountedFromTheLastPress) {
    VirtualClock clock;
    ScreenOverlays overlays(clock);
    DisplayIdentifier identifier(clock, overlays);
    const std::vector<Display> displays{display(1, true, "DP-1", 0),
                                        display(2, true, "DP-2", 1920)};

    identifier.identify(displays);
    EXPECT_EQ(overlays.shown.size(), 2u);
    clock.advance(1500ms);
    EXPECT_EQ(overlays.shown.size(), 2u);
    // Pressed again: two more seconds from now, not from the first press.
    identifier.identify(displays);
    // The second press came at 1500 ms, which moves the end from 2000 to 3500 ms. At 3499 ms the
    // numbers must still be there, so the first press's deadline no longer counts.
    clock.advance(1999ms);
    EXPECT_EQ(overlays.shown.size(), 2u);
    clock.advance(1ms);
    EXPECT_TRUE(overlays.shown.empty());
    EXPECT_EQ(overlays.changedAt, 3500ms);
    EXPECT_EQ(clock.pending(), 0u);
}

TEST(DisplayIdentifierTest, GoingAwayTakesTheNumbersWithIt) {
    VirtualClock clock;
    ScreenOverlays overlays(clock);
    {
        // The inner block destroys the identifier while the clock and overlays still live. Its
        // destructor has to hide the numbers and drop the pending timer, which would otherwise
        // fire for an object that is gone.
        DisplayIdentifier identifier(clock, overlays);
        identifier.identify({display(1, true, "DP-1", 0)});
    }
    EXPECT_TRUE(overlays.shown.empty());
    EXPECT_EQ(clock.pending(), 0u);
}

} // namespace
} // namespace orvane::test
