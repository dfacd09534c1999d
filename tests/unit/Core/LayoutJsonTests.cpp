/*
 * Checks that a display layout survives the trip through JSON and that one unusable entry refuses
 * the whole list.
 */
#include "OrvaneCore/LayoutJson.hpp"

#include <gtest/gtest.h>

namespace orvane::layout {
namespace {

// A valid entry that the refusal cases change in one place at a time.
nlohmann::json entry() {
    return {{"id", "DP-1"},   {"x", 0},        {"y", 0},         {"width", 1920},
            {"height", 1080}, {"scale", 1.25}, {"transform", 1}, {"primary", true}};
}

TEST(LayoutJson, ALayoutReadsBackAsItWasWritten) {
    // At scale 1.25, 1920 by 1080 becomes 1536 by 864, so the second display starts at x 1536,
    // flush with the first. Its negative y must survive too.
    const Layout layout{{"DP-1", {0, 0, 1536, 864}, 1.25, 0, true},
                        {"HDMI-1", {1536, -20, 1080, 1920}, 1, 3, false}};
    EXPECT_EQ(layoutFromJson(toJson(layout)), layout);
    // An empty list is a valid empty layout, not an unreadable one.
    EXPECT_EQ(layoutFromJson(nlohmann::json::array()), Layout{});
}

// A place the planner could not use (no size, no scale, another shape) makes the whole layout
// unreadable, as if none had been remembered.
TEST(LayoutJson, AnEntryOfAnotherShapeOrWithoutASizeIsRefused) {
    const std::vector<std::pair<const char*, nlohmann::json>> changes{
        {"width", 0},   {"height", 0}, {"width", -1920},  {"scale", 0},    {"scale", -1},
        {"primary", 1}, {"x", "0"},    {"transform", -1}, {"id", nullptr}, {"width", 1920.5}};
    // If the unchanged entry were refused, the refusals below would prove nothing.
    ASSERT_TRUE(layoutFromJson(nlohmann::json::array({entry()})));
    for (const auto& [key, value] : changes) {
        nlohmann::json changed = entry();
        changed[key] = value;
        // The valid entry comes first, which shows that the reader does not keep the good part of
        // a list.
        EXPECT_EQ(layoutFromJson(nlohmann::json::array({entry(), changed})), std::nullopt)
            << changed.dump();
    }
    nlohmann::json missing = entry();
    missing.erase("height");
    EXPECT_EQ(layoutFromJson(nlohmann::json::array({missing})), std::nullopt);
    // A bare entry is refused because the layout has to be an array.
    EXPECT_EQ(layoutFromJson(entry()), std::nullopt);
}

} // namespace
} // namespace orvane::layout
