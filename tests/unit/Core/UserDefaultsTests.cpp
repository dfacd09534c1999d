/*
 * Checks the typed accessors over the defaults store in both directions: reading an absent or
 * wrongly shaped value must give the empty default, and writing must leave a fixed JSON form under
 * a fixed key. Both tests use an in-memory store, so raw JSON can be planted or inspected without
 * going through the accessors. The second test spells its keys out as literals, so a changed key
 * fails here.
 */
#include "OrvaneCore/UserDefaults.hpp"

#include <gtest/gtest.h>

namespace orvane {
namespace {

using nlohmann::json;

TEST(UserDefaults, EachKeyFallsBackWhenAbsentOrOfAnotherForm) {
    MemoryDefaultsStore store;
    EXPECT_TRUE(defaults::displayNames(store).empty());
    EXPECT_TRUE(defaults::disconnectedDisplayUUIDs(store).empty());
    EXPECT_FALSE(defaults::displayIdentities(store));
    EXPECT_FALSE(defaults::hasSeenSettings(store));

    // The array ["A", 2] holds one usable string, yet the UUID set must come back empty: one bad
    // element discards the whole array.
    for (const json& wrong : {json(1), json("text"), json::array(), json(nullptr), json({{"A", 1}}),
                              json({"A", 2}), json(true)}) {
        SCOPED_TRACE(wrong.dump());
        for (const char* key :
             {defaults::key::displayNames, defaults::key::displayIdentities,
              defaults::key::disconnectedDisplayUUIDs, defaults::key::hasSeenSettings}) {
            store.setValue(key, wrong);
        }
        EXPECT_EQ(defaults::displayNames(store).empty(), true);
        EXPECT_EQ(defaults::disconnectedDisplayUUIDs(store).empty(), true);
        // The identities reader checks just that the value is a string, so "text" comes back
        // although it is no identity list.
        EXPECT_EQ(defaults::displayIdentities(store).has_value(), wrong.is_string());
        EXPECT_EQ(defaults::hasSeenSettings(store), wrong == json(true));
    }
}

TEST(UserDefaults, ValuesComeBackInTheirStoredForms) {
    MemoryDefaultsStore store;
    defaults::setDisplayNames(store, {{"B", "Right"}, {"A", "Left"}});
    defaults::setDisconnectedDisplayUUIDs(store, {"B", "A"});
    defaults::setDisplayIdentities(store, "[]");
    defaults::setHasSeenSettings(store, true);

    EXPECT_EQ(store.value("displayNames"), json({{"A", "Left"}, {"B", "Right"}}));
    // The set is written as a sorted array, whatever order it was given in.
    EXPECT_EQ(store.value("disconnectedDisplayUUIDs"), json({"A", "B"}));
    EXPECT_EQ(store.value("displayIdentities"), json("[]"));
    EXPECT_EQ(store.value("hasSeenSettings"), json(true));

    EXPECT_EQ(defaults::displayNames(store),
              (std::map<std::string, std::string>{{"A", "Left"}, {"B", "Right"}}));
    EXPECT_EQ(defaults::disconnectedDisplayUUIDs(store), (std::set<std::string>{"A", "B"}));
    EXPECT_EQ(defaults::displayIdentities(store), "[]");
    EXPECT_TRUE(defaults::hasSeenSettings(store));
}

} // namespace
} // namespace orvane
