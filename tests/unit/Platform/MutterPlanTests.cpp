/*
 * Checks the plans that switch single monitors off and on under GNOME, without a compositor.
 * planSwitch takes a State and returns an error, a request to send and, when switching off, a
 * place to remember; applied plays the compositor and turns that request into the next State. Most
 * tests chain these steps: plan off, apply, plan on with the remembered place, apply, and compare
 * with the start. States come from recorded fixtures or from litState, and refusal judges a layout
 * independently of the planner. The remembered place must be carried from the off plan to the on
 * plan, since the dark state no longer holds it.
 */
#include "Platform/Gnome/MutterPlan.hpp"

#include "support/MutterFixtures.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

namespace orvane::mutter {
namespace {

using test::recordedMutterState;

// The state the compositor reports after taking `request`: as it does, each monitor named in it
// is lit in the mode asked, the others are dark.
State applied(State state, const ApplyRequest& request) {
    // The request describes the whole desktop, not a difference, so the old layout and the current
    // modes are wiped first. A monitor left out of the request thereby ends up dark. The serial is
    // carried over unchanged.
    state.logicalMonitors.clear();
    for (Monitor& monitor : state.monitors) {
        for (Mode& mode : monitor.modes) {
            mode.current = false;
        }
    }
    for (const LogicalConfig& config : request.logicalMonitors) {
        LogicalMonitor logical{config.x,         config.y,       config.scale,
                               config.transform, config.primary, {}};
        for (const auto& [connector, modeId] : config.monitors) {
            logical.monitors.push_back(connector);
            // The lookup returns a pointer to const, but it points into this function's own copy
            // of the state, so writing through it is allowed and leaves the caller's state alone.
            // The request may name only monitors that the state contains.
            for (Mode& mode : const_cast<Monitor*>(state.monitor(connector))->modes) {
                mode.current = mode.current || mode.id == modeId;
            }
        }
        state.logicalMonitors.push_back(std::move(logical));
    }
    return state;
}

// Logical monitors compared whatever their order, and the order of their monitors.
std::vector<LogicalMonitor> layoutOf(const State& state) {
    auto layout = state.logicalMonitors;
    // The names inside each logical monitor are sorted first because the outer sort uses them to
    // break ties between equal positions.
    for (auto& logical : layout) {
        std::sort(logical.monitors.begin(), logical.monitors.end());
    }
    std::sort(layout.begin(), layout.end(), [](const auto& a, const auto& b) {
        return std::tie(a.x, a.y, a.monitors) < std::tie(b.x, b.y, b.monitors);
    });
    return layout;
}

// Two layouts are compared through this text so that a failed test shows both in readable form.
// Scales are printed with six decimals, and modes are left out, so a test that cares about the
// mode has to check it separately.
std::string describe(const std::vector<LogicalMonitor>& layout) {
    std::string text;
    for (const auto& l : layout) {
        text += "(" + std::to_string(l.x) + "," + std::to_string(l.y) + " ×" +
                std::to_string(l.scale) + " t" + std::to_string(l.transform) +
                (l.primary ? " primary" : "") + ":";
        for (const auto& m : l.monitors) {
            text += " " + m;
        }
        text += ") ";
    }
    return text;
}

// The three monitors of three-side-by-side (1920×1080, 1280×1024 and 1680×1050 at scale 1)
// stacked from top to bottom.
State stacked() {
    State state = recordedMutterState("three-side-by-side");
    // Each top is the sum of the heights above it: 1080, then 1080 + 1024 = 2104. This relies on
    // the fixture listing its three logical monitors in that order.
    const std::int32_t tops[] = {0, 1080, 2104};
    for (std::size_t i = 0; i < state.logicalMonitors.size(); ++i) {
        state.logicalMonitors[i].x = 0;
        state.logicalMonitors[i].y = tops[i];
    }
    return state;
}

// The desktop pixels a monitor covers: the mode turned, then divided by the scale to the
// nearest pixel in the logical layout mode (1366 / 1.25 = 1092.8).
TEST(MutterPlan, AMonitorsExtentIsItsTurnedModeDividedByItsScaleInTheLogicalMode) {
    const Mode laptop{"1366x768@60.000", 1366, 768, 60.0, 1.0, {1.0, 1.25}, true, true};
    const Mode panel{"2256x1504@60.000", 2256, 1504, 60.0, 1.5, {1.0, 1.5}, true, true};
    struct Case {
        const Mode& mode;
        double scale;
        std::uint32_t transform;
        std::uint32_t layoutMode;
        std::int32_t width;
        std::int32_t height;
    };
    // Odd transforms are quarter turns and swap width and height; even ones, such as 6, do not.
    // For the laptop at 1.25, 768 / 1.25 = 614.4 gives 614, and for the panel at 1.5, 1504 / 1.5 =
    // 1002.67 gives 1003. In the physical layout mode the scale has no effect on the extent, so
    // the laptop stays 1366 by 768.
    const std::vector<Case> cases{
        {laptop, 1.25, 0, layoutLogical, 1093, 614},  {laptop, 1.25, 1, layoutLogical, 614, 1093},
        {laptop, 1.25, 0, layoutPhysical, 1366, 768}, {laptop, 1.25, 3, layoutPhysical, 768, 1366},
        {panel, 1.5, 0, layoutLogical, 1504, 1003},   {panel, 1.5, 6, layoutLogical, 1504, 1003},
        {laptop, 1.0, 0, layoutLogical, 1366, 768},
    };
    for (const Case& c : cases) {
        const Extent extent = extentOf(c.mode, c.scale, c.transform, c.layoutMode);
        EXPECT_EQ(std::pair(extent.width, extent.height), std::pair(c.width, c.height))
            << c.mode.id << " ×" << c.scale << " t" << c.transform << " mode " << c.layoutMode;
    }
}

// GNOME on X11: one scale for every monitor. A monitor that mirrored another comes back into
// the mirror at the scale the others have now, also when the user changed it while it was dark.
TEST(MutterPlan, AMirrorComesBackAtTheSharedScaleChangedWhileItWasDark) {
    State pair = recordedMutterState("mirrored-pair");
    pair.globalScaleRequired = true;
    for (Monitor& monitor : pair.monitors) {
        for (Mode& mode : monitor.modes) {
            // Scale 2.0 has to be among the supported scales, or the plan would fall back to the
            // mode's preferred scale and the test could not tell which scale was chosen.
            mode.supportedScales = {1.0, 2.0};
        }
    }
    const SwitchPlan off = planSwitch(pair, "Meta-1", false, std::nullopt);
    ASSERT_EQ(off.error, 0);
    ASSERT_TRUE(off.remember && off.remember->mirrored);
    State dark = applied(pair, *off.request);
    // Stands for the user choosing another scale while Meta-1 is dark. What was remembered before
    // this change is now out of date.
    for (LogicalMonitor& logical : dark.logicalMonitors) {
        logical.scale = 2.0;
    }
    const SwitchPlan on = planSwitch(dark, "Meta-1", true, off.remember);
    ASSERT_EQ(on.error, 0);
    ASSERT_TRUE(on.request);
    // Meta-1 joins the logical monitor of Meta-0 again instead of getting one of its own, and
    // takes the new scale 2.0. Using the remembered scale here would give the desktop two scales,
    // which a shared scale forbids.
    const std::vector<LogicalConfig> expected{
        {0, 0, 2.0, 0, true, {{"Meta-0", "1280x1024@60.000"}, {"Meta-1", "1280x1024@60.000"}}},
        {1280, 0, 2.0, 0, false, {{"Meta-2", "1024x768@60.000"}}},
    };
    EXPECT_EQ(on.request->logicalMonitors, expected);
}

TEST(MutterPlan, EveryMonitorSwitchedOffComesBackWhereAndAsItWas) {
    std::vector<std::pair<std::string, State>> states{{"stacked", stacked()}};
    for (const std::string fixture : {"three-side-by-side", "mirrored-pair", "scale-2", "rotated",
                                      "no-serial", "two-identical", "one-switched-off"}) {
        states.emplace_back(fixture, recordedMutterState(fixture));
    }
    // Each lit monitor of each state is switched off in turn, always starting from the untouched
    // state, so one round cannot affect the next. This covers primary, mirrored, turned and scaled
    // monitors with the same checks.
    for (const auto& [fixture, before] : states) {
        for (const LogicalMonitor& logical : before.logicalMonitors) {
            for (const std::string& connector : logical.monitors) {
                SCOPED_TRACE(fixture + " " + connector);
                const SwitchPlan off = planSwitch(before, connector, false, std::nullopt);
                ASSERT_EQ(off.error, 0);
                ASSERT_TRUE(off.request && off.remember);
                EXPECT_EQ(off.request->method, methodTemporary);
                // Mutter accepts a configuration only with the serial of the state it was worked
                // out from, so the plan must pass on the serial it was given.
                EXPECT_EQ(off.request->serial, before.serial);
                const State dark = applied(before, *off.request);
                EXPECT_EQ(dark.logicalMonitorOf(connector), nullptr);
                const auto& lit = dark.logicalMonitors;
                // Switching off the primary monitor has to hand that role to another one, and
                // switching off any other must not add a second primary.
                EXPECT_EQ(std::count_if(lit.begin(), lit.end(), [](auto& l) { return l.primary; }),
                          1);
                EXPECT_TRUE(std::any_of(lit.begin(), lit.end(),
                                        [](auto& l) { return l.x == 0 && l.y == 0; }))
                    << "the layout starts at the origin: " << describe(layoutOf(dark));

                const SwitchPlan on = planSwitch(dark, connector, true, off.remember);
                ASSERT_EQ(on.error, 0);
                ASSERT_TRUE(on.request);
                EXPECT_EQ(on.request->serial, dark.serial);
                const State back = applied(dark, *on.request);
                EXPECT_EQ(describe(layoutOf(back)), describe(layoutOf(before)));
                // The described layout says nothing about modes, so the size and refresh that came
                // back are checked here by mode id.
                EXPECT_EQ(back.monitor(connector)->currentMode()->id,
                          before.monitor(connector)->currentMode()->id);
            }
        }
    }
}

TEST(MutterPlan, SwitchingOffClosesTheHoleAndRemembersThePlace) {
    const State state = recordedMutterState("three-side-by-side");
    const SwitchPlan plan = planSwitch(state, "Meta-1", false, std::nullopt);
    ASSERT_TRUE(plan.request);
    // Meta-1 covered x 1920 to 3200. With it gone, Meta-2 moves left by those 1280 pixels, from
    // 3200 to 1920, and Meta-0 stays where it is.
    const std::vector<LogicalConfig> expected{
        {0, 0, 1.0, 0, true, {{"Meta-0", "1920x1080@60.000"}}},
        {1920, 0, 1.0, 0, false, {{"Meta-2", "1680x1050@60.000"}}},
    };
    EXPECT_EQ(plan.request->logicalMonitors, expected);
    // The home is the complete layout before the switch, including the monitor that goes dark,
    // with the rectangles as they stood before the gap was closed.
    const layout::Layout home{{"Meta-0", {0, 0, 1920, 1080}, 1, 0, true},
                              {"Meta-1", {1920, 0, 1280, 1024}, 1, 0, false},
                              {"Meta-2", {3200, 0, 1680, 1050}, 1, 0, false}};
    EXPECT_EQ(plan.remember,
              (RememberedMonitor{1280, 1024, 60.0, 1920, 0, 1.0, 0, false, false, home}));

    // The primary one at the origin: the next one takes both.
    const SwitchPlan first = planSwitch(state, "Meta-0", false, std::nullopt);
    ASSERT_TRUE(first.request);
    // Meta-1 moves from 1920 to the origin and becomes primary; Meta-2 follows by the same 1920
    // pixels, from 3200 to 1280.
    const std::vector<LogicalConfig> rest{
        {0, 0, 1.0, 0, true, {{"Meta-1", "1280x1024@60.000"}}},
        {1280, 0, 1.0, 0, false, {{"Meta-2", "1680x1050@60.000"}}},
    };
    EXPECT_EQ(first.request->logicalMonitors, rest);
    EXPECT_TRUE(first.remember->primary);
}

TEST(MutterPlan, ScaledMonitorsTakeTheirLogicalSizeInTheLogicalLayout) {
    // The panel at 1.5 covers 1504 logical pixels: DP-1 starts there, and moves in by as much.
    const State laptop = recordedMutterState("no-serial");
    const SwitchPlan plan = planSwitch(laptop, "eDP-1", false, std::nullopt);
    ASSERT_TRUE(plan.request);
    ASSERT_EQ(plan.request->logicalMonitors.size(), 1u);
    EXPECT_EQ(plan.request->logicalMonitors[0],
              (LogicalConfig{0, 0, 1.0, 0, true, {{"DP-1", "2560x1440@59.951"}}}));
    // Home rectangles are in layout units, so the panel appears as 1504 by 1003, while the
    // remembered mode below keeps its real pixels, 2256 by 1504. The two must not be mixed when a
    // place is restored.
    EXPECT_EQ(plan.remember->home, (layout::Layout{{"eDP-1", {0, 0, 1504, 1003}, 1.5, 0, true},
                                                   {"DP-1", {1504, 0, 2560, 1440}, 1, 0, false}}));
    EXPECT_EQ(plan.remember, (RememberedMonitor{2256, 1504, 60.0, 0, 0, 1.5, 0, true, false,
                                                plan.remember->home}));
}

TEST(MutterPlan, WithoutAPlaceThePreferredModeGoesRightOfTheLitMonitors) {
    // Two monitors are lit, 1920 and 1280 wide, so the first free column on the right is x 3200.
    const State state = recordedMutterState("one-switched-off");
    // Remembered in a size the monitor no longer offers counts as nothing remembered.
    for (const auto& remembered :
         {std::optional<RememberedMonitor>{},
          std::optional<RememberedMonitor>{{800, 600, 60.0, 0, 0, 1.0, 1, true, false, {}}}}) {
        const SwitchPlan plan = planSwitch(state, "Meta-2", true, remembered);
        ASSERT_TRUE(plan.request);
        ASSERT_EQ(plan.request->logicalMonitors.size(), 3u);
        // The remembered 800 by 600 entry also asks for a quarter turn and the primary role. Once
        // its size is found unusable, none of its other fields may leak into the plan: the
        // transform stays 0 and the first monitor stays primary.
        EXPECT_EQ(plan.request->logicalMonitors[2],
                  (LogicalConfig{3200, 0, 1.0, 0, false, {{"Meta-2", "1680x1050@60.000"}}}));
        EXPECT_TRUE(plan.request->logicalMonitors[0].primary);
    }
    // Preferred mode (not the one that happened to be current) at its preferred scale.
    State laptop = recordedMutterState("no-serial");
    // DP-1 was lit at 2560x1440 before this step. As nothing is remembered for it, the plan below
    // picks the preferred 3840x2160 mode instead.
    laptop = applied(laptop, *planSwitch(laptop, "DP-1", false, std::nullopt).request);
    const SwitchPlan plan = planSwitch(laptop, "DP-1", true, std::nullopt);
    ASSERT_TRUE(plan.request);
    EXPECT_EQ(plan.request->logicalMonitors.back(),
              (LogicalConfig{1504, 0, 1.0, 0, false, {{"DP-1", "3840x2160@60.000"}}}));
}

// The remembered size comes back at the refresh nearest to the remembered one, whichever of
// the size's modes comes first.
TEST(MutterPlan, TheRememberedSizeComesBackAtTheNearestRefresh) {
    // Both insertion orders are tried because a search that took the first mode of the right size
    // would pass with one of them by luck.
    for (const bool fastFirst : {false, true}) {
        State state = recordedMutterState("one-switched-off");
        auto& modes = const_cast<Monitor*>(state.monitor("Meta-2"))->modes;
        const Mode fast{"1680x1050@144.000", 1680, 1050, 144.0, 1.0, {1.0}, false, false};
        modes.insert(fastFirst ? modes.begin() : modes.end(), fast);
        const struct {
            double remembered;
            const char* mode;
        } cases[] = {{120.0, "1680x1050@144.000"}, {65.0, "1680x1050@60.000"}};
        // For 120 Hz the distances are 24 to the 144 Hz mode and 60 to the 60 Hz mode, so the fast
        // one wins; for 65 Hz they are 79 and 5, so the slow one does.
        for (const auto& c : cases) {
            SCOPED_TRACE(std::to_string(c.remembered) + (fastFirst ? " fast first" : ""));
            const RememberedMonitor place{1680, 1050, c.remembered, 3200,  0,
                                          1.0,  0,    false,        false, {}};
            const SwitchPlan plan = planSwitch(state, "Meta-2", true, place);
            ASSERT_TRUE(plan.request);
            ASSERT_EQ(plan.request->logicalMonitors.size(), 3u);
            EXPECT_EQ(plan.request->logicalMonitors[2],
                      (LogicalConfig{3200, 0, 1.0, 0, false, {{"Meta-2", c.mode}}}));
        }
    }
}

TEST(MutterPlan, AScaleTheModeDoesNotSupportFallsBackToItsPreferredScale) {
    const State state = recordedMutterState("one-switched-off");
    const SwitchPlan plan =
        planSwitch(state, "Meta-1", false, std::nullopt); // Meta-1 supports only 1.0
    State dark = applied(state, *plan.request);
    RememberedMonitor place = *plan.remember;
    // Makes the stored scale invalid for the mode, as if it had been remembered under other
    // conditions. The plan must still light the monitor, with a scale the mode supports, and not
    // fail or ask for 2.0.
    place.scale = 2.0;
    const SwitchPlan on = planSwitch(dark, "Meta-1", true, place);
    ASSERT_TRUE(on.request);
    for (const auto& logical : on.request->logicalMonitors) {
        if (logical.monitors.front().first == "Meta-1") {
            EXPECT_EQ(logical.scale, 1.0);
        }
    }
}

TEST(MutterPlan, RefusesWhatCannotBeDoneAndDoesNothingWhenNothingChanges) {
    const State one = recordedMutterState("one-monitor");
    EXPECT_EQ(planSwitch(one, "Meta-0", false, std::nullopt).error, failure::lastMonitor);
    EXPECT_EQ(planSwitch(one, "Meta-9", true, std::nullopt).error, failure::unknownMonitor);
    // A monitor that already is as asked gives an empty plan: no error, no request and nothing to
    // remember. Callers can therefore tell "nothing to do" from a refusal by the error alone.
    EXPECT_EQ(planSwitch(one, "Meta-0", true, std::nullopt), SwitchPlan{});
    EXPECT_EQ(planSwitch(recordedMutterState("one-switched-off"), "Meta-2", false, std::nullopt),
              SwitchPlan{});
    State modeless = recordedMutterState("one-switched-off");
    // A monitor can be known and yet offer no mode to light it in, which is a different failure
    // from an unknown connector.
    const_cast<Monitor*>(modeless.monitor("Meta-2"))->modes.clear();
    EXPECT_EQ(planSwitch(modeless, "Meta-2", true, std::nullopt).error, failure::noMode);

    // One of a mirrored pair that is the whole desktop may go: its twin stays lit.
    State pair = recordedMutterState("mirrored-pair");
    // Removes the last logical monitor, so that the mirrored pair is the only one left. The
    // refusal for the last monitor must count lit monitors and not logical ones, or this switch
    // would be refused.
    pair.logicalMonitors.pop_back();
    const SwitchPlan plan = planSwitch(pair, "Meta-1", false, std::nullopt);
    ASSERT_EQ(plan.error, 0);
    EXPECT_EQ(plan.request->logicalMonitors,
              (std::vector<LogicalConfig>{{0, 0, 1.0, 0, true, {{"Meta-0", "1280x1024@60.000"}}}}));
}

TEST(MutterPlan, RememberedPlacesReadBackAndRejectOtherShapes) {
    // The values are chosen to differ from the defaults and to include a negative position. The
    // home agrees with them: 2560 by 1440 at scale 1.25 with a quarter turn covers 1152 by 2048.
    const RememberedMonitor place{2560,
                                  1440,
                                  59.951,
                                  -1280,
                                  200,
                                  1.25,
                                  3,
                                  true,
                                  false,
                                  layout::Layout{{"DP-1", {0, 0, 1152, 2048}, 1.25, 3, true},
                                                 {"DP-2", {1152, 0, 1920, 1080}, 1, 0, false}}};
    EXPECT_EQ(RememberedMonitor::fromJson(place.toJson()), place);
    const auto valid = place.toJson();
    // Each entry spoils one key: a wrong type, a size or scale of zero, a transform past the
    // highest value 7, or a home entry with nothing but an id. One bad key rejects the whole place
    // instead of being replaced by a default.
    for (const auto& [key, value] :
         std::vector<std::pair<std::string, nlohmann::json>>{{"width", "2560"},
                                                             {"width", 0},
                                                             {"scale", 0},
                                                             {"transform", 8},
                                                             {"primary", 1},
                                                             {"mirrored", "no"},
                                                             {"home", "DP-1"},
                                                             {"home", {{{"id", "DP-1"}}}},
                                                             {"x", nullptr}}) {
        SCOPED_TRACE(key);
        // Starts from the valid object each time, so that the rejection can only come from the key
        // changed in this round.
        auto broken = valid;
        broken[key] = value;
        EXPECT_EQ(RememberedMonitor::fromJson(broken), std::nullopt);
    }
    auto missing = valid;
    missing.erase("refresh");
    EXPECT_EQ(RememberedMonitor::fromJson(missing), std::nullopt);
    EXPECT_EQ(RememberedMonitor::fromJson(nlohmann::json::array()), std::nullopt);
    // Stored before homes were kept: it comes back beside the others.
    auto withoutHome = valid;
    // The home is the one key tried here that may be absent; it then reads as an empty layout. A
    // key the reader does not know, like closedUpwards, is ignored.
    withoutHome.erase("home");
    withoutHome["closedUpwards"] = false;
    EXPECT_EQ(RememberedMonitor::fromJson(withoutHome)->home, layout::Layout{});
}

// A state of monitors lit in one mode each at the given places, the first primary.
struct Lit {
    std::string connector;
    std::int32_t width;
    std::int32_t height;
    std::int32_t x;
    std::int32_t y;
};
State litState(const std::vector<Lit>& lit, bool globalScale = false) {
    State state;
    state.serial = 7;
    state.globalScaleRequired = globalScale;
    // Sets the layout mode together with the shared scale, as on X11: positions there are in
    // physical pixels, while otherwise they are in scaled ones.
    state.layoutMode = globalScale ? layoutPhysical : layoutLogical;
    for (const Lit& m : lit) {
        const std::string mode = std::to_string(m.width) + "x" + std::to_string(m.height);
        state.monitors.push_back({m.connector,
                                  "MetaVendor",
                                  m.connector,
                                  "0x00",
                                  {{mode, m.width, m.height, 60.0, 1.0, {1.0, 2.0}, true, true}},
                                  false,
                                  m.connector});
        // The list is still empty when the first entry is built, which is what makes that monitor,
        // and no later one, primary.
        state.logicalMonitors.push_back(
            {m.x, m.y, 1.0, 0, state.logicalMonitors.empty(), {m.connector}});
    }
    return state;
}

// What the compositor checks before it takes a layout, worked out here on its own: no two
// logical monitors overlap, each touches another along an edge, the top-left is at the origin,
// one is primary, and on X11 all have one scale. Sizes are the current modes, turned, divided by
// the scale in the logical layout mode.
std::string refusal(const State& state) {
    struct Box {
        double left, top, right, bottom;
    };
    std::vector<Box> boxes;
    int primaries = 0;
    double left = 1e9;
    double top = 1e9;
    for (const LogicalMonitor& logical : state.logicalMonitors) {
        // One monitor is enough to size a logical monitor, because mirrored monitors show the same
        // area. A missing current mode is reported before its size is needed.
        const Mode* mode = state.monitor(logical.monitors.front())->currentMode();
        if (mode == nullptr) {
            return "a lit monitor without a mode";
        }
        double width = logical.transform % 2 == 1 ? mode->height : mode->width;
        double height = logical.transform % 2 == 1 ? mode->width : mode->height;
        if (state.layoutMode == layoutLogical) {
            width = std::round(width / logical.scale);
            height = std::round(height / logical.scale);
        }
        boxes.push_back(
            {double(logical.x), double(logical.y), logical.x + width, logical.y + height});
        primaries += logical.primary ? 1 : 0;
        left = std::min(left, double(logical.x));
        top = std::min(top, double(logical.y));
        // Comparing each scale with the first one is enough to find any difference among them.
        if (state.globalScaleRequired && logical.scale != state.logicalMonitors.front().scale) {
            return "two scales";
        }
    }
    if (boxes.empty()) {
        return "nothing lit";
    }
    if (primaries != 1 || left != 0 || top != 0) {
        return "not one primary at the origin";
    }
    // The comparisons are strict, so monitors that merely share an edge do not overlap: one that
    // ends at x 1920 and one that starts there are neighbours.
    const auto overlap = [](const Box& a, const Box& b) {
        return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
    };
    // Besides the common edge, the two must share a stretch along it. Monitors that meet only at a
    // corner do not touch, as with one ending at 1920,1080 and another starting there.
    const auto touch = [](const Box& a, const Box& b) {
        const bool beside =
            (a.right == b.left || b.right == a.left) && a.top < b.bottom && b.top < a.bottom;
        const bool above =
            (a.bottom == b.top || b.bottom == a.top) && a.left < b.right && b.left < a.right;
        return beside || above;
    };
    // Walks from the first monitor to whatever it touches, and on from there. This asks for one
    // connected desktop, which is stricter than a neighbour for each: two separate pairs would be
    // refused. A single monitor passes.
    std::vector<bool> reached(boxes.size(), false);
    std::vector<std::size_t> next{0};
    reached[0] = true;
    while (!next.empty()) {
        const std::size_t i = next.back();
        next.pop_back();
        for (std::size_t j = 0; j < boxes.size(); ++j) {
            // Only monitors the walk reaches are compared with the others, but an overlap among
            // unreached ones still ends in a refusal below, since those stay unmarked.
            if (j != i && overlap(boxes[i], boxes[j])) {
                return "overlapping monitors";
            }
            if (!reached[j] && touch(boxes[i], boxes[j])) {
                reached[j] = true;
                next.push_back(j);
            }
        }
    }
    if (std::find(reached.begin(), reached.end(), false) != reached.end()) {
        return "a monitor that touches no other";
    }
    return "";
}

TEST(MutterPlan, TheReportedLayoutsAreAcceptedAndComeBackInAnyOrder) {
    // With B dark, A and C would meet only at the corner 1920,1080, so closing the gap has to move
    // one of them until they share an edge.
    const State ell = litState(
        {{"A", 1920, 1080, 0, 0}, {"B", 1920, 1080, 1920, 0}, {"C", 1920, 1080, 1920, 1080}});
    const State besideStack =
        litState({{"A", 2560, 1440, 1920, 0}, {"B", 1920, 1080, 0, 0}, {"C", 1920, 1080, 0, 1080}});
    // A and C touch the same monitor B from different sides. Switching A off also shifts the rest
    // left by 1920, so C is remembered from a layout that has already moved.
    const State four = litState({{"A", 1920, 1080, 0, 0},
                                 {"B", 2560, 1440, 1920, 0},
                                 {"C", 1280, 1024, 1920, 1440},
                                 {"D", 1680, 1050, 3200, 1440}});
    const State fourOnX11 = litState({{"A", 1920, 1080, 0, 0},
                                      {"B", 2560, 1440, 1920, 0},
                                      {"C", 1280, 1024, 1920, 1440},
                                      {"D", 1680, 1050, 3200, 1440}},
                                     true);
    struct Case {
        const char* name;
        State state;
        std::vector<std::string> off;
        std::vector<std::string> on;
    };
    const std::vector<Case> cases{
        {"L, the middle-right", ell, {"B"}, {"B"}},
        {"beside a stack, the large one", besideStack, {"A"}, {"A"}},
        {"four, first and third", four, {"A", "C"}, {"A", "C"}},
        {"four, first and third, back the other way", four, {"A", "C"}, {"C", "A"}},
        {"four, third and first", four, {"C", "A"}, {"A", "C"}},
        {"four on X11", fourOnX11, {"A", "C"}, {"C", "A"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        State state = c.state;
        std::map<std::string, RememberedMonitor> remembered;
        for (const std::string& connector : c.off) {
            // Collects the homes of the monitors that are already dark and hands them to the plan,
            // because the current state no longer shows where those monitors stood.
            std::vector<layout::Layout> homes;
            for (const auto& [_, place] : remembered) {
                homes.push_back(place.home);
            }
            const SwitchPlan plan = planSwitch(state, connector, false, std::nullopt, homes);
            ASSERT_EQ(plan.error, 0);
            state = applied(state, *plan.request);
            // Every step in between has to be acceptable too, not just the final layout, as the
            // compositor would see each request on its own.
            EXPECT_EQ(refusal(state), "") << describe(layoutOf(state));
            remembered[connector] = *plan.remember;
        }
        for (const std::string& connector : c.on) {
            // The connectors switched on must be among those switched off before; for any other,
            // the map would supply an empty place.
            const SwitchPlan plan = planSwitch(state, connector, true, remembered[connector]);
            ASSERT_EQ(plan.error, 0);
            state = applied(state, *plan.request);
            EXPECT_EQ(refusal(state), "") << describe(layoutOf(state));
        }
        // Compared with the layout of the case itself, which the loops left untouched by working
        // on a copy. Coming back in another order than going dark must not leave a trace.
        EXPECT_EQ(describe(layoutOf(state)), describe(layoutOf(c.state)));
    }
}

} // namespace
} // namespace orvane::mutter
