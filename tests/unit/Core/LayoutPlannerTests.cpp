#include "OrvaneCore/LayoutPlanner.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <map>
#include <random>
#include <set>
#include <sstream>

namespace orvane::layout {
namespace {

Monitor at(const std::string& id, std::int32_t x, std::int32_t y, std::int32_t width,
           std::int32_t height, bool primary = false) {
    return {id, {x, y, width, height}, 1, 0, primary};
}

std::string describe(Layout layout) {
    std::sort(layout.begin(), layout.end(),
              [](const Monitor& a, const Monitor& b) { return a.id < b.id; });
    std::ostringstream text;
    for (const Monitor& m : layout) {
        text << m.id << "@" << m.rect.x << "," << m.rect.y << " " << m.rect.width << "x"
             << m.rect.height << " ×" << m.scale << " t" << m.transform
             << (m.primary ? " primary" : "") << "; ";
    }
    return text.str();
}

// Switches `off` off in that order, then `on` back in that order, each into the layout the one
// before gave; gives every layout applied, the last one last.
// The homes remembered with the monitors dark now, as the adapters hand them to planOff.
std::vector<Layout> homesOf(const std::map<std::string, Layout>& homes) {
    std::vector<Layout> known;
    for (const auto& [_, home] : homes) {
        known.push_back(home);
    }
    return known;
}

std::vector<Layout> cycle(const Layout& start, const std::vector<std::string>& off,
                          const std::vector<std::string>& on, const Rules& rules = {}) {
    std::vector<Layout> applied;
    Layout current = start;
    std::map<std::string, Layout> homes;
    for (const std::string& id : off) {
        const auto plan = planOff(current, id, homesOf(homes), rules);
        if (!plan) {
            ADD_FAILURE() << "switching off " << id << " of " << describe(current) << "refused";
            return applied;
        }
        homes[id] = plan->home;
        current = plan->lit;
        applied.push_back(current);
    }
    for (const std::string& id : on) {
        current = planOn(current, *find(homes[id], id), homes[id], rules);
        homes.erase(id);
        applied.push_back(current);
    }
    return applied;
}

// Three 1920×1080 in an L; 2560×1440 right of two 1920×1080 stacked; four of mixed sizes, two
// above and two below; three side by side.
const Layout ell{at("A", 0, 0, 1920, 1080, true), at("B", 1920, 0, 1920, 1080),
                 at("C", 1920, 1080, 1920, 1080)};
const Layout besideStack{at("A", 1920, 0, 2560, 1440, true), at("B", 0, 0, 1920, 1080),
                         at("C", 0, 1080, 1920, 1080)};
const Layout four{at("A", 0, 0, 1920, 1080, true), at("B", 1920, 0, 2560, 1440),
                  at("C", 1920, 1440, 1280, 1024), at("D", 3200, 1440, 1680, 1050)};
const Layout threeInRow{at("DUMMY0", 0, 0, 1920, 1080, true), at("DUMMY1", 1920, 0, 1920, 1080),
                        at("DUMMY2", 3840, 0, 1920, 1080)};

TEST(LayoutPlannerTest, TheReportedLayoutsSwitchOffValidlyAndComeBackExactly) {
    struct Case {
        const char* name;
        Layout start;
        std::vector<std::string> off;
        // The layout with all of them dark.
        Layout dark;
        std::vector<std::string> on;
    };
    const std::vector<Case> cases{
        {"L without its middle-right",
         ell,
         {"B"},
         {at("A", 0, 0, 1920, 1080, true), at("C", 1920, 0, 1920, 1080)},
         {"B"}},
        {"L without its top-left",
         ell,
         {"A"},
         {at("B", 0, 0, 1920, 1080, true), at("C", 0, 1080, 1920, 1080)},
         {"A"}},
        {"beside a stack without the large one",
         besideStack,
         {"A"},
         {at("B", 0, 0, 1920, 1080, true), at("C", 0, 1080, 1920, 1080)},
         {"A"}},
        {"four without the first and third, back in order",
         four,
         {"A", "C"},
         {at("B", 0, 0, 2560, 1440, true), at("D", 1280, 1440, 1680, 1050)},
         {"A", "C"}},
        {"four without the first and third, back the other way",
         four,
         {"C", "A"},
         {at("B", 0, 0, 2560, 1440, true), at("D", 1280, 1440, 1680, 1050)},
         {"A", "C"}},
        {"four without the first and third, the last back first",
         four,
         {"A", "C"},
         {at("B", 0, 0, 2560, 1440, true), at("D", 1280, 1440, 1680, 1050)},
         {"C", "A"}},
        {"three in a row without the primary and the middle",
         threeInRow,
         {"DUMMY0", "DUMMY1"},
         {at("DUMMY2", 0, 0, 1920, 1080, true)},
         {"DUMMY0", "DUMMY1"}},
        {"three in a row without the middle",
         threeInRow,
         {"DUMMY1"},
         {at("DUMMY0", 0, 0, 1920, 1080, true), at("DUMMY2", 1920, 0, 1920, 1080)},
         {"DUMMY1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto applied = cycle(c.start, c.off, c.on);
        ASSERT_EQ(applied.size(), c.off.size() + c.on.size());
        for (const Layout& layout : applied) {
            EXPECT_EQ(brokenRule(layout, {}), std::nullopt) << describe(layout);
        }
        EXPECT_EQ(describe(applied[c.off.size() - 1]), describe(c.dark));
        EXPECT_EQ(describe(applied.back()), describe(c.start));
    }
}

TEST(LayoutPlannerTest, RefusesToSwitchOffTheLastOrAnUnlitMonitor) {
    EXPECT_EQ(planOff({at("A", 0, 0, 1920, 1080, true)}, "A", {}, {}), std::nullopt);
    EXPECT_EQ(planOff(ell, "Z", {}, {}), std::nullopt);
}

TEST(LayoutPlannerTest, TheRulesNameWhatIsWrong) {
    const Rules gnomeOnX11{true};
    struct Case {
        Layout layout;
        Rules rules;
        std::optional<std::string> broken;
    };
    Layout scaled = ell;
    scaled[1].scale = 2;
    Layout twoPrimaries = ell;
    twoPrimaries[2].primary = true;
    const std::vector<Case> cases{
        {ell, {}, std::nullopt},
        {scaled, {}, std::nullopt},
        {scaled, gnomeOnX11, "The displays would not all have the same scale."},
        {{}, {}, "No display would be connected."},
        {{at("A", 0, 0, 1920, 1080, true), at("B", 1000, 0, 1920, 1080)},
         {},
         "The displays A and B would overlap."},
        {{at("A", 0, 0, 1920, 1080, true), at("B", 1920, 1080, 1920, 1080)},
         {},
         "The displays would not all touch one another."},
        {{at("A", 0, 0, 1920, 1080, true), at("B", 3840, 0, 1920, 1080)},
         {},
         "The displays would not all touch one another."},
        {{at("A", 10, 0, 1920, 1080, true)},
         {},
         "The layout would not start at the top-left corner of the desktop."},
        {twoPrimaries, {}, "Not exactly one display would be primary."},
        {{at("A", 0, 0, 1920, 1080)}, {}, "Not exactly one display would be primary."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(brokenRule(c.layout, c.rules), c.broken) << describe(c.layout);
    }
}

TEST(LayoutPlannerTest, AMonitorMovedMeanwhileKeepsItsPlaceAndTheReturningOneGoesBeside) {
    auto plan = planOff(threeInRow, "DUMMY1", {}, {});
    ASSERT_TRUE(plan);
    // The user puts DUMMY2 below DUMMY0 while DUMMY1 is dark.
    const Layout moved{at("DUMMY0", 0, 0, 1920, 1080, true), at("DUMMY2", 0, 1080, 1920, 1080)};
    const Layout back = planOn(moved, *find(plan->home, "DUMMY1"), plan->home, {});
    EXPECT_EQ(brokenRule(back, {}), std::nullopt) << describe(back);
    EXPECT_EQ(*find(back, "DUMMY0"), moved[0]);
    EXPECT_EQ(*find(back, "DUMMY2"), moved[1]);
    // Its old place, right of DUMMY0, is free.
    EXPECT_EQ(find(back, "DUMMY1")->rect, (Rect{1920, 0, 1920, 1080}));
}

TEST(LayoutPlannerTest, APrimaryChosenMeanwhileStays) {
    auto plan = planOff(threeInRow, "DUMMY1", {}, {});
    ASSERT_TRUE(plan);
    Layout chosen = plan->lit;
    for (Monitor& m : chosen) {
        m.primary = m.id == "DUMMY2";
    }
    const Layout back = planOn(chosen, *find(plan->home, "DUMMY1"), plan->home, {});
    EXPECT_EQ(describe(back),
              describe({at("DUMMY0", 0, 0, 1920, 1080), at("DUMMY1", 1920, 0, 1920, 1080),
                        at("DUMMY2", 3840, 0, 1920, 1080, true)}));
}

TEST(LayoutPlannerTest, OnGnomeOnX11TheReturningMonitorTakesTheSharedScale) {
    const Rules gnomeOnX11{true};
    Layout two{at("A", 0, 0, 1920, 1080, true), at("B", 1920, 0, 1920, 1080)};
    for (Monitor& m : two) {
        m.scale = 2;
    }
    Monitor returning = at("C", 0, 0, 1280, 1024);
    const Layout back = planOn(two, returning, {}, gnomeOnX11);
    EXPECT_EQ(brokenRule(back, gnomeOnX11), std::nullopt) << describe(back);
    EXPECT_EQ(find(back, "C")->scale, 2);
}

// Switched off once, then the user moves a monitor, then another goes dark: the moved layout is
// the second one's home, so it comes back to the user's layout and not to the one before the move.
TEST(LayoutPlannerTest, AMonitorMovedBetweenTwoSwitchOffsKeepsTheUsersPlace) {
    const auto first = planOff(threeInRow, "DUMMY1", {}, {});
    ASSERT_TRUE(first);
    // DUMMY2 put below DUMMY0.
    const Layout moved{at("DUMMY0", 0, 0, 1920, 1080, true), at("DUMMY2", 0, 1080, 1920, 1080)};
    const auto second = planOff(moved, "DUMMY0", {first->home}, {});
    ASSERT_TRUE(second);
    EXPECT_EQ(describe(second->home), describe(moved));
    EXPECT_EQ(describe(second->lit), describe({at("DUMMY2", 0, 0, 1920, 1080, true)}));
    const Layout back = planOn(second->lit, *find(second->home, "DUMMY0"), second->home, {});
    EXPECT_EQ(describe(back), describe(moved));
}

// A monitor that comes back in another mode than it left in is placed at its new size beside the
// others, which stay where they are.
TEST(LayoutPlannerTest, AMonitorBackAtAnotherSizeIsPlacedAtItsNewSize) {
    const auto off = planOff(threeInRow, "DUMMY1", {}, {});
    ASSERT_TRUE(off);
    Monitor returning = *find(off->home, "DUMMY1");
    returning.rect.width = 1280;
    returning.rect.height = 1024;
    const Layout back = planOn(off->lit, returning, off->home, {});
    EXPECT_EQ(brokenRule(back, {}), std::nullopt) << describe(back);
    ASSERT_NE(find(back, "DUMMY1"), nullptr);
    EXPECT_EQ(find(back, "DUMMY1")->rect.width, 1280);
    EXPECT_EQ(find(back, "DUMMY1")->rect.height, 1024);
    EXPECT_TRUE(find(back, "DUMMY0")->primary);
    EXPECT_EQ(find(back, "DUMMY2")->rect.x - find(back, "DUMMY0")->rect.x, 1920);
}

// A plus of four monitors of different sizes around a centre, the centre dark: four groups of one
// monitor each. The primary's stays and the others join it, the nearest first; which one is
// primary decides the layout.
TEST(LayoutPlannerTest, AmongCutOffGroupsOfOneSizeThePrimarysStays) {
    Layout plus{at("C", 1024, 1024, 1920, 1080), at("N", 1344, 0, 1280, 1024),
                at("S", 1144, 2104, 1680, 1050, true), at("W", 0, 1180, 1024, 768),
                at("E", 2944, 1024, 1920, 1080)};
    ASSERT_EQ(brokenRule(plus, {}), std::nullopt);
    // S stays; W moves against its left side, N onto its top edge, E against N's right side.
    EXPECT_EQ(describe(litPart(plus, {"C"})),
              describe({at("E", 2504, 0, 1920, 1080), at("N", 1224, 56, 1280, 1024),
                        at("S", 1024, 1080, 1680, 1050, true), at("W", 0, 1080, 1024, 768)}));
}

// --- Property test -----------------------------------------------------------------------

struct Generated {
    Layout layout;
    Rules rules;
};

Monitor randomMonitor(std::mt19937& random, const std::string& id, double scale) {
    static const std::vector<std::pair<int, int>> modes{{1920, 1080}, {2560, 1440}, {1280, 1024},
                                                        {1680, 1050}, {3840, 2160}, {1366, 768},
                                                        {800, 600}};
    const auto [w, h] = modes[random() % modes.size()];
    Monitor monitor;
    monitor.id = id;
    monitor.scale = scale;
    monitor.transform = static_cast<std::uint32_t>(random() % 4);
    const bool swaps = monitor.transform % 2 == 1;
    monitor.rect.width = static_cast<std::int32_t>((swaps ? h : w) / scale);
    monitor.rect.height = static_cast<std::int32_t>((swaps ? w : h) / scale);
    return monitor;
}

// `monitor` put against a random side of a random monitor of `layout`, at a random offset along
// it; none when that place overlaps another.
std::optional<Rect> randomPlaceBeside(std::mt19937& random, const Layout& layout, Rect rect) {
    const Rect& a = layout[random() % layout.size()].rect;
    const auto along = [&](std::int32_t start, std::int32_t length, std::int32_t own) {
        switch (random() % 4) {
        case 0:
            return start;
        case 1:
            return start + length - own;
        case 2:
            return start + (length - own) / 2;
        default:
            return start - own + 1 + static_cast<std::int32_t>(random() % (length + own - 1));
        }
    };
    switch (random() % 4) {
    case 0:
        rect.x = static_cast<std::int32_t>(a.right());
        rect.y = along(a.y, a.height, rect.height);
        break;
    case 1:
        rect.x = a.x - rect.width;
        rect.y = along(a.y, a.height, rect.height);
        break;
    case 2:
        rect.y = static_cast<std::int32_t>(a.bottom());
        rect.x = along(a.x, a.width, rect.width);
        break;
    default:
        rect.y = a.y - rect.height;
        rect.x = along(a.x, a.width, rect.width);
        break;
    }
    for (const Monitor& other : layout) {
        if (rect.x < other.rect.right() && other.rect.x < rect.right() &&
            rect.y < other.rect.bottom() && other.rect.y < rect.bottom()) {
            return std::nullopt;
        }
    }
    return rect;
}

void normalize(Layout& layout) {
    std::int32_t minX = layout.front().rect.x;
    std::int32_t minY = layout.front().rect.y;
    for (const Monitor& m : layout) {
        minX = std::min(minX, m.rect.x);
        minY = std::min(minY, m.rect.y);
    }
    for (Monitor& m : layout) {
        m.rect.x -= minX;
        m.rect.y -= minY;
    }
}

Generated randomLayout(std::mt19937& random) {
    static const std::vector<double> scales{1, 1.25, 1.5, 2};
    Generated generated;
    generated.rules.oneScale = random() % 4 == 0;
    const double shared = scales[random() % scales.size()];
    const std::size_t count = 2 + random() % 3;
    while (generated.layout.size() < count) {
        const double scale = generated.rules.oneScale ? shared : scales[random() % scales.size()];
        Monitor monitor =
            randomMonitor(random, "M" + std::to_string(generated.layout.size()), scale);
        if (generated.layout.empty()) {
            generated.layout.push_back(monitor);
            continue;
        }
        if (const auto place = randomPlaceBeside(random, generated.layout, monitor.rect)) {
            monitor.rect = *place;
            generated.layout.push_back(monitor);
        }
    }
    normalize(generated.layout);
    generated.layout[random() % count].primary = true;
    // The planner must not depend on the order the adapter lists the monitors in.
    std::shuffle(generated.layout.begin(), generated.layout.end(), random);
    return generated;
}

// The user drags one lit monitor elsewhere (the layout stays valid); false when none can move.
bool moveOne(std::mt19937& random, Layout& layout, const Rules& rules) {
    if (layout.size() < 2) {
        return false;
    }
    for (int attempt = 0; attempt < 20; ++attempt) {
        Layout moved = layout;
        const std::size_t index = random() % moved.size();
        Monitor monitor = moved[index];
        moved.erase(moved.begin() + static_cast<std::ptrdiff_t>(index));
        const auto place = randomPlaceBeside(random, moved, monitor.rect);
        if (!place || *place == monitor.rect) {
            continue;
        }
        monitor.rect = *place;
        moved.push_back(monitor);
        normalize(moved);
        if (!brokenRule(moved, rules)) {
            layout = moved;
            return true;
        }
    }
    return false;
}

// Every monitor of `before` is at the same place relative to the others in `after`.
bool keptPlaces(const Layout& before, const Layout& after) {
    const Monitor* first = find(after, before.front().id);
    const std::int64_t dx = first->rect.x - before.front().rect.x;
    const std::int64_t dy = first->rect.y - before.front().rect.y;
    return std::all_of(before.begin(), before.end(), [&](const Monitor& m) {
        const Monitor* now = find(after, m.id);
        return now != nullptr && now->rect.x - m.rect.x == dx && now->rect.y - m.rect.y == dy &&
               now->rect.width == m.rect.width && now->rect.height == m.rect.height;
    });
}

// `layout` is what `home` gives with the monitors `layout` lacks dark.
bool backHome(const Layout& layout, const Layout& home) {
    std::set<std::string> dark;
    for (const Monitor& m : home) {
        if (find(layout, m.id) == nullptr) {
            dark.insert(m.id);
        }
    }
    return describe(litPart(home, dark)) == describe(layout);
}

// One random story: switch a random subset off in a random order, maybe move a lit monitor,
// switch them back in a random order. Gives what went wrong, if anything.
std::optional<std::string> story(std::uint32_t seed) {
    std::mt19937 random(seed);
    const auto [start, rules] = randomLayout(random);
    if (const auto broken = brokenRule(start, rules)) {
        return "the generated layout is invalid (" + *broken + "): " + describe(start);
    }
    std::vector<std::string> ids;
    for (const Monitor& m : start) {
        ids.push_back(m.id);
    }
    std::shuffle(ids.begin(), ids.end(), random);
    const std::size_t offCount = 1 + random() % (ids.size() - 1);
    const std::vector<std::string> off(ids.begin(), ids.begin() + offCount);

    Layout current = start;
    std::map<std::string, Layout> homes;
    const auto check = [&](const Layout& layout,
                           const std::string& step) -> std::optional<std::string> {
        if (const auto broken = brokenRule(layout, rules)) {
            return step + " broke a rule (" + *broken + "): " + describe(layout) + " from " +
                   describe(start);
        }
        for (const std::string& id : ids) {
            if ((find(layout, id) != nullptr) == (homes.count(id) != 0)) {
                return step + " lost or duplicated " + id + ": " + describe(layout) + " from " +
                       describe(start);
            }
        }
        return std::nullopt;
    };
    // Before any move the lit layout is what the start gives with the monitors dark now, however
    // they went dark or came back.
    const auto asHomeGives = [&](const std::string& step) -> std::optional<std::string> {
        std::set<std::string> dark;
        for (const auto& [id, _] : homes) {
            dark.insert(id);
        }
        const Layout expected = litPart(start, dark);
        if (describe(current) != describe(expected)) {
            return step + " gave " + describe(current) + " instead of " + describe(expected) +
                   " from " + describe(start);
        }
        return std::nullopt;
    };
    for (const std::string& id : off) {
        const auto plan = planOff(current, id, homesOf(homes), rules);
        if (!plan) {
            return "switching off " + id + " was refused: " + describe(current);
        }
        homes[id] = plan->home;
        current = plan->lit;
        if (auto failure = check(current, "switching off " + id)) {
            return failure;
        }
        if (auto failure = asHomeGives("switching off " + id)) {
            return failure;
        }
    }
    const bool moved = random() % 3 == 0 && moveOne(random, current, rules);
    std::vector<std::string> on = off;
    std::shuffle(on.begin(), on.end(), random);
    for (const std::string& id : on) {
        const Layout home = homes[id];
        homes.erase(id);
        const Layout before = current;
        current = planOn(current, *find(home, id), home, rules);
        if (auto failure = check(current, "switching on " + id + (moved ? " after a move" : ""))) {
            return failure;
        }
        if (!moved) {
            if (auto failure = asHomeGives("switching on " + id)) {
                return failure;
            }
        }
        if (moved && !keptPlaces(before, current) && !backHome(current, home)) {
            // After a move the returning monitor goes beside the others, which stay as placed.
            return "switching on " + id + " after a move moved the others: " + describe(before) +
                   " became " + describe(current);
        }
    }
    if (!moved && describe(current) != describe(start)) {
        return "the layout did not come back: " + describe(current) + " instead of " +
               describe(start);
    }
    return std::nullopt;
}

void runStories(std::uint32_t base, int stories) {
    for (int i = 0; i < stories; ++i) {
        const std::uint32_t seed = base + static_cast<std::uint32_t>(i);
        const auto failure = story(seed);
        ASSERT_EQ(failure, std::nullopt)
            << "seed " << seed << " (repeat with ORVANE_LAYOUT_SEED=" << seed << ")";
    }
}

// The same stories every run, so that a fault they can meet is met every time;
// ORVANE_LAYOUT_SEED runs the one story of that seed instead.
TEST(LayoutPlannerTest, RandomLayoutsObeyTheRulesAndComeBackExactly) {
    if (const char* fixed = std::getenv("ORVANE_LAYOUT_SEED")) {
        runStories(static_cast<std::uint32_t>(std::stoul(fixed)), 1);
        return;
    }
    runStories(1, 5000);
}

// And a few stories that no run told before, from a seed printed first.
TEST(LayoutPlannerTest, RandomLayoutsFromAFreshSeedObeyTheRulesAndComeBackExactly) {
    const std::uint32_t base = std::random_device{}();
    std::cout << "fresh layout stories from seed " << base << "\n";
    ::testing::Test::RecordProperty("seed", std::to_string(base));
    runStories(base, 500);
}

} // namespace
} // namespace orvane::layout
