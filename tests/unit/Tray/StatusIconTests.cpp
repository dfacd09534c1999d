/*
 * Pins down the picture and tool tip of the tray item. The first two tests call the look and icon
 * functions directly, one of them on hand-made display lists; the last drives the running shell
 * through a ShellRig and reads what reached its status item. A display counts when it is both dark
 * and in the owned set, so the cases vary those two conditions against each other.
 */
#include "Orvane/Tray/StatusIconLook.hpp"
#include "support/ShellRig.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>
#include <vector>

// The tray icon and its tool tip show while displays that Orvane switched off are dark.

namespace orvane {
namespace {

using namespace std::chrono_literals;

Display display(const std::string& uuid, bool active) {
    // Each display gets the id 1 and its uuid doubles as its name, so a case ties a display to the
    // owned set by that one string.
    return Display{.id = 1, .uuid = uuid, .name = uuid, .active = active};
}

TEST(StatusIconLook, CountsOnlyTheDarkDisplaysOrvaneSwitchedOff) {
    struct Case {
        const char* what;
        std::vector<Display> displays;
        std::set<std::string> owned;
        int switchedOff;
        const char* toolTip;
    };
    const std::vector<Case> cases = {
        {"none dark",
         {display("A", true), display("B", true)},
         {},
         0,
         "Orvane — manage your displays"},
        {"one of ours dark",
         {display("A", false), display("B", true)},
         {"A"},
         1,
         "Orvane — 1 display switched off"},
        {"two of ours dark",
         {display("A", false), display("B", false), display("C", true)},
         {"A", "B"},
         2,
         "Orvane — 2 displays switched off"},
        {"recorded but lit again", {display("A", true)}, {"A"}, 0, "Orvane — manage your displays"},
        {"recorded but gone", {display("B", true)}, {"A"}, 0, "Orvane — manage your displays"},
        {"dark by someone else",
         {display("A", false), display("B", true)},
         {},
         0,
         "Orvane — manage your displays"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const StatusIconLook look = statusIconLook(c.displays, c.owned);
        EXPECT_EQ(look.switchedOff, c.switchedOff);
        EXPECT_EQ(look.toolTip, c.toolTip);
        const MenuBarIcon::Image expected = MenuBarIcon::make(c.switchedOff > 0);
        EXPECT_EQ(look.image.themeName, expected.themeName);
        // Compares addresses, not contents: it holds only if both calls hand out the same shape
        // data for one variant.
        EXPECT_EQ(look.image.shapes.data(), expected.shapes.data());
    }
}

TEST(StatusIconLook, TheSwitchedOffVariantIsItsOwnPictureWithItsOwnName) {
    const auto on = MenuBarIcon::make(false);
    const auto off = MenuBarIcon::make(true);
    EXPECT_EQ(on.themeName, "io.orvane.Orvane-symbolic");
    EXPECT_EQ(off.themeName, "io.orvane.Orvane-display-off-symbolic");
    ASSERT_EQ(on.shapes.size(), off.shapes.size());
    // The knob sits at the other end of the switch's track.
    const auto& track = on.shapes[3];
    // The last shape is the knob, the fourth is the track. When on, the knob's left edge lies
    // right of the track's middle; when off, its right edge lies left of it, so the knob clears
    // the middle both times.
    EXPECT_GT(on.shapes.back().x, track.x + track.width / 2);
    EXPECT_LT(off.shapes.back().x + off.shapes.back().width, track.x + track.width / 2);
}

// The tray item follows the record as the application runs: a display switched off from the
// menu shows at once, one lit again behind Orvane's back by the next poll tick.
TEST(StatusIconLook, TheTrayItemFollowsTheDisplaysSwitchedOff) {
    test::ShellRig t;
    t.launch();
    // Stops here if no icon was set, because the lines below dereference it.
    ASSERT_TRUE(t.statusItem.icon);
    EXPECT_EQ(t.statusItem.icon->themeName, "io.orvane.Orvane-symbolic");
    EXPECT_EQ(t.statusItem.toolTip, "Orvane — manage your displays");

    t.disconnect(t.left);
    t.disconnect(t.right);
    t.delegate->menuWillOpen();
    EXPECT_EQ(t.statusItem.icon->themeName, "io.orvane.Orvane-display-off-symbolic");
    EXPECT_EQ(t.statusItem.toolTip, "Orvane — 2 displays switched off");

    t.server.display(t.rightID).active = true;
    // The display was lit on the server itself, so a poll has to find it. The extra 50 ms carry
    // over: the next run of 3 s ends 6.05 s after this one began.
    t.run(3s + 50ms);
    EXPECT_EQ(t.statusItem.toolTip, "Orvane — 1 display switched off");

    t.server.display(t.leftID).active = true;
    t.run(3s);
    EXPECT_EQ(t.statusItem.icon->themeName, "io.orvane.Orvane-symbolic");
    EXPECT_EQ(t.statusItem.toolTip, "Orvane — manage your displays");
}

} // namespace
} // namespace orvane
