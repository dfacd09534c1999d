#include "Platform/Display/Edid.hpp"
#include "Platform/Display/MonitorIdentity.hpp"
#include "Platform/Kwin/KwinOutputs.hpp"

#include "support/EdidFixtures.hpp"
#include "support/KwinTrace.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

namespace orvane::kwin {
namespace {

using test::replay;

std::vector<Listed> listed(const std::string& fixture, const std::string& until = "") {
    Outputs outputs;
    replay(outputs, fixture, until);
    return list(outputs, {});
}

const Listed& on(const std::vector<Listed>& all, const std::string& connector) {
    const auto found = std::find_if(all.begin(), all.end(),
                                    [&](const Listed& l) { return l.connector == connector; });
    if (found == all.end()) {
        throw std::runtime_error(connector + " is not listed");
    }
    return *found;
}

std::vector<std::pair<std::string, std::uint32_t>> priorities(const std::vector<Listed>& all) {
    std::vector<std::pair<std::string, std::uint32_t>> result;
    for (const Listed& output : all) {
        result.emplace_back(output.connector, output.priority);
    }
    return result;
}

// The priorities a request sets, by connector.
std::vector<std::pair<std::string, std::uint32_t>> priorities(const std::vector<Listed>& all,
                                                              const Request& request) {
    std::vector<std::pair<std::string, std::uint32_t>> result;
    for (const auto& [device, priority] : request.priorities) {
        const auto found = std::find_if(all.begin(), all.end(),
                                        [&](const Listed& l) { return l.device == device; });
        result.emplace_back(found == all.end() ? "?" : found->connector, priority);
    }
    return result;
}

constexpr const char* cycle = "cycle-three-virtual.trace";
// In the recorded cycle: the listing, then configuration 3 disables Virtual-0, 9 enables it.
constexpr const char* listingDone = "kde_output_order_v1@8.done()";
constexpr const char* disabled = "kde_output_configuration_v2@3.applied()";

// KWin's virtual outputs send an empty EDID and are alike: each is told apart by its connector,
// and its UUID is the one the connector alone gives, whatever else is listed.
TEST(KwinOutputs, VirtualOutputsWithoutEdidAreListedByConnector) {
    const auto all = listed(cycle, listingDone);
    ASSERT_EQ(all.size(), 3u);
    std::set<std::string> uuids;
    std::set<DisplayNumber> numbers;
    for (int i = 0; i < 3; ++i) {
        const std::string connector = "Virtual-" + std::to_string(i);
        const Listed& output = on(all, connector);
        EXPECT_EQ(output.name, connector);
        EXPECT_TRUE(output.active);
        EXPECT_FALSE(output.builtin);
        EXPECT_FALSE(output.mirrored);
        EXPECT_EQ(output.pixelsWide, 1920);
        EXPECT_EQ(output.pixelsHigh, 1080);
        EXPECT_EQ(output.origin, (DesktopPoint{1920 * i, 0}));
        EXPECT_EQ(output.priority, static_cast<std::uint32_t>(i + 1));
        EXPECT_EQ(output.uuid, monitor_identity::uuids({{connector, std::nullopt}}).front());
        uuids.insert(output.uuid);
        numbers.insert(output.number);
    }
    EXPECT_EQ(uuids.size(), 3u);
    EXPECT_EQ(numbers.size(), 3u);
    EXPECT_FALSE(numbers.contains(0));
}

// A monitor's EDID gives the same UUID as on the other servers; two identical monitors without
// a real serial are told apart by their connectors, and each keeps its UUID when the other one
// is unplugged.
TEST(KwinOutputs, MonitorsWithEdidTakeTheSharedIdentity) {
    const auto lines = test::traceLines("three-monitors-with-edid.trace");
    Outputs outputs;
    test::replayLines(outputs, lines);
    const auto all = list(outputs, {});
    ASSERT_EQ(all.size(), 3u);
    const auto acme = Edid::parse(test::edid::bytes(test::edid::acmeView24));
    ASSERT_TRUE(acme);
    EXPECT_EQ(on(all, "DP-1").uuid, monitor_identity::uuids({{"Another-9", acme}}).front())
        << "a monitor with a serial is known by its EDID alone";
    EXPECT_EQ(on(all, "DP-1").name, "Acme View 24");
    EXPECT_EQ(on(all, "DP-2").name, "DP-2");
    EXPECT_NE(on(all, "DP-2").uuid, on(all, "DP-3").uuid);

    // DP-2's global (45) goes away.
    auto unplugged = lines;
    unplugged.push_back("wl_registry@2.global_remove(45)");
    Outputs fewer;
    test::replayLines(fewer, unplugged);
    const auto rest = list(fewer, {});
    ASSERT_EQ(rest.size(), 2u);
    EXPECT_EQ(on(rest, "DP-3").uuid, on(all, "DP-3").uuid);
    EXPECT_EQ(on(rest, "DP-3").number, on(all, "DP-3").number);
    EXPECT_EQ(on(rest, "DP-1").uuid, on(all, "DP-1").uuid);
}

// Without an EDID from KWin the kernel's block for the connector counts, when its maker is the
// one KWin names; an EDID that does not decode counts as none.
TEST(KwinOutputs, TheKernelsEdidStandsInForAMissingOne) {
    const auto acme = test::edid::bytes(test::edid::acmeView24);
    const auto kernel = [&](const std::string& connector) {
        return connector == "Virtual-1" ? std::vector<std::vector<std::uint8_t>>{acme}
                                        : std::vector<std::vector<std::uint8_t>>{};
    };
    Outputs outputs;
    replay(outputs, cycle, listingDone);
    auto all = list(outputs, kernel);
    EXPECT_EQ(on(all, "Virtual-1").name, "Acme View 24");
    EXPECT_EQ(on(all, "Virtual-1").uuid,
              monitor_identity::uuids({{"Virtual-1", Edid::parse(acme)}}).front());

    // A maker KWin reports that the kernel's block does not have: not this monitor's block.
    outputs.eisaId(on(all, "Virtual-1").device, "ZEN");
    all = list(outputs, kernel);
    EXPECT_EQ(on(all, "Virtual-1").name, "Virtual-1");

    outputs.edid(on(all, "Virtual-2").device, "not*base64");
    EXPECT_EQ(on(list(outputs, {}), "Virtual-2").uuid,
              monitor_identity::uuids({{"Virtual-2", std::nullopt}}).front());
}

// KWin disables an output (enabled 0, done, a new order without it, its wl_output removed, then
// applied) and enables it again; the device reads back as asked each time.
TEST(KwinOutputs, ARecordedSwitchSettlesOnWhatTheDevicesReadBack) {
    Outputs outputs;
    replay(outputs, cycle, listingDone);
    const DeviceId first = on(list(outputs, {}), "Virtual-0").device;
    EXPECT_EQ(settle(outputs, 3, {first, false, {}}), failure::noAnswer);

    replay(outputs, cycle, disabled);
    const auto off = list(outputs, {});
    ASSERT_EQ(off.size(), 3u) << "a disabled device stays listed";
    EXPECT_FALSE(on(off, "Virtual-0").active);
    EXPECT_EQ(on(off, "Virtual-0").pixelsWide, 0);
    EXPECT_EQ(on(off, "Virtual-0").origin, std::nullopt);
    EXPECT_EQ(priorities(off), (std::vector<std::pair<std::string, std::uint32_t>>{
                                   {"Virtual-0", 0}, {"Virtual-1", 1}, {"Virtual-2", 2}}));

    struct Case {
        ConfigurationId configuration;
        bool enable;
        DisplayResult result;
    };
    const std::vector<Case> cases{
        {3, false, 0},
        // Applied, but the device does not read as this request asked.
        {3, true, failure::notApplied},
        {9, true, failure::noAnswer},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.configuration) + (c.enable ? " on" : " off"));
        EXPECT_EQ(settle(outputs, c.configuration, {first, c.enable, {}}), c.result);
    }

    Outputs whole;
    replay(whole, cycle);
    EXPECT_EQ(settle(whole, 9, {first, true, {}}), 0);
    EXPECT_EQ(priorities(list(whole, {})),
              (std::vector<std::pair<std::string, std::uint32_t>>{
                  {"Virtual-0", 1}, {"Virtual-1", 2}, {"Virtual-2", 3}}));
}

// KWin's `failed` for a configuration that would disable its last output: refused, and the
// output still reads enabled. The plan refuses that switch before sending.
TEST(KwinOutputs, KwinsRefusalIsRefusedAndThePlanNeverSendsIt) {
    Outputs outputs;
    replay(outputs, "refused-last-output.trace");
    const auto all = list(outputs, {});
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(settle(outputs, 3, {all.front().device, false, {}}), failure::refused);
    EXPECT_TRUE(all.front().active);
    EXPECT_EQ(planSwitch(all, all.front().number, false, {}).error, failure::lastOutput);
}

// KWin puts an output enabled again last. The plan sets the priorities so that it takes back its
// place in the order remembered when it went dark.
TEST(KwinOutputs, ThePlanRestoresTheOrderOfPriority) {
    EXPECT_EQ(on(listed("enabled-again-by-kwin.trace"), "Virtual-0").priority, 3u)
        << "what KWin does by itself";

    const auto before = listed(cycle, listingDone);
    const auto uuid = [&](const char* connector) { return on(before, connector).uuid; };
    const std::vector<std::string> order{uuid("Virtual-0"), uuid("Virtual-1"), uuid("Virtual-2")};
    const DisplayNumber first = on(before, "Virtual-0").number;

    const auto off = planSwitch(before, first, false, {});
    ASSERT_EQ(off.error, 0);
    ASSERT_TRUE(off.request);
    EXPECT_EQ(off.order, order);
    EXPECT_FALSE(off.request->enable);
    EXPECT_EQ(priorities(before, *off.request),
              (std::vector<std::pair<std::string, std::uint32_t>>{
                  {"Virtual-1", 1}, {"Virtual-2", 2}, {"Virtual-0", 0}}));

    const auto dark = listed(cycle, disabled);
    const auto back = planSwitch(dark, first, true, off.order);
    ASSERT_TRUE(back.request);
    EXPECT_TRUE(back.request->enable);
    EXPECT_EQ(priorities(dark, *back.request),
              (std::vector<std::pair<std::string, std::uint32_t>>{
                  {"Virtual-0", 1}, {"Virtual-1", 2}, {"Virtual-2", 3}}));
    // Nothing remembered (an earlier session switched it off): last, as KWin would.
    EXPECT_EQ(priorities(dark, *planSwitch(dark, first, true, {}).request).back(),
              (std::pair<std::string, std::uint32_t>{"Virtual-0", 3}));

    EXPECT_EQ(planSwitch(before, first, true, {}), SwitchPlan{}) << "already lit";
    EXPECT_EQ(planSwitch(before, 12345, false, {}).error, failure::unknownOutput);
}

// The places a request sets, by connector.
std::map<std::string, DesktopPoint> positions(const std::vector<Listed>& all,
                                              const Request& request) {
    std::map<std::string, DesktopPoint> result;
    for (const Position& position : request.positions) {
        const auto found = std::find_if(
            all.begin(), all.end(), [&](const Listed& l) { return l.device == position.device; });
        result[found == all.end() ? "?" : found->connector] = {position.x, position.y};
    }
    return result;
}

// The lit outputs' places, by connector.
std::map<std::string, DesktopPoint> places(const std::vector<Listed>& all) {
    std::map<std::string, DesktopPoint> result;
    for (const Listed& output : all) {
        if (output.active) {
            result[output.connector] = *output.origin;
        }
    }
    return result;
}

// What KWin does with a configuration it applies: the device enabled or disabled, the others
// where it is told to put them (a disabled one keeps its place).
void applyTo(Outputs& outputs, const Request& request) {
    outputs.enabled(request.device, request.enable);
    for (const Position& position : request.positions) {
        const Device& device = *outputs.device(position.device);
        outputs.geometry(position.device, position.x, position.y, device.make, device.model,
                         device.transform);
    }
}

// Three outputs in a row (0, 1920, 3840): the middle one switched off moves the right one to 1920
// in the same configuration, so that no gap is left; and whatever the order several go dark
// and come back in, the layout is the one they left.
TEST(KwinOutputs, ThePlanClosesTheGapAndComesBackToTheLayoutExactly) {
    const auto before = listed(cycle, listingDone);
    const auto number = [&](const std::string& connector) { return on(before, connector).number; };
    const auto home = places(before);
    ASSERT_EQ(home,
              (std::map<std::string, DesktopPoint>{
                  {"Virtual-0", {0, 0}}, {"Virtual-1", {1920, 0}}, {"Virtual-2", {3840, 0}}}));

    const auto off = planSwitch(before, number("Virtual-1"), false, {});
    ASSERT_EQ(off.error, 0);
    ASSERT_TRUE(off.request);
    EXPECT_EQ(
        positions(before, *off.request),
        (std::map<std::string, DesktopPoint>{{"Virtual-0", {0, 0}}, {"Virtual-2", {1920, 0}}}));
    ASSERT_TRUE(off.remember);
    EXPECT_EQ(off.remember->home.size(), 3u);

    struct Case {
        std::vector<std::string> off;
        std::vector<std::string> on;
        // The lit places once every one in `off` is dark.
        std::map<std::string, DesktopPoint> dark;
    };
    const std::vector<Case> cases{
        {{"Virtual-1"}, {"Virtual-1"}, {{"Virtual-0", {0, 0}}, {"Virtual-2", {1920, 0}}}},
        {{"Virtual-0"}, {"Virtual-0"}, {{"Virtual-1", {0, 0}}, {"Virtual-2", {1920, 0}}}},
        {{"Virtual-0", "Virtual-1"}, {"Virtual-0", "Virtual-1"}, {{"Virtual-2", {0, 0}}}},
        {{"Virtual-0", "Virtual-1"}, {"Virtual-1", "Virtual-0"}, {{"Virtual-2", {0, 0}}}},
        {{"Virtual-2", "Virtual-0"}, {"Virtual-0", "Virtual-2"}, {{"Virtual-1", {0, 0}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.off) + " then " + ::testing::PrintToString(c.on));
        Outputs outputs;
        replay(outputs, cycle, listingDone);
        std::map<std::string, RememberedOutput> stored;
        std::vector<std::string> order;
        for (const std::string& connector : c.off) {
            std::vector<layout::Layout> homes;
            for (const auto& [_, place] : stored) {
                homes.push_back(place.home);
            }
            const auto now = list(outputs, {});
            const auto plan = planSwitch(now, number(connector), false, order, homes);
            ASSERT_TRUE(plan.request);
            ASSERT_TRUE(plan.remember);
            stored[connector] = *plan.remember;
            order = plan.order;
            applyTo(outputs, *plan.request);
        }
        EXPECT_EQ(places(list(outputs, {})), c.dark);
        for (const std::string& connector : c.on) {
            const auto now = list(outputs, {});
            const auto plan =
                planSwitch(now, number(connector), true, order, {}, stored[connector]);
            ASSERT_TRUE(plan.request);
            EXPECT_TRUE(plan.request->enable);
            stored.erase(connector);
            order = plan.order;
            applyTo(outputs, *plan.request);
        }
        EXPECT_EQ(places(list(outputs, {})), home);
        EXPECT_EQ(priorities(list(outputs, {})),
                  (std::vector<std::pair<std::string, std::uint32_t>>{
                      {"Virtual-0", 1}, {"Virtual-1", 2}, {"Virtual-2", 3}}))
            << "the fake leaves priorities to the order the plan stores";
    }
}

// KWin said `applied`, but an output it was told to move reads back elsewhere.
TEST(KwinOutputs, AnOutputNotWhereItWasSentIsNotApplied) {
    Outputs outputs;
    replay(outputs, cycle, disabled);
    const auto all = list(outputs, {});
    const DeviceId first = on(all, "Virtual-0").device;
    const DeviceId second = on(all, "Virtual-1").device;
    const DesktopPoint at = *on(all, "Virtual-1").origin;
    const auto x = static_cast<std::int32_t>(at.x);
    EXPECT_EQ(settle(outputs, 3, {first, false, {}, {{second, x, 0}}}), 0);
    EXPECT_EQ(settle(outputs, 3, {first, false, {}, {{second, x + 1920, 0}}}), failure::notApplied);
}

// The home kept with an output reads back as it was written; anything else reads as none.
TEST(KwinOutputs, TheRememberedHomeReadsBackAndNothingElse) {
    const RememberedOutput place{{{"Virtual-0", {0, 0, 1920, 1080}, 1, 0, true},
                                  {"Virtual-1", {1920, 0, 1920, 1080}, 1.5, 1, false}}};
    EXPECT_EQ(RememberedOutput::fromJson(place.toJson()), place);
    for (const char* text : {"null", "[]", "{}", R"({"home": 3})", R"({"home": [{"id": 1}]})"}) {
        EXPECT_EQ(RememberedOutput::fromJson(nlohmann::json::parse(text)), std::nullopt) << text;
    }
}

// The order remembered keeps dark outputs among the lit ones, wherever they come back from.
TEST(KwinOutputs, MergedOrdersKeepDarkOutputsInTheirPlaces) {
    using Order = std::vector<std::string>;
    struct Case {
        const char* what;
        Order lit;
        Order remembered;
        Order merged;
    };
    const std::vector<Case> cases{
        {"nothing remembered", {"A", "B", "C"}, {}, {"A", "B", "C"}},
        {"a dark one after its predecessor", {"A", "C"}, {"A", "B", "C"}, {"A", "B", "C"}},
        {"a dark first one", {"B", "C"}, {"A", "B", "C"}, {"A", "B", "C"}},
        {"two dark ones in a row", {"A"}, {"A", "B", "C"}, {"A", "B", "C"}},
        {"the user reordered the lit ones", {"C", "A"}, {"A", "B", "C"}, {"C", "A", "B"}},
        {"a new lit one stays where KWin has it", {"A", "D"}, {"A", "B"}, {"A", "B", "D"}},
        {"lit ones are never repeated", {"B", "A"}, {"A", "B"}, {"B", "A"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(mergeOrder(c.lit, c.remembered), c.merged) << c.what;
    }
}

} // namespace
} // namespace orvane::kwin
