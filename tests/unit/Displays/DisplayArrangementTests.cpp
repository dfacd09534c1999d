/*
 * Pins down the order in which displays are listed and the names they are shown under.
 * arrangeDisplays changes a vector in place: displays with an origin are sorted by x, then y, dark
 * ones follow in the order given, and a repeated name gets its connector, or else its place in the
 * list, in parentheses. Two tests call it directly on hand-made displays. The last one goes
 * through DisplayManager, to show that the suffix stays out of the cached names.
 */
#include "Orvane/Displays/DisplayArrangement.hpp"

#include "OrvaneCore/DefaultsStore.hpp"
#include "support/FakeDisplayServer.hpp"
#include "support/RecordingPorts.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvane::test {
namespace {

using ::testing::ElementsAreArray;

Display lit(DisplayNumber id, std::string name, std::string connector, std::int64_t x,
            std::int64_t y) {
    Display display{
        .id = id, .uuid = "UUID-" + std::to_string(id), .name = std::move(name), .active = true};
    display.connector = std::move(connector);
    display.origin = DesktopPoint{x, y};
    return display;
}

// Leaves active and origin at their defaults: a dark display has no place on the desktop, so there
// is nothing to sort it by.
Display dark(DisplayNumber id, std::string name, std::string connector) {
    Display display{.id = id, .uuid = "UUID-" + std::to_string(id), .name = std::move(name)};
    display.connector = std::move(connector);
    return display;
}

std::vector<std::string> names(const std::vector<Display>& displays) {
    std::vector<std::string> result;
    for (const auto& display : displays) {
        result.push_back(display.name);
    }
    return result;
}

// `shown` lists the names in their expected order, so one comparison covers both the sorting and
// the suffixes.
struct ArrangementCase {
    const char* what;
    std::vector<Display> given;
    std::vector<std::string> shown;
};

TEST(DisplayArrangementTest, OrdersByPlaceAndTellsRepeatedNamesApart) {
    // In the second row C comes first because its x is 0, although its y is 500; A and B share x
    // 1920, so y 0 goes before y 1080. In the accented names the literal is split after the hex
    // escape, because the c of "cran" is itself a hex digit and would be read as part of the
    // escape.
    const ArrangementCase cases[] = {
        {"three twins given right to left are listed left to right, each with its connector",
         {lit(1, "Virtual", "Virtual-3", 3840, 0), lit(2, "Virtual", "Virtual-2", 1920, 0),
          lit(3, "Virtual", "Virtual-1", 0, 0)},
         {"Virtual (Virtual-1)", "Virtual (Virtual-2)", "Virtual (Virtual-3)"}},
        {"left to right first, then top to bottom",
         {lit(1, "B", "DP-1", 1920, 1080), lit(2, "A", "DP-2", 1920, 0),
          lit(3, "C", "DP-3", 0, 500)},
         {"C", "A", "B"}},
        {"only repeated names change",
         {lit(1, "Laptop", "eDP-1", 0, 0), lit(2, "DELL U2720Q", "DP-1", 1920, 0),
          lit(3, "DELL U2720Q", "DP-2", 4480, 0)},
         {"Laptop", "DELL U2720Q (DP-1)", "DELL U2720Q (DP-2)"}},
        {"a dark twin comes after the lit displays, in the order given, with the same name as "
         "when it was lit",
         {dark(1, "Twin", "HDMI-1"), lit(2, "Twin", "HDMI-2", 0, 0),
          lit(3, "Other", "DP-1", 500, 0)},
         {"Twin (HDMI-2)", "Other", "Twin (HDMI-1)"}},
        {"lit, the same twin is named as while it was dark",
         {lit(1, "Twin", "HDMI-1", 1000, 0), lit(2, "Twin", "HDMI-2", 0, 0),
          lit(3, "Other", "DP-1", 500, 0)},
         {"Twin (HDMI-2)", "Other", "Twin (HDMI-1)"}},
        {"without a connector the number, the place among all displays, tells twins apart",
         {lit(1, "Twin", "", 0, 0), lit(2, "Twin", "", 100, 0)},
         {"Twin (1)", "Twin (2)"}},
        {"one name in composed and decomposed form is a repeat",
         {lit(1,
              "\xC3\xA9"
              "cran",
              "DP-1", 0, 0),
          lit(2,
              "e\xCC\x81"
              "cran",
              "DP-2", 100, 0)},
         {"\xC3\xA9"
          "cran (DP-1)",
          "e\xCC\x81"
          "cran (DP-2)"}},
        {"names that differ only in case are not repeats",
         {lit(1, "dell", "DP-1", 0, 0), lit(2, "DELL", "DP-2", 100, 0)},
         {"dell", "DELL"}},
    };
    for (const auto& c : cases) {
        // Arranging works in place and the table is const, so each row is copied first.
        auto displays = c.given;
        arrangeDisplays(displays);
        EXPECT_THAT(names(displays), ElementsAreArray(c.shown)) << c.what;
    }
}

TEST(DisplayArrangementTest, DisplaysWithoutPositionKeepThePresentationOrder) {
    // A server that tells no position: the manager's order (built-in first, then by name)
    // stands, and twins are still told apart by number.
    std::vector<Display> displays{
        {1, "U1", "Built-in", true, true}, {7, "U7", "Same", true}, {3, "U3", "Same", true}};
    // The suffix is the place in the whole list, not the display number and not a count among the
    // twins: numbers 7 and 3 stand second and third.
    arrangeDisplays(displays);
    EXPECT_THAT(names(displays), ElementsAreArray({"Built-in", "Same (2)", "Same (3)"}));
    // What they share stays known, for those who ask for a display by that name.
    EXPECT_EQ(displays[0].sharedName, "");
    EXPECT_EQ(displays[1].sharedName, "Same");
    EXPECT_EQ(displays[2].sharedName, "Same");
}

TEST(DisplayArrangementTest, ManagerListsTwinsApartAndKeepsTheirPlainNamesInItsCache) {
    FakeDisplayServer server;
    MemoryDefaultsStore store;
    RecordingErrorLog log;
    server.add({.id = 10,
                .uuid = "AAAAAAAA-0000-4000-8000-000000000001",
                .screenName = "DELL U2720Q",
                .connector = "DP-2",
                .origin = {1920, 0}});
    server.add({.id = 20,
                .uuid = "BBBBBBBB-0000-4000-8000-000000000002",
                .screenName = "DELL U2720Q",
                .connector = "DP-1",
                .origin = {0, 0}});
    DisplayManager manager(server, store, log);

    EXPECT_THAT(names(manager.displays()),
                ElementsAreArray({"DELL U2720Q (DP-1)", "DELL U2720Q (DP-2)"}));
    // Dark, the display is named from the cache: the plain name, told apart once more, never
    // a name that grows on every listing.
    manager.setEnabled(false, "AAAAAAAA-0000-4000-8000-000000000001");
    // The list reads the same as before: DP-2 was last by its x of 1920, and is last now because
    // dark displays follow the lit ones.
    EXPECT_THAT(names(manager.displays()),
                ElementsAreArray({"DELL U2720Q (DP-1)", "DELL U2720Q (DP-2)"}));
    EXPECT_EQ(manager.names().at("AAAAAAAA-0000-4000-8000-000000000001"), "DELL U2720Q");
}

} // namespace
} // namespace orvane::test
