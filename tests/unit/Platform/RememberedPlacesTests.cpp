/*
 * Checks how remembered output places are kept in one JSON object keyed by UUID and how they are
 * found again. The places differ only in x, so the x that comes back also tells which entry it
 * came from. Each call of withPlace gives a new object that goes into the next call, which builds
 * up several entries. One test then reads them through findPlace, the other through
 * RememberedOutput::fromJson and switchedOffConnectors.
 */
#include "Platform/X11/RememberedPlaces.hpp"

#include <gtest/gtest.h>

namespace orvane::randr {
namespace {

RememberedOutput placeAt(std::int32_t x) {
    RememberedOutput place;
    place.width = 1024;
    place.height = 768;
    place.refreshMilliHz = 59920;
    place.x = x;
    place.y = 1080;
    return place;
}

TEST(RememberedPlaces, AnOutputFindsItsPlaceUnderItsUuidElseUnderTheOneItHadOnItsConnector) {
    // "A1" was stored on DP-1 while a cloned twin made its UUID connector-bound; "B" is the
    // place of another monitor on DP-2; "OLD" is from before places named their connector.
    nlohmann::json states = nlohmann::json::object();
    states = withPlace(states, "A1", placeAt(1), "DP-1");
    states = withPlace(states, "B", placeAt(2), "DP-2");
    states["OLD"] = placeAt(3).toJson();
    // Here A1 and A2 both name DP-1, so the connector alone cannot decide between them. The result
    // goes into an object of its own because the other cases need a single candidate on DP-1.
    nlohmann::json twoOnDp1 = withPlace(states, "A2", placeAt(4), "DP-1");
    nlohmann::json brokenOwn = states;
    // The width is text, so this entry cannot be read as a place although it names DP-1. A lookup
    // for "A" has to pass over it and must not count it as a second candidate beside "A1".
    brokenOwn["A"] = {{"width", "wide"}, {"connector", "DP-1"}};

    const struct {
        const char* what;
        const nlohmann::json& states;
        const char* uuid;
        const char* connector;
        // An entry under one of these UUIDs is not handed to another output through the connector.
        std::set<std::string> reported; // besides `uuid`
        std::optional<StoredPlace> expected;
    } cases[] = {
        {"its own UUID first", states, "B", "DP-1", {}, StoredPlace{"B", placeAt(2)}},
        {"its own UUID, connector changed",
         states,
         "A1",
         "HDMI-1",
         {},
         StoredPlace{"A1", placeAt(1)}},
        {"UUID changed, same connector", states, "A", "DP-1", {"B"}, StoredPlace{"A1", placeAt(1)}},
        {"a malformed own entry does not hide it",
         brokenOwn,
         "A",
         "DP-1",
         {},
         StoredPlace{"A1", placeAt(1)}},
        {"that UUID belongs to an attached output", states, "A", "DP-1", {"A1"}, std::nullopt},
        {"two candidates on the connector", twoOnDp1, "A", "DP-1", {}, std::nullopt},
        {"the candidate reported, the other one not",
         twoOnDp1,
         "A",
         "DP-1",
         {"A1"},
         StoredPlace{"A2", placeAt(4)}},
        {"nothing on this connector", states, "C", "DP-3", {}, std::nullopt},
        {"an entry without a connector is found only by UUID",
         states,
         "C",
         "DP-9",
         {},
         std::nullopt},
        {"the old entry by its UUID", states, "OLD", "DP-9", {}, StoredPlace{"OLD", placeAt(3)}},
        {"no object", nlohmann::json::array(), "A1", "DP-1", {}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::set<std::string> reported = c.reported;
        // The output looked up is attached too, so its own UUID is in the set. "B" is still found
        // in the first case: the set bars only what is found through the connector.
        reported.insert(c.uuid);
        EXPECT_EQ(findPlace(c.states, c.uuid, c.connector, reported), c.expected);
    }
}

TEST(RememberedPlaces, StoringAPlaceKeepsTheOthersAndNamesItsConnector) {
    // A null JSON value serves as the empty start, just as an empty object does.
    nlohmann::json states = withPlace(nlohmann::json(), "A", placeAt(1), "DP-1");
    states = withPlace(states, "B", placeAt(2), "DP-2");
    states["OLD"] = placeAt(3).toJson();
    // This names a connector but holds no place, so DP-7 must not turn up below. "OLD" is the
    // reverse, a place without a connector, and adds nothing either.
    states["JUNK"] = {{"connector", "DP-7"}};
    // Storing "A" again replaces its connector with its place: DP-1 leaves the set and DP-3 enters
    // it.
    states = withPlace(states, "A", placeAt(5), "DP-3");
    EXPECT_EQ(RememberedOutput::fromJson(states["A"]), placeAt(5));
    EXPECT_EQ(RememberedOutput::fromJson(states["B"]), placeAt(2));
    EXPECT_EQ(switchedOffConnectors(states), (std::set<std::string>{"DP-2", "DP-3"}));
    EXPECT_TRUE(switchedOffConnectors(nlohmann::json("text")).empty());
}

} // namespace
} // namespace orvane::randr
