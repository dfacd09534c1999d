#include "Platform/X11/RandrPlan.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>

namespace orvane::randr {
namespace {

// Outputs, CRTCs and modes of a machine with three monitors side by side and a fourth one
// connected but dark:
//   DP-1 (primary) 1920×1080@60 at +0+0 on CRTC 11, DP-2 1280×1024@60 at +1920+0 on CRTC 12,
//   DP-3 1680×1050@60 at +3200+0 on CRTC 13, DP-4 dark; CRTCs 14 and 15 free.
// Every output can use every CRTC; CRTC 15 cannot rotate.
constexpr Xid dp1 = 1, dp2 = 2, dp3 = 3, dp4 = 4;
constexpr Xid m1080 = 100, m1024 = 101, m1050 = 102, m1080at75 = 103, m1080at5994 = 104, m768 = 105;

Snapshot threeMonitors() {
    Snapshot s;
    s.screen = {4880, 1080, 1291, 286};
    s.minWidth = 320;
    s.minHeight = 200;
    s.maxWidth = 8192;
    s.maxHeight = 8192;
    s.modes = {{m1080, 1920, 1080, 60000},       {m1024, 1280, 1024, 60020},
               {m1050, 1680, 1050, 59954},       {m1080at75, 1920, 1080, 74973},
               {m1080at5994, 1920, 1080, 59940}, {m768, 1024, 768, 60004}};
    const std::uint16_t all = rotate0 | rotate90 | rotate180 | rotate270;
    const std::vector<Xid> crtcs{11, 12, 13, 14, 15};
    s.crtcs = {{11, 0, 0, 1920, 1080, m1080, rotate0, all, {dp1}},
               {12, 1920, 0, 1280, 1024, m1024, rotate0, all, {dp2}},
               {13, 3200, 0, 1680, 1050, m1050, rotate0, all, {dp3}},
               {14, 0, 0, 0, 0, 0, rotate0, all, {}},
               {15, 0, 0, 0, 0, 0, rotate0, rotate0, {}}};
    s.outputs = {{dp1, "DP-1", true, 11, crtcs, {m1080, m1080at75, m1080at5994, m768}, 1, {}, ""},
                 {dp2, "DP-2", true, 12, crtcs, {m1024, m768}, 1, {}, ""},
                 {dp3, "DP-3", true, 13, crtcs, {m1050, m768}, 1, {}, ""},
                 {dp4, "DP-4", true, 0, crtcs, {m768, m1080}, 0, {}, ""}};
    s.primary = dp1;
    return s;
}

// Whether every lit CRTC lies within the screen, as the server insists after every request.
bool fits(const Snapshot& s) {
    return std::all_of(s.crtcs.begin(), s.crtcs.end(), [&](const Crtc& c) {
        return !c.lit() || (c.x + c.width <= s.screen.width && c.y + c.height <= s.screen.height);
    });
}

// What the server makes of the steps, for round trips.
Snapshot apply(Snapshot s, const SwitchPlan& plan) {
    EXPECT_EQ(plan.error, 0);
    for (const Step& step : plan.steps) {
        if (const auto* size = std::get_if<SetScreenSize>(&step)) {
            s.screen = size->size;
        } else if (const auto* primary = std::get_if<SetOutputPrimary>(&step)) {
            s.primary = primary->output;
        } else {
            const auto& set = std::get<SetCrtcConfig>(step);
            auto crtc = std::find_if(s.crtcs.begin(), s.crtcs.end(),
                                     [&](const Crtc& c) { return c.id == set.crtc; });
            for (Output& output : s.outputs) {
                if (output.crtc == set.crtc) {
                    output.crtc = 0;
                }
                if (std::count(set.outputs.begin(), set.outputs.end(), output.id) != 0) {
                    output.crtc = set.crtc;
                }
            }
            const Mode* mode = s.mode(set.mode);
            const bool swap = (set.rotation & (rotate90 | rotate270)) != 0;
            *crtc = {crtc->id,
                     set.x,
                     set.y,
                     mode ? (swap ? mode->height : mode->width) : 0,
                     mode ? (swap ? mode->width : mode->height) : 0,
                     set.mode,
                     set.rotation,
                     crtc->rotations,
                     set.outputs};
            if (mode == nullptr) {
                crtc->x = crtc->y = 0;
            }
        }
        EXPECT_TRUE(fits(s)) << "a CRTC outside the screen";
    }
    return s;
}

ScreenSize reference() {
    return threeMonitors().screen;
}

TEST(RandrPlan, SwitchingOffRemembersTheOutputAndShrinksTheScreenAfterwards) {
    const Snapshot s = threeMonitors();

    // The middle one: DP-3 closes the gap, and the screen shrinks to the two left, so that no
    // window stays where no monitor shows it. The place remembers the whole layout.
    const SwitchPlan middle = planSwitch(s, dp2, false, std::nullopt, reference());
    EXPECT_EQ(middle.steps,
              (std::vector<Step>{SetCrtcConfig{12, 0, 0, 0, rotate0, {}},
                                 SetCrtcConfig{13, m1050, 1920, 0, rotate0, {dp3}},
                                 SetScreenSize{screenSizeAt(3600, 1080, reference())}}));
    const layout::Layout home{{"DP-1", {0, 0, 1920, 1080}, 1, 0, true},
                              {"DP-2", {1920, 0, 1280, 1024}, 1, 0, false},
                              {"DP-3", {3200, 0, 1680, 1050}, 1, 0, false}};
    EXPECT_EQ(middle.remember,
              (RememberedOutput{1280, 1024, 60020, 1920, 0, rotate0, false, home}));

    // The right one: CRTC off first, then the smaller screen at the same DPI.
    const SwitchPlan right = planSwitch(s, dp3, false, std::nullopt, reference());
    EXPECT_EQ(right.steps, (std::vector<Step>{SetCrtcConfig{13, 0, 0, 0, rotate0, {}},
                                              SetScreenSize{{3200, 1080, 847, 286}}}));

    // The primary one: the others move to the origin, the lit output nearest it becomes
    // primary, and the screen shrinks to them.
    const SwitchPlan primary = planSwitch(s, dp1, false, std::nullopt, reference());
    EXPECT_EQ(
        primary.steps,
        (std::vector<Step>{SetCrtcConfig{11, 0, 0, 0, rotate0, {}},
                           SetCrtcConfig{12, m1024, 0, 0, rotate0, {dp2}},
                           SetCrtcConfig{13, m1050, 1280, 0, rotate0, {dp3}}, SetOutputPrimary{dp2},
                           SetScreenSize{screenSizeAt(2960, 1050, reference())}}));
    EXPECT_TRUE(primary.remember->primary);
}

TEST(RandrPlan, OutputsAlreadyAsAskedOrGoneNeedNoOrNoPossibleSteps) {
    const Snapshot s = threeMonitors();
    EXPECT_EQ(planSwitch(s, dp1, true, std::nullopt, reference()), SwitchPlan{});
    EXPECT_EQ(planSwitch(s, dp4, false, std::nullopt, reference()), SwitchPlan{});
    EXPECT_EQ(planSwitch(s, 99, true, std::nullopt, reference()).error, failure::unknownOutput);

    Snapshot unplugged = s;
    unplugged.outputs[3].connected = false;
    EXPECT_EQ(planSwitch(unplugged, dp4, true, std::nullopt, reference()).error,
              failure::unknownOutput);
    // Lit while it reads disconnected: it can still be switched off.
    Snapshot asleep = s;
    asleep.outputs[1].connected = false;
    EXPECT_EQ(planSwitch(asleep, dp2, false, std::nullopt, reference()).steps.front(),
              (Step{SetCrtcConfig{12, 0, 0, 0, rotate0, {}}}));

    Snapshot alone = apply(apply(s, planSwitch(s, dp2, false, std::nullopt, reference())),
                           planSwitch(s, dp3, false, std::nullopt, reference()));
    EXPECT_EQ(planSwitch(alone, dp1, false, std::nullopt, reference()).error, failure::lastOutput);

    Snapshot noModes = s;
    noModes.outputs[3].modes.clear();
    EXPECT_EQ(planSwitch(noModes, dp4, true, std::nullopt, reference()).error, failure::noMode);

    Snapshot busy = s;
    busy.outputs[3].crtcs = {11, 12, 13};
    EXPECT_EQ(planSwitch(busy, dp4, true, std::nullopt, reference()).error, failure::noFreeCrtc);
}

TEST(RandrPlan, OffThenOnRestoresModePlaceRotationPrimaryAndScreenExactly) {
    Snapshot s = threeMonitors();
    // DP-3 turned to portrait, DP-1 at 59.94 Hz beside a 60 Hz mode of the same size.
    s.crtcs[0].mode = m1080at5994;
    s.crtcs[2] = {13, 3200, 0, 1050, 1680, m1050, rotate90, s.crtcs[2].rotations, {dp3}};
    s.screen = {4250, 1680, 1124, 444};

    for (const Xid target : {dp1, dp2, dp3}) {
        SCOPED_TRACE(target);
        const SwitchPlan off = planSwitch(s, target, false, std::nullopt, s.screen);
        ASSERT_TRUE(off.remember);
        const Snapshot dark = apply(s, off);
        EXPECT_FALSE(isActive(dark, target));
        // The mode is found again by size and refresh even under new mode IDs.
        Snapshot renumbered = dark;
        for (Mode& mode : renumbered.modes) {
            mode.id += 1000;
        }
        for (Crtc& crtc : renumbered.crtcs) {
            crtc.mode = crtc.mode ? crtc.mode + 1000 : 0;
        }
        for (Output& output : renumbered.outputs) {
            for (Xid& mode : output.modes) {
                mode += 1000;
            }
        }
        const SwitchPlan on = planSwitch(renumbered, target, true, off.remember, s.screen);
        Snapshot back = apply(renumbered, on);
        for (Crtc& crtc : back.crtcs) {
            crtc.mode = crtc.mode ? crtc.mode - 1000 : 0;
        }
        // The CRTC may differ; what the user sees may not.
        const Crtc* before = s.crtc(s.output(target)->crtc);
        const Crtc* after = back.crtc(back.output(target)->crtc);
        EXPECT_EQ(
            std::tie(after->x, after->y, after->width, after->height, after->mode, after->rotation),
            std::tie(before->x, before->y, before->width, before->height, before->mode,
                     before->rotation));
        EXPECT_EQ(back.primary, s.primary);
        EXPECT_EQ(back.screen, s.screen);
    }
}

// Four outputs lit at `places` (DP-1 … DP-4 in that order, DP-4 at 1024×768 on CRTC 14),
// `primary` primary.
Snapshot fourMonitors(const std::vector<std::pair<std::int32_t, std::int32_t>>& places,
                      Xid primary) {
    Snapshot s = threeMonitors();
    s.crtcs[3] = {14, 0, 0, 1024, 768, m768, rotate0, s.crtcs[3].rotations, {dp4}};
    s.outputs[3].crtc = 14;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        s.crtcs[i].x = places[i].first;
        s.crtcs[i].y = places[i].second;
        width = std::max(width, static_cast<std::uint32_t>(s.crtcs[i].x) + s.crtcs[i].width);
        height = std::max(height, static_cast<std::uint32_t>(s.crtcs[i].y) + s.crtcs[i].height);
    }
    s.screen = {width, height, width * 254 / 960, height * 254 / 960};
    s.primary = primary;
    return s;
}

// Where each output is lit and which is primary, as text to compare.
std::string litLayout(const Snapshot& s) {
    std::string text;
    for (const Output& output : s.outputs) {
        const Crtc* crtc = s.crtc(output.crtc);
        text += output.name +
                (crtc != nullptr && crtc->lit()
                     ? " " + std::to_string(crtc->width) + "x" + std::to_string(crtc->height) +
                           "+" + std::to_string(crtc->x) + "+" + std::to_string(crtc->y)
                     : std::string(" dark")) +
                (s.primary == output.id ? " primary" : "") + "; ";
    }
    return text;
}

// Two outputs switched off, the primary among them, in either order and back in either order:
// the layout between is the one the output still dark gives alone, the end is the start.
TEST(RandrPlan, ThePrimaryAndAnotherDarkOutputComeBackHomeInAnyOrder) {
    const std::vector<std::pair<const char*, std::vector<std::pair<std::int32_t, std::int32_t>>>>
        arrangements{{"a row", {{0, 0}, {1920, 0}, {3200, 0}, {4880, 0}}},
                     {"two above two", {{0, 0}, {1920, 0}, {0, 1080}, {1680, 1080}}},
                     {"a column", {{0, 0}, {0, 1080}, {0, 2104}, {0, 3154}}}};
    for (const auto& [name, places] : arrangements) {
        for (const Xid primary : {dp1, dp2, dp3, dp4}) {
            for (const Xid other : {dp1, dp2, dp3, dp4}) {
                if (other == primary) {
                    continue;
                }
                const Snapshot home = fourMonitors(places, primary);
                // What each of the two alone dark gives.
                std::map<Xid, std::string> alone;
                for (const Xid id : {primary, other}) {
                    const SwitchPlan off = planSwitch(home, id, false, std::nullopt, home.screen);
                    alone[id] = litLayout(apply(home, off));
                }
                for (const bool primaryOffFirst : {true, false}) {
                    for (const bool primaryBackFirst : {true, false}) {
                        SCOPED_TRACE(
                            std::string(name) + ", primary DP-" + std::to_string(primary) +
                            ", other DP-" + std::to_string(other) +
                            (primaryOffFirst ? ", primary off first" : ", other off first") +
                            (primaryBackFirst ? ", back first" : ", back last"));
                        Snapshot now = home;
                        std::map<Xid, RememberedOutput> remembered;
                        const auto homes = [&] {
                            std::vector<layout::Layout> known;
                            for (const auto& [_, place] : remembered) {
                                known.push_back(place.home);
                            }
                            return known;
                        };
                        for (const Xid id : primaryOffFirst ? std::vector{primary, other}
                                                            : std::vector{other, primary}) {
                            const SwitchPlan off =
                                planSwitch(now, id, false, std::nullopt, home.screen, homes());
                            ASSERT_TRUE(off.remember);
                            remembered[id] = *off.remember;
                            now = apply(now, off);
                        }
                        const std::vector<Xid> back = primaryBackFirst
                                                          ? std::vector{primary, other}
                                                          : std::vector{other, primary};
                        now = apply(now, planSwitch(now, back[0], true, remembered[back[0]],
                                                    home.screen, {}));
                        remembered.erase(back[0]);
                        EXPECT_EQ(litLayout(now), alone[back[1]]);
                        now = apply(now, planSwitch(now, back[1], true, remembered[back[1]],
                                                    home.screen, {}));
                        EXPECT_EQ(litLayout(now), litLayout(home));
                    }
                }
            }
        }
    }
}

TEST(RandrPlan, ScreenGrowsBeforeTheCrtcIsLitAndShrinksAfter) {
    const Snapshot s = threeMonitors();
    const Snapshot dark = apply(s, planSwitch(s, dp3, false, std::nullopt, reference()));
    const SwitchPlan on =
        planSwitch(dark, dp3, true,
                   RememberedOutput{1680, 1050, 59954, 3200, 0, rotate0, false, {}}, reference());
    ASSERT_EQ(on.steps.size(), 2u);
    EXPECT_EQ(on.steps[0], (Step{SetScreenSize{{4880, 1080, 1291, 286}}}));
    EXPECT_EQ(std::get<SetCrtcConfig>(on.steps[1]).x, 3200);

    // Lit below DP-1 while DP-3 is off: taller at once, narrower only at the end.
    Snapshot wide = dark;
    wide.screen = {4880, 1080, 1291, 286};
    const SwitchPlan below =
        planSwitch(wide, dp4, true, RememberedOutput{1024, 768, 60004, 0, 1080, rotate0, false, {}},
                   reference());
    ASSERT_EQ(below.steps.size(), 3u);
    EXPECT_EQ(below.steps[0], (Step{SetScreenSize{screenSizeAt(4880, 1848, reference())}}));
    EXPECT_TRUE(std::holds_alternative<SetCrtcConfig>(below.steps[1]));
    EXPECT_EQ(below.steps[2], (Step{SetScreenSize{screenSizeAt(3200, 1848, reference())}}));
}

TEST(RandrPlan, WithoutAUsableMemoryThePreferredModeGoesRightOfTheLitOutputs) {
    const Snapshot s = threeMonitors();
    const Snapshot dark = apply(s, planSwitch(s, dp2, false, std::nullopt, reference()));

    const auto placed = [&](const Snapshot& snapshot, Xid output,
                            const std::optional<RememberedOutput>& remembered) {
        const SwitchPlan plan = planSwitch(snapshot, output, true, remembered, reference());
        EXPECT_EQ(plan.error, 0);
        for (const Step& step : plan.steps) {
            const auto* set = std::get_if<SetCrtcConfig>(&step);
            if (set != nullptr && set->outputs == std::vector<Xid>{output}) {
                return *set;
            }
        }
        ADD_FAILURE() << "no CRTC step";
        return SetCrtcConfig{};
    };

    // Nothing remembered: DP-2's preferred mode, right of DP-3 (which closed the gap).
    EXPECT_EQ(placed(dark, dp2, std::nullopt), (SetCrtcConfig{12, m1024, 3600, 0, rotate0, {dp2}}));
    // No preferred mode: the largest.
    EXPECT_EQ(placed(s, dp4, std::nullopt).mode, m1080);
    // The remembered size is no longer offered: preferred mode, at its old place when that is
    // free beside the others (DP-3 was moved below DP-1 meanwhile).
    Snapshot moved = dark;
    moved.crtcs[2].x = 0;
    moved.crtcs[2].y = 1080;
    EXPECT_EQ(placed(moved, dp2, RememberedOutput{2560, 1440, 60000, 1920, 0, rotate0, false, {}}),
              (SetCrtcConfig{12, m1024, 1920, 0, rotate0, {dp2}}));
    // The old place is taken (DP-3 closed the gap, and the home is unknown): against the nearest
    // edge, above DP-3, the others moved down so that the layout starts at the origin.
    const SwitchPlan above =
        planSwitch(dark, dp2, true,
                   RememberedOutput{1280, 1024, 60020, 1920, 0, rotate0, false, {}}, reference());
    EXPECT_EQ(placed(dark, dp2, RememberedOutput{1280, 1024, 60020, 1920, 0, rotate0, false, {}}),
              (SetCrtcConfig{12, m1024, 1920, 0, rotate0, {dp2}}));
    EXPECT_EQ(above.steps.front(), (Step{SetScreenSize{screenSizeAt(3600, 2104, reference())}}));
    // The old place lies beyond the screen's limit, the place right of the lit outputs
    // within it: the output goes there rather than failing.
    Snapshot narrow = apply(s, planSwitch(s, dp3, false, std::nullopt, reference()));
    narrow.maxWidth = 5000;
    EXPECT_EQ(placed(narrow, dp4, RememberedOutput{1024, 768, 60004, 4200, 0, rotate0, false, {}}),
              (SetCrtcConfig{13, m768, 3200, 0, rotate0, {dp4}}));
    // Two refreshes of the remembered size: the nearest wins.
    EXPECT_EQ(placed(s, dp4, RememberedOutput{1920, 1080, 59900, 4880, 0, rotate0, false, {}}).mode,
              m1080);
    Snapshot offered = s;
    offered.outputs[3].modes = {m768, m1080at75, m1080at5994};
    EXPECT_EQ(
        placed(offered, dp4, RememberedOutput{1920, 1080, 60000, 4880, 0, rotate0, false, {}}).mode,
        m1080at5994);
}

TEST(RandrPlan, RotationNeedsACrtcThatCanRotate) {
    Snapshot s = threeMonitors();
    const RememberedOutput portrait{1024, 768, 60004, 4880, 0, rotate90, false, {}};
    auto set = std::get<SetCrtcConfig>(planSwitch(s, dp4, true, portrait, reference()).steps[1]);
    EXPECT_EQ(set.crtc, 14u);
    EXPECT_EQ(set.rotation, rotate90);

    s.outputs[3].crtcs = {15};
    const SwitchPlan plan = planSwitch(s, dp4, true, portrait, reference());
    set = std::get<SetCrtcConfig>(plan.steps[1]);
    EXPECT_EQ(set.crtc, 15u);
    EXPECT_EQ(set.rotation, rotate0);
    EXPECT_EQ(plan.steps[0], (Step{SetScreenSize{screenSizeAt(5904, 1080, reference())}}));
}

TEST(RandrPlan, AnOutputSharingItsCrtcLeavesTheCloneLit) {
    Snapshot s = threeMonitors();
    s.crtcs[0].outputs = {dp1, dp4};
    s.outputs[3].crtc = 11;
    const SwitchPlan plan = planSwitch(s, dp4, false, std::nullopt, reference());
    EXPECT_EQ(plan.steps, (std::vector<Step>{SetCrtcConfig{11, m1080, 0, 0, rotate0, {dp1}}}));
}

TEST(RandrPlan, LayoutsBeyondTheScreenLimitAreRefused) {
    Snapshot s = threeMonitors();
    s.maxWidth = 5000;
    EXPECT_EQ(planSwitch(s, dp4, true, std::nullopt, reference()).error, failure::screenTooLarge);
}

TEST(RandrPlan, MillimetresKeepTheReferenceDpiOverManySwitches) {
    Snapshot s = threeMonitors();
    const ScreenSize original = s.screen;
    for (int i = 0; i < 50; ++i) {
        const SwitchPlan off = planSwitch(s, dp3, false, std::nullopt, original);
        s = apply(apply(s, off), planSwitch(apply(s, off), dp3, true, off.remember, original));
    }
    EXPECT_EQ(s.screen, original);
    EXPECT_EQ(screenSizeAt(1920, 1080, ScreenSize{0, 0, 0, 0}), (ScreenSize{1920, 1080, 508, 286}));
}

// A server that answers the calls numbered in `refused` (from 0, steps and undo steps alike)
// with `error` and every other with success; what executePlan sent it, in order.
struct Execution {
    std::int32_t result = 0;
    std::vector<Step> calls;
};
Execution execute(const Snapshot& before, const std::vector<Step>& steps,
                  const std::set<std::size_t>& refused, std::int32_t error = 8) {
    Execution execution;
    execution.result = executePlan(before, steps, [&](const Step& step) {
        execution.calls.push_back(step);
        return refused.count(execution.calls.size() - 1) != 0 ? error : 0;
    });
    return execution;
}

std::vector<Step> concat(std::vector<Step> a, const std::vector<Step>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(RandrPlan, AStepRefusedHalfwayUndoesTheStepsDoneBeforeItLastFirst) {
    const Snapshot s = threeMonitors();
    const Snapshot dark = apply(s, planSwitch(s, dp3, false, std::nullopt, reference()));
    // Grow the screen, then light DP-3.
    const auto on =
        planSwitch(dark, dp3, true,
                   RememberedOutput{1680, 1050, 59954, 3200, 0, rotate0, false, {}}, reference())
            .steps;
    ASSERT_EQ(on.size(), 2u);
    // Switch DP-1 off, make DP-2 primary, shrink the screen.
    const std::vector<Step> off{SetCrtcConfig{11, 0, 0, 0, rotate0, {}}, SetOutputPrimary{dp2},
                                SetScreenSize{screenSizeAt(4880, 1050, reference())}};
    const Step relightDp1 = SetCrtcConfig{11, m1080, 0, 0, rotate0, {dp1}};

    const struct {
        const char* what;
        const Snapshot& before;
        const std::vector<Step>& steps;
        std::set<std::size_t> refused;
        std::vector<Step> calls;
        std::int32_t result;
    } cases[] = {
        {"nothing refused", dark, on, {}, on, 0},
        {"growing refused: nothing to undo", dark, on, {0}, {on[0]}, 8},
        {"the CRTC refused after the screen grew: it shrinks back",
         dark,
         on,
         {1},
         concat(on, {SetScreenSize{dark.screen}}),
         8},
        {"the primary refused: the output is lit again",
         s,
         off,
         {1},
         {off[0], off[1], relightDp1},
         8},
        {"shrinking refused: primary back, then lit again",
         s,
         off,
         {2},
         concat(off, {SetOutputPrimary{dp1}, relightDp1}),
         8},
        {"an undo step refused: the others are still tried",
         s,
         off,
         {2, 3},
         concat(off, {SetOutputPrimary{dp1}, relightDp1}),
         8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Execution execution = execute(c.before, c.steps, c.refused);
        EXPECT_EQ(execution.result, c.result);
        EXPECT_EQ(execution.calls, c.calls);
    }

    // Over a lost connection nothing more is sent, not even an undo.
    const Execution lost = execute(s, off, {1}, failure::connectionLost);
    EXPECT_EQ(lost.result, failure::connectionLost);
    EXPECT_EQ(lost.calls, (std::vector<Step>{off[0], off[1]}));
}

TEST(RandrPlan, UndoingAfterAnyRefusedStepGivesBackTheStateBeforeThePlan) {
    Snapshot s = threeMonitors();
    // DP-3 in portrait, so that undoing must bring back a rotation too.
    s.crtcs[2] = {13, 3200, 0, 1050, 1680, m1050, rotate90, s.crtcs[2].rotations, {dp3}};
    s.screen = {4250, 1680, 1124, 444};
    const Snapshot dark = apply(s, planSwitch(s, dp3, false, std::nullopt, s.screen));
    const std::vector<std::pair<const Snapshot*, SwitchPlan>> plans = {
        {&s, planSwitch(s, dp1, false, std::nullopt, s.screen)},
        {&s, planSwitch(s, dp3, false, std::nullopt, s.screen)},
        {&dark,
         planSwitch(dark, dp3, true,
                    RememberedOutput{1680, 1050, 59954, 3200, 0, rotate90, true, {}}, s.screen)},
        {&s, planSwitch(s, dp4, true,
                        RememberedOutput{1024, 768, 60004, 0, 1680, rotate0, true, {}}, s.screen)},
    };
    for (std::size_t p = 0; p < plans.size(); ++p) {
        const auto& [before, plan] = plans[p];
        ASSERT_EQ(plan.error, 0);
        for (std::size_t refused = 0; refused < plan.steps.size(); ++refused) {
            SCOPED_TRACE(testing::Message() << "plan " << p << " step " << refused);
            std::vector<Step> done;
            executePlan(*before, plan.steps, [&](const Step& step) {
                done.push_back(step);
                return done.size() == refused + 1 ? 8 : 0;
            });
            done.erase(done.begin() + static_cast<std::ptrdiff_t>(refused));
            SwitchPlan applied;
            applied.steps = done;
            const Snapshot after = apply(*before, applied);
            EXPECT_EQ(after.screen, before->screen);
            EXPECT_EQ(after.primary, before->primary);
            EXPECT_EQ(after.crtcs, before->crtcs);
            EXPECT_EQ(after.outputs, before->outputs);
        }
    }
}

TEST(RandrPlan, RememberedOutputsReadBackOnlyFromTheirOwnShape) {
    const RememberedOutput remembered{
        1280, 1024,      60020, -1280,
        16,   rotate270, true,  layout::Layout{{"DP-1", {0, 0, 1024, 1280}, 1, 0, true}}};
    EXPECT_EQ(RememberedOutput::fromJson(remembered.toJson()), remembered);
    EXPECT_FALSE(RememberedOutput::fromJson(nlohmann::json::array()));
    auto missing = remembered.toJson();
    missing.erase("x");
    EXPECT_FALSE(RememberedOutput::fromJson(missing));
    auto wrong = remembered.toJson();
    wrong["primary"] = "yes";
    EXPECT_FALSE(RememberedOutput::fromJson(wrong));
    wrong = remembered.toJson();
    wrong["width"] = -5;
    EXPECT_FALSE(RememberedOutput::fromJson(wrong));
    wrong = remembered.toJson();
    wrong["home"] = "DP-1";
    EXPECT_FALSE(RememberedOutput::fromJson(wrong));
    // Stored before homes were kept: it comes back beside the others.
    auto withoutHome = remembered.toJson();
    withoutHome.erase("home");
    EXPECT_EQ(RememberedOutput::fromJson(withoutHome)->home, layout::Layout{});
}

} // namespace
} // namespace orvane::randr
