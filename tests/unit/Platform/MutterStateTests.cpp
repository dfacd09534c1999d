/*
 * Checks how a compositor's monitor state becomes the list of monitors that the program shows.
 * Recorded or hand-built states go through list(), with or without a function that looks up a
 * connector's EDIDs, and the results are compared by geometry, name, number and UUID. With nullptr
 * for that function, identity rests on the strings in the state alone. Several tests compare two
 * lists instead of pinning values, because what matters is that a UUID stays the same when other
 * monitors, the session type or the connector change.
 */
#include "Platform/Gnome/MutterState.hpp"

#include "Platform/Display/ConnectorNumbers.hpp"
#include "Platform/X11/RandrModel.hpp"
#include "support/EdidFixtures.hpp"
#include "support/MutterFixtures.hpp"

#include <gtest/gtest.h>

#include <set>

namespace orvane::mutter {
namespace {

namespace fx = test::edid;
using test::recordedMutterState;

// Finds a monitor by connector, so that tests need not rely on list order. The reference points
// into the vector passed in: with a temporary, as in entry(list(...), "DP-1").name, it may be used
// only within that expression. A missing connector throws, which fails the test instead of reading
// past the end.
const Listed& entry(const std::vector<Listed>& listed, const std::string& connector) {
    for (const Listed& monitor : listed) {
        if (monitor.connector == connector) {
            return monitor;
        }
    }
    throw std::runtime_error("not listed: " + connector);
}

// What one listed monitor must report. Width and height are as seen after rotation, and both are 0
// for a monitor that is switched off.
struct Expected {
    std::string connector;
    bool active;
    bool mirrored;
    bool builtin;
    std::int64_t wide;
    std::int64_t high;
};

struct Case {
    std::string fixture;
    std::vector<Expected> monitors;
};

TEST(MutterState, ListsEveryMonitorOfRecordedReplies) {
    const std::vector<Case> cases{
        {"one-monitor", {{"Meta-0", true, false, false, 1920, 1080}}},
        {"three-side-by-side",
         {{"Meta-0", true, false, false, 1920, 1080},
          {"Meta-1", true, false, false, 1280, 1024},
          {"Meta-2", true, false, false, 1680, 1050}}},
        {"one-switched-off",
         {{"Meta-0", true, false, false, 1920, 1080},
          {"Meta-1", true, false, false, 1280, 1024},
          {"Meta-2", false, false, false, 0, 0}}},
        {"mirrored-pair",
         {{"Meta-0", true, true, false, 1280, 1024},
          {"Meta-1", true, true, false, 1280, 1024},
          {"Meta-2", true, false, false, 1024, 768}}},
        // The pixel size is the mode's: scale changes the desktop's size, not the monitor's.
        {"scale-2", {{"Meta-0", true, false, false, 1920, 1080}}},
        // Rotated by 90°: the monitor shows 1024 pixels across.
        {"rotated", {{"Meta-1", true, false, false, 1024, 1280}}},
        {"no-serial",
         {{"eDP-1", true, false, true, 2256, 1504}, {"DP-1", true, false, false, 2560, 1440}}},
        {"two-identical",
         {{"DP-1", true, false, false, 2560, 1440},
          {"DP-2", true, false, false, 2560, 1440},
          {"HDMI-1", false, false, false, 0, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        const State state = recordedMutterState(c.fixture);
        const auto listed = list(state, nullptr);
        // Compares with the state, not with the table above: a monitor that a case leaves out is
        // still counted here, but its fields are not checked.
        EXPECT_EQ(listed.size(), state.monitors.size());
        for (const Expected& expected : c.monitors) {
            SCOPED_TRACE(expected.connector);
            const Listed& monitor = entry(listed, expected.connector);
            EXPECT_EQ(monitor.active, expected.active);
            EXPECT_EQ(monitor.mirrored, expected.mirrored);
            EXPECT_EQ(monitor.builtin, expected.builtin);
            EXPECT_EQ(monitor.pixelsWide, expected.wide);
            EXPECT_EQ(monitor.pixelsHigh, expected.high);
        }
        // Sets drop duplicates, so two monitors sharing a number or UUID would leave the set
        // smaller than the list.
        std::set<DisplayNumber> numbers;
        std::set<std::string> uuids;
        for (const Listed& monitor : listed) {
            numbers.insert(monitor.number);
            uuids.insert(monitor.uuid);
            // 32 hexadecimal digits and four hyphens.
            EXPECT_EQ(monitor.uuid.size(), 36u);
        }
        EXPECT_EQ(numbers.size(), listed.size()) << "one number per monitor";
        EXPECT_EQ(uuids.size(), listed.size()) << "one UUID per monitor";
    }
}

TEST(MutterState, NumbersAndUuidsDependOnTheMonitorAloneNotOnTheOthers) {
    const auto alone = list(recordedMutterState("one-monitor"), nullptr);
    const auto three = list(recordedMutterState("three-side-by-side"), nullptr);
    const auto dark = list(recordedMutterState("one-switched-off"), nullptr);
    EXPECT_EQ(entry(alone, "Meta-0").number, entry(three, "Meta-0").number);
    EXPECT_EQ(entry(alone, "Meta-0").uuid, entry(three, "Meta-0").uuid);
    // Meta-2 is lit at 1680x1050 in one recording and switched off in the other, so neither its
    // mode nor its place may enter its identity.
    EXPECT_EQ(entry(three, "Meta-2").uuid, entry(dark, "Meta-2").uuid) << "lit or dark";
    EXPECT_EQ(entry(three, "Meta-2").number, entry(dark, "Meta-2").number);
    // The number follows from the connector name even with two other monitors listed beside it.
    EXPECT_EQ(entry(three, "Meta-1").number, connector_numbers::numberFor("Meta-1", {}));
}

// A monitor is called what GNOME's Settings call it, the compositor's display-name; without one,
// by the EDID's product name, else by its connector.
TEST(MutterState, NamesByTheCompositorsNameElseProductNameElseConnector) {
    const auto listed = list(recordedMutterState("two-identical"), nullptr);
    EXPECT_EQ(entry(listed, "DP-1").name, "LG Electronics 27\"");
    EXPECT_EQ(entry(listed, "HDMI-1").name, "Unknown Display") << "no EDID";
    EXPECT_EQ(entry(list(recordedMutterState("scale-2"), nullptr), "Meta-0").name, "MetaVendor");

    // Clearing the compositor's names in a copy of the state forces the fallback: DP-1 has a
    // product name to use, while HDMI-1 has only its connector.
    auto state = recordedMutterState("two-identical");
    for (auto& monitor : state.monitors) {
        monitor.displayName.clear();
    }
    const auto unnamed = list(state, nullptr);
    EXPECT_EQ(entry(unnamed, "DP-1").name, "LG ULTRAFINE");
    EXPECT_EQ(entry(unnamed, "HDMI-1").name, "HDMI-1") << "no EDID";
    auto laptop = recordedMutterState("no-serial");
    for (auto& monitor : laptop.monitors) {
        monitor.displayName.clear();
    }
    EXPECT_EQ(entry(list(laptop, nullptr), "eDP-1").name, "eDP-1") << "a product code is no name";
    EXPECT_EQ(entry(list(laptop, nullptr), "DP-1").name, "DELL U2720Q");
}

// The UUID of a monitor on GNOME is the one it has on X11, so that its presets and its
// recovery-record entry follow it from one session type to the other.
TEST(MutterState, GivesTheUuidX11GivesForTheSameEdid) {
    struct Monitor {
        std::string connector;
        std::string_view edid;
        // What the compositor reports of that EDID.
        std::string vendor, product, serial;
    };
    const std::vector<Monitor> monitors{
        {"DP-1", fx::acmeView24, "ACM", "Acme View 24", "AV24-000117"},
        {"eDP-1", fx::zenPanel, "ZEN", "Zen Panel", "0x00000000"},
        {"HDMI-1", fx::orvNoName, "ORV", "0x0001", "0x00c0ffee"},
        {"DP-2", fx::acmeView24Twin, "ACM", "Acme View 24", "AV24-000118"},
    };
    randr::Snapshot snapshot;
    State state;
    // IDs count up from 1 in table order, so the monitor at index i is output i + 1 in the
    // comparisons below.
    randr::Xid id = 1;
    for (const Monitor& m : monitors) {
        randr::Output output;
        output.id = id++;
        output.name = m.connector;
        output.connected = true;
        output.edid = fx::bytes(m.edid);
        snapshot.outputs.push_back(output);
        // The display name stays empty, so that the name has to come from the EDID, as it does on
        // X11.
        state.monitors.push_back({m.connector, m.vendor, m.product, m.serial, {}, false, {}});
    }
    const auto x11 = randr::identify(snapshot);
    // Stands in for reading EDIDs from the kernel. It returns a list, as a connector may yield
    // several EDIDs or none.
    const auto fromKernel =
        list(state, [&](const std::string& connector) -> std::vector<std::vector<std::uint8_t>> {
            for (const Monitor& m : monitors) {
                if (m.connector == connector) {
                    return {fx::bytes(m.edid)};
                }
            }
            return {};
        });
    const auto fromStrings = list(state, nullptr);
    // Indexing by i relies on list() keeping the order of state.monitors.
    for (std::size_t i = 0; i < monitors.size(); ++i) {
        SCOPED_TRACE(monitors[i].connector);
        EXPECT_EQ(fromKernel[i].uuid, x11.at(static_cast<randr::Xid>(i + 1)).uuid);
        EXPECT_EQ(fromKernel[i].name, x11.at(static_cast<randr::Xid>(i + 1)).name);
    }
    // Without the kernel's EDID, the strings carry every fact of a monitor without a name or
    // serial text; of the others they lose the product code or binary serial.
    EXPECT_EQ(fromStrings[2].uuid, x11.at(3).uuid);
    // Both are the same model; the serials ending in 117 and 118 are enough to tell them apart
    // without the EDID.
    EXPECT_NE(fromStrings[0].uuid, fromStrings[3].uuid);
}

TEST(MutterState, AnEdidOfAnotherMakerThanReportedIsNotTaken) {
    State state;
    state.monitors.push_back({"DP-1", "ORV", "0x0001", "0x00c0ffee", {}, false, {}});
    const auto reported = list(state, nullptr);
    // Answers for whatever connector is asked with an EDID of maker ACM, while the state reports
    // ORV.
    const auto otherCard = list(state, [](const std::string&) {
        return std::vector<std::vector<std::uint8_t>>{fx::bytes(fx::acmeView24)};
    });
    // Equal UUIDs show that the mismatched EDID was dropped and the reported strings were used,
    // just as with no lookup.
    EXPECT_EQ(otherCard[0].uuid, reported[0].uuid);
}

TEST(MutterState, TwinsWithClonedEdidsAreToldApartByConnector) {
    const auto listed = list(recordedMutterState("two-identical"), nullptr);
    EXPECT_NE(entry(listed, "DP-1").uuid, entry(listed, "DP-2").uuid);
    State alone = recordedMutterState("two-identical");
    // Goes by position: the twins must be the first two monitors of the recording, so that index 0
    // is the one left. The dark HDMI-1 stays, so "alone" means without its twin.
    alone.monitors.erase(alone.monitors.begin() + 1);
    // Drops the erased twin's logical monitor too, which counts on it being the last.
    alone.logicalMonitors.pop_back();
    // Alone it is known by its EDID: the UUID it has on any connector.
    const auto single = list(alone, nullptr);
    State moved = alone;
    // Only the connector changes. While the twin was present, the connector made the UUIDs differ;
    // now it must have no effect.
    moved.monitors[0].connector = "DP-3";
    EXPECT_EQ(single[0].uuid, list(moved, nullptr)[0].uuid);
}

} // namespace
} // namespace orvane::mutter
