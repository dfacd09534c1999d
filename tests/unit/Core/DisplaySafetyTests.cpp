/*
 * Checks which sentence, if one, blocks the disconnection of a display, given a list with each
 * display's number and whether it is active and mirrored. A table of lists covers the rules and
 * their order; a second test changes one list step by step and watches the reason move. An empty
 * optional means that nothing blocks the disconnection.
 */
#include "OrvaneCore/DisplaySafety.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace orvane {
namespace {

const std::string gone = "This display is no longer attached.";
const std::string dark = "This display is already disconnected.";
const std::string mirroring =
    "Turn off display mirroring in Display Settings before disconnecting a display.";
const std::string last = "Your last active display must stay connected.";

// Reasons are tested in a fixed order: not listed, already dark, a mirrored display anywhere in
// the list, last active display. The first that holds is returned, so a mirrored display that is
// also the last gives the mirroring sentence.
TEST(DisplaySafety, DisconnectBlockReason) {
    struct Case {
        const char* what;
        std::uint32_t target;
        std::vector<DisplayState> displays;
        std::optional<std::string> expected;
    };
    // When a number is listed twice, its first entry decides whether the target is dark. Active
    // entries are counted, not distinct numbers: two entries for display 1 make two, so it may go.
    const std::vector<Case> cases = {
        {"empty list", 1, {}, gone},
        {"target not listed", 9, {{1, true, false}, {2, true, false}}, gone},
        {"two active, none mirrored", 2, {{1, true, false}, {2, true, false}}, std::nullopt},
        {"three active", 1, {{1, true, false}, {2, true, false}, {3, true, false}}, std::nullopt},
        {"target already dark", 2, {{1, true, false}, {2, false, false}}, dark},
        {"target dark and mirrored: dark comes first",
         2,
         {{1, true, false}, {2, false, true}},
         dark},
        {"a dark third display is mirrored",
         1,
         {{1, true, false}, {2, true, false}, {3, false, true}},
         mirroring},
        {"the target itself is mirrored", 1, {{1, true, true}, {2, true, false}}, mirroring},
        {"mirrored and the last one: mirroring comes first", 1, {{1, true, true}}, mirroring},
        {"only the target is active",
         1,
         {{1, true, false}, {2, false, false}, {3, false, false}},
         last},
        {"a single display", 1, {{1, true, false}}, last},
        {"target listed twice, first listing dark",
         1,
         {{1, false, false}, {1, true, false}, {2, true, false}},
         dark},
        {"target listed twice, first listing active",
         1,
         {{1, true, false}, {1, false, false}, {2, true, false}},
         std::nullopt},
        {"duplicate active listings count as two",
         1,
         {{1, true, false}, {1, true, false}},
         std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DisplaySafety::disconnectBlockReason(c.target, c.displays), c.expected) << c.what;
    }
}

TEST(DisplaySafety, StaysRefusedUntilTheLastRepair) {
    // A mirrored pair with one dark extra: refused for mirroring, then for being the last
    // active display, and allowed only once a second display is lit.
    std::vector<DisplayState> displays = {{1, true, true}, {2, false, true}, {3, false, false}};
    EXPECT_EQ(DisplaySafety::disconnectBlockReason(1, displays), mirroring);
    displays[0].mirrored = false;
    // Display 2 is dark but still mirrored, and that is enough to block display 1.
    EXPECT_EQ(DisplaySafety::disconnectBlockReason(1, displays), mirroring);
    displays[1].mirrored = false;
    EXPECT_EQ(DisplaySafety::disconnectBlockReason(1, displays), last);
    displays[2].active = true;
    EXPECT_EQ(DisplaySafety::disconnectBlockReason(1, displays), std::nullopt);
}

} // namespace
} // namespace orvane
