/*
 * Checks how a preset and a list of screens become an ordered list of connect and disconnect
 * changes, or a refusal with a message. Small builders make the screens and presets, and planOf
 * turns a plan or a PresetError into one comparable value, so a single table covers both results.
 * The second test checks how repeated listings of one screen are folded into one.
 */
#include "OrvaneCore/Errors.hpp"
#include "OrvaneCore/PresetPlanner.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace orvane {
namespace {

const std::string noDisplays = "No attached displays were found.";
const std::string mirroring = "Turn off display mirroring before applying a preset.";
const std::string everyScreen =
    "This preset would disconnect every attached display. Keep at least one display connected.";

// The two flags are whether the screen is connected and whether it is mirrored; mirrored screens
// are spelled out in the tables instead.
PresetScreen on(const std::string& uuid) {
    return {uuid, true, false};
}
PresetScreen off(const std::string& uuid) {
    return {uuid, false, false};
}

// Only the keys matter to the expected plans; the label is filler. A uuid not named here is one
// the preset wants connected.
DisplayPreset disconnecting(const std::vector<std::string>& uuids) {
    DisplayPreset preset;
    preset.name = "Test";
    for (const auto& uuid : uuids) {
        preset.disconnectedDisplays[uuid] = "Display " + uuid;
    }
    return preset;
}

using Outcome = std::variant<std::vector<DisplayChange>, std::string>;

// Only PresetError becomes text. An exception of another type leaves the helper and fails the test
// rather than passing as a refusal.
Outcome planOf(const DisplayPreset& preset, const std::vector<PresetScreen>& screens) {
    try {
        return PresetPlanner::plan(preset, screens);
    } catch (const PresetError& error) {
        return error.message();
    }
}

TEST(PresetPlanner, PlansConnectionsBeforeDisconnections) {
    using Plan = std::vector<DisplayChange>;
    struct Case {
        const char* what;
        std::vector<std::string> preset;
        std::vector<PresetScreen> screens;
        // An empty Plan means success with nothing to change, which differs from a refusal held as
        // a string.
        Outcome expected;
    };
    // In the first-occurrence case the screens come as C, D, A, B and the preset names A and C.
    // The dark D and B are connected first, in listing order, then C and A are disconnected, also
    // in listing order rather than the preset's.
    const std::vector<Case> cases = {
        {"disconnect one of two", {"B"}, {on("A"), on("B")}, Plan{{"B", false}}},
        {"connect first, then disconnect",
         {"A"},
         {on("A"), off("B")},
         Plan{{"B", true}, {"A", false}}},
        {"empty preset connects the dark ones", {}, {on("A"), off("B")}, Plan{{"B", true}}},
        {"empty preset, all lit: nothing to do", {}, {on("A"), on("B")}, Plan{}},
        {"already matching: empty plan", {"B"}, {on("A"), off("B")}, Plan{}},
        {"unattached targets are skipped", {"A", "X"}, {on("A"), on("B")}, Plan{{"A", false}}},
        {"order follows first occurrence",
         {"A", "C"},
         {on("C"), off("D"), on("A"), off("B")},
         Plan{{"D", true}, {"B", true}, {"C", false}, {"A", false}}},
        {"a uuid listed twice is one connected screen",
         {"A"},
         {off("A"), on("B"), on("A")},
         Plan{{"A", false}}},
        {"a duplicate dark listing of a kept screen needs no change",
         {},
         {on("A"), off("A")},
         Plan{}},
        {"uuids are compared exactly", {"a"}, {on("A"), on("B")}, Plan{}},
        {"every screen, one already dark", {"A", "B"}, {on("A"), off("B")}, everyScreen},
        {"every screen plus an unattached one", {"A", "X"}, {on("A")}, everyScreen},
        {"mirrored and connected", {}, {on("A"), {"B", true, true}}, mirroring},
        {"mirrored while dark", {"A"}, {on("A"), on("B"), {"C", false, true}}, mirroring},
        {"mirrored in one of two listings", {}, {on("A"), on("B"), {"A", false, true}}, mirroring},
        {"mirroring is reported before every-screen", {"A"}, {{"A", true, true}}, mirroring},
        {"no screens, empty preset", {}, {}, noDisplays},
        {"no screens", {"A"}, {}, noDisplays},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(planOf(disconnecting(c.preset), c.screens), c.expected) << c.what;
    }
}

TEST(PresetTopology, FoldsListingsOfOneScreenInFirstOccurrenceOrder) {
    // A is listed dark, then connected, then mirrored, and folds to connected and mirrored: a flag
    // set in one listing stays set. It keeps its first position, and lower-case "a" remains a
    // separate screen.
    const std::vector<PresetScreen> screens = {
        {"A", false, false}, {"B", true, false}, {"A", true, false},
        {"C", false, false}, {"A", false, true}, {"a", false, false},
    };
    EXPECT_EQ(
        PresetTopology::canonicalScreens(screens),
        (std::vector<PresetScreen>{
            {"A", true, true}, {"B", true, false}, {"C", false, false}, {"a", false, false}}));
    EXPECT_EQ(PresetTopology::states(screens),
              (DisplaySetup{{"A", true}, {"B", true}, {"C", false}, {"a", false}}));

    EXPECT_TRUE(PresetTopology::canonicalScreens({}).empty());
    EXPECT_TRUE(PresetTopology::states({}).empty());
    // Two dark listings fold to one dark entry, so repetition alone does not make a screen count
    // as connected.
    EXPECT_EQ(PresetTopology::states({off("A"), off("A")}), (DisplaySetup{{"A", false}}));
}

} // namespace
} // namespace orvane
