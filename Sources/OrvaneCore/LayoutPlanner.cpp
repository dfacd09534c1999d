/*
 * Works out where the monitors go when one is switched off or on. planOff and planOn compare the
 * current layout with a home layout: if the current one is just that home with some monitors dark,
 * the new layout is derived from the home again, so earlier places come back; otherwise they start
 * from the current layout. litPart does the deriving: it splits the lit monitors into touching
 * groups, joins them by cheap moves, shifts the result to the origin and ensures a primary.
 * brokenRule tests a layout separately; the planners do not call it. No state is kept between
 * calls.
 */
#include "OrvaneCore/LayoutPlanner.hpp"

#include "OrvaneCore/Translation.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <numeric>
#include <tuple>

namespace orvane::layout {
namespace {

// The comparisons are strict, so monitors that only touch do not overlap: one ending at x = 1920
// and one starting there are neighbours.
bool overlaps(const Rect& a, const Rect& b) {
    return a.x < b.right() && b.x < a.right() && a.y < b.bottom() && b.y < a.bottom();
}

// They share a piece of an edge longer than a point.
bool shareEdge(const Rect& a, const Rect& b) {
    // Touching at a corner is not enough: with 1920x1080 at (0, 0) and another monitor at (1920,
    // 1080), b.y < a.bottom() is 1080 < 1080, so the result is false.
    if (a.right() == b.x || b.right() == a.x) {
        return a.y < b.bottom() && b.y < a.bottom();
    }
    if (a.bottom() == b.y || b.bottom() == a.y) {
        return a.x < b.right() && b.x < a.right();
    }
    return false;
}

// Fractional scales may come back rounded: 1.3333 and 1.333333 count as the same.
bool sameScale(double a, double b) {
    return std::abs(a - b) < 0.001;
}

// Works on a copy, so callers can try a move without changing the layout. The sum is made in 64
// bits, but the result has to fit in 32.
Rect moved(Rect rect, std::int64_t dx, std::int64_t dy) {
    rect.x = static_cast<std::int32_t>(rect.x + dx);
    rect.y = static_cast<std::int32_t>(rect.y + dy);
    return rect;
}

void moveToOrigin(Layout& layout) {
    if (layout.empty()) {
        return;
    }
    std::int32_t minX = std::numeric_limits<std::int32_t>::max();
    std::int32_t minY = std::numeric_limits<std::int32_t>::max();
    for (const Monitor& monitor : layout) {
        minX = std::min(minX, monitor.rect.x);
        minY = std::min(minY, monitor.rect.y);
    }
    for (Monitor& monitor : layout) {
        // Widened before the negation, because the lowest 32-bit value has no positive counterpart
        // in 32 bits.
        monitor.rect = moved(monitor.rect, -std::int64_t{minX}, -std::int64_t{minY});
    }
}

// Groups of monitors that reach one another through shared edges (or overlap, which a layout a
// server accepted can only have for monitors showing the same picture).
std::vector<std::vector<std::size_t>> groups(const Layout& layout) {
    // Union-find: each monitor starts as its own root, and every touching pair merges two trees. A
    // chain A-B-C thus becomes one group although A and C never touch.
    std::vector<std::size_t> parent(layout.size());
    std::iota(parent.begin(), parent.end(), std::size_t{0});
    const auto root = [&](std::size_t i) {
        while (parent[i] != i) {
            // Pointing each visited node at its grandparent shortens the path for later lookups.
            i = parent[i] = parent[parent[i]];
        }
        return i;
    };
    for (std::size_t i = 0; i < layout.size(); ++i) {
        for (std::size_t j = i + 1; j < layout.size(); ++j) {
            if (shareEdge(layout[i].rect, layout[j].rect) ||
                overlaps(layout[i].rect, layout[j].rect)) {
                parent[root(i)] = root(j);
            }
        }
    }
    std::vector<std::vector<std::size_t>> result;
    // Going up through the indices orders the groups by their lowest index, an order litPart keeps
    // for groups of equal rank.
    for (std::size_t i = 0; i < layout.size(); ++i) {
        const std::size_t r = root(i);
        auto found = std::find_if(result.begin(), result.end(),
                                  [&](const auto& group) { return root(group.front()) == r; });
        if (found == result.end()) {
            result.push_back({i});
        } else {
            found->push_back(i);
        }
    }
    return result;
}

struct Move {
    std::int64_t dx = 0;
    std::int64_t dy = 0;
    std::int64_t cost() const { return std::llabs(dx) + std::llabs(dy); }
};

// The moves that put `b` against one side of `a`: along the side as little as needed for the two
// to share an edge (not at all when they already would).
std::vector<Move> movesAgainst(const Rect& a, const Rect& b) {
    std::vector<Move> moves;
    const auto across = [](std::int64_t start, std::int64_t end, std::int64_t otherStart,
                           std::int64_t otherEnd) {
        // Shift of [otherStart, otherEnd) so that it overlaps [start, end).
        if (otherStart < end && start < otherEnd) {
            return std::vector<std::int64_t>{0};
        }
        // Without overlap there are two choices, aligning the starts or the ends. For a side 0 to
        // 1080 and a monitor from 2000 to 2720 the shifts are -2000 and -1640.
        return std::vector<std::int64_t>{start - otherStart, end - otherEnd};
    };
    for (const std::int64_t dy : across(a.y, a.bottom(), b.y, b.bottom())) {
        moves.push_back({a.right() - b.x, dy});
        moves.push_back({a.x - b.right(), dy});
    }
    for (const std::int64_t dx : across(a.x, a.right(), b.x, b.right())) {
        moves.push_back({dx, a.bottom() - b.y});
        moves.push_back({dx, a.y - b.bottom()});
    }
    return moves;
}

// The cheapest move of the monitors `group` of `layout` that makes them share an edge with the
// monitors `placed` and overlap none of them.
std::optional<Move> bestMove(const Layout& layout, const std::vector<std::size_t>& placed,
                             const std::vector<std::size_t>& group) {
    std::optional<Move> best;
    for (const std::size_t a : placed) {
        for (const std::size_t b : group) {
            for (const Move& move : movesAgainst(layout[a].rect, layout[b].rect)) {
                // Equal costs are settled by dx and then dy, so the result does not depend on the
                // order in which the pairs are tried. The comparison also spares the overlap test
                // below for moves that could not win.
                if (best && std::tuple(move.cost(), move.dx, move.dy) >=
                                std::tuple(best->cost(), best->dx, best->dy)) {
                    continue;
                }
                // The move is found from one pair, but the whole group travels with it, so every
                // member is tested against everything placed.
                const bool clear = std::none_of(group.begin(), group.end(), [&](std::size_t g) {
                    const Rect rect = moved(layout[g].rect, move.dx, move.dy);
                    return std::any_of(placed.begin(), placed.end(), [&](std::size_t p) {
                        return overlaps(rect, layout[p].rect);
                    });
                });
                if (clear) {
                    best = move;
                }
            }
        }
    }
    return best;
}

// Joins every group of `layout` to the first, the cheapest move first.
void join(Layout& layout, std::vector<std::vector<std::size_t>> rest) {
    // `rest` must hold at least one group. The first never moves; the others are brought to it.
    std::vector<std::size_t> placed = rest.front();
    rest.erase(rest.begin());
    while (!rest.empty()) {
        std::size_t chosen = 0;
        std::optional<Move> chosenMove;
        for (std::size_t i = 0; i < rest.size(); ++i) {
            const std::optional<Move> move = bestMove(layout, placed, rest[i]);
            // Moves are worked out afresh in each round, since a group just placed offers new
            // sides to the remaining ones. On equal cost the earlier group goes first.
            if (move && (!chosenMove || move->cost() < chosenMove->cost())) {
                chosen = i;
                chosenMove = move;
            }
        }
        // There is always a move (to the right of everything placed); kept for safety.
        const Move move = chosenMove.value_or(Move{});
        for (const std::size_t g : rest[chosen]) {
            layout[g].rect = moved(layout[g].rect, move.dx, move.dy);
            placed.push_back(g);
        }
        rest.erase(rest.begin() + static_cast<std::ptrdiff_t>(chosen));
    }
}

bool byId(const Monitor& a, const Monitor& b) {
    return a.id < b.id;
}

// Sorting a copy makes the plan independent of the order in which the home lists its monitors.
Layout sortedById(Layout layout) {
    std::sort(layout.begin(), layout.end(), byId);
    return layout;
}

std::optional<std::string> primaryOf(const Layout& layout) {
    const auto found = std::find_if(layout.begin(), layout.end(),
                                    [](const Monitor& monitor) { return monitor.primary; });
    return found == layout.end() ? std::nullopt : std::optional(found->id);
}

// Sets every flag, not just one, so an id that is not in the layout leaves no primary at all.
void makePrimary(Layout& layout, const std::string& id) {
    for (Monitor& monitor : layout) {
        monitor.primary = monitor.id == id;
    }
}

// The lit monitor nearest the origin (top first, then left) becomes primary when none is.
void ensurePrimary(Layout& layout) {
    if (layout.empty() || primaryOf(layout)) {
        return;
    }
    const auto nearest =
        std::min_element(layout.begin(), layout.end(), [](const Monitor& a, const Monitor& b) {
            return std::tie(a.rect.y, a.rect.x, a.id) < std::tie(b.rect.y, b.rect.x, b.id);
        });
    nearest->primary = true;
}

std::set<std::string> idsOf(const Layout& layout) {
    std::set<std::string> ids;
    for (const Monitor& monitor : layout) {
        ids.insert(monitor.id);
    }
    return ids;
}

// The monitors of `home` that are not lit in `current`; none when `current` lights one that the
// home does not know.
std::optional<std::set<std::string>> darkIn(const Layout& home, const Layout& current) {
    // An id repeated in `current` also gives no value, because its second erase finds nothing.
    std::set<std::string> dark = idsOf(home);
    for (const Monitor& monitor : current) {
        if (dark.erase(monitor.id) == 0) {
            return std::nullopt;
        }
    }
    return dark;
}

// Order and primary are left out of the comparison on purpose: a user who only chose another
// primary has not moved anything, and keepChosenPrimary deals with that choice.
bool samePlaces(const Layout& a, const Layout& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (const Monitor& monitor : a) {
        const Monitor* other = find(b, monitor.id);
        if (other == nullptr || other->rect != monitor.rect ||
            !sameScale(other->scale, monitor.scale) || other->transform != monitor.transform) {
            return false;
        }
    }
    return true;
}

// Whether `current` is what `home` gives with the monitors dark now: nothing was moved since.
bool matches(const Layout& current, const Layout& home) {
    const auto dark = darkIn(home, current);
    // litPart starts its result at the origin, so `current` must start there too in order to
    // match.
    return dark && samePlaces(litPart(home, *dark), current);
}

// The primary of `planned`, unless the user chose another one in `current` than the home would
// have given (`expected`): that choice stays while its monitor is lit.
void keepChosenPrimary(Layout& planned, const Layout& current, const Layout& expected) {
    // If the home's primary A is dark and B stands in for it, B is also the expected primary and
    // is not held on to, so A gets the role back when it is lit. Only a different choice, say C,
    // is carried over.
    const auto chosen = primaryOf(current);
    if (chosen && chosen != primaryOf(expected) && find(planned, *chosen) != nullptr) {
        makePrimary(planned, *chosen);
    }
}

// The places against the sides of the lit monitors where `size` overlaps none of them, the one
// nearest `wanted` first.
Rect nearestFreePlace(const Layout& lit, const Rect& wanted) {
    std::optional<Rect> best;
    std::int64_t bestDistance = 0;
    for (const Monitor& other : lit) {
        for (const Move& move : movesAgainst(other.rect, wanted)) {
            const Rect place = moved(wanted, move.dx, move.dy);
            if (std::any_of(lit.begin(), lit.end(),
                            [&](const Monitor& m) { return overlaps(m.rect, place); })) {
                continue;
            }
            // Squared straight-line distance, unlike Move::cost(): a shift of (3, 4) counts 25
            // here and 7 there. A wanted place that is free and already shares an edge has
            // distance 0 and is kept.
            const std::int64_t distance = move.dx * move.dx + move.dy * move.dy;
            if (!best || distance < bestDistance) {
                best = place;
                bestDistance = distance;
            }
        }
    }
    return best.value_or(wanted);
}

} // namespace

// The pointer refers into `layout` and is good only until that layout is changed or destroyed.
const Monitor* find(const Layout& layout, const std::string& id) {
    const auto found = std::find_if(layout.begin(), layout.end(),
                                    [&](const Monitor& monitor) { return monitor.id == id; });
    return found == layout.end() ? nullptr : &*found;
}

// Gives the text of the first broken rule found, or no value when all hold. The empty case has to
// come first, as front() below needs a monitor.
std::optional<std::string> brokenRule(const Layout& layout, const Rules& rules) {
    if (layout.empty()) {
        return _("No display would be connected.");
    }
    std::int64_t minX = std::numeric_limits<std::int64_t>::max();
    std::int64_t minY = std::numeric_limits<std::int64_t>::max();
    for (std::size_t i = 0; i < layout.size(); ++i) {
        const Monitor& monitor = layout[i];
        if (monitor.rect.width <= 0 || monitor.rect.height <= 0) {
            return formatText(_("The display {monitor} would have no size."),
                              {{"monitor", monitor.id}});
        }
        minX = std::min<std::int64_t>(minX, monitor.rect.x);
        minY = std::min<std::int64_t>(minY, monitor.rect.y);
        for (std::size_t j = i + 1; j < layout.size(); ++j) {
            if (monitor.id == layout[j].id) {
                return formatText(_("The display {monitor} would be placed twice."),
                                  {{"monitor", monitor.id}});
            }
            if (overlaps(monitor.rect, layout[j].rect)) {
                return formatText(_("The displays {first} and {second} would overlap."),
                                  {{"first", monitor.id}, {"second", layout[j].id}});
            }
        }
        if (rules.oneScale && !sameScale(monitor.scale, layout.front().scale)) {
            return _("The displays would not all have the same scale.");
        }
    }
    if (minX != 0 || minY != 0) {
        return _("The layout would not start at the top-left corner of the desktop.");
    }
    // groups() also links overlapping monitors, so this test means "touching" only because
    // overlaps were refused above.
    if (groups(layout).size() != 1) {
        return _("The displays would not all touch one another.");
    }
    if (std::count_if(layout.begin(), layout.end(), [](const Monitor& m) { return m.primary; }) !=
        1) {
        return _("Not exactly one display would be primary.");
    }
    return std::nullopt;
}

// With three monitors 1920 wide in a row, A, B and C, and B dark, A and C form two groups. If A is
// primary it stays, and C moves by 1920 - 3840 = -1920 to close the gap.
Layout litPart(const Layout& home, const std::set<std::string>& dark) {
    Layout lit;
    for (const Monitor& monitor : sortedById(home)) {
        if (dark.count(monitor.id) == 0) {
            lit.push_back(monitor);
        }
    }
    if (lit.empty()) {
        return lit;
    }
    auto parts = groups(lit);
    // The largest group stays where it is; a tie goes to the primary's, then to the one nearest
    // the origin.
    const auto rank = [&](const std::vector<std::size_t>& group) {
        bool primary = false;
        std::tuple<std::int32_t, std::int32_t> nearest{std::numeric_limits<std::int32_t>::max(),
                                                       std::numeric_limits<std::int32_t>::max()};
        for (const std::size_t i : group) {
            primary = primary || lit[i].primary;
            nearest = std::min(nearest, std::tuple(lit[i].rect.y, lit[i].rect.x));
        }
        // Smaller ranks sort first, so the size is negated (-2 comes before -1) and `!primary` is
        // false for the group that has the primary.
        return std::tuple(-static_cast<std::int64_t>(group.size()), !primary, nearest);
    };
    std::stable_sort(parts.begin(), parts.end(),
                     [&](const auto& a, const auto& b) { return rank(a) < rank(b); });
    join(lit, std::move(parts));
    // Joining can leave free space at the top or left, or push monitors to negative places. The
    // primary is settled after that, from the final positions.
    moveToOrigin(lit);
    ensurePrimary(lit);
    return lit;
}

std::optional<OffPlan> planOff(const Layout& current, const std::string& id,
                               const std::vector<Layout>& homes, const Rules& rules) {
    // The last lit monitor cannot be switched off, nor one that is not lit.
    if (find(current, id) == nullptr || current.size() < 2) {
        return std::nullopt;
    }
    OffPlan plan;
    // Without a matching home the current layout becomes the home. Otherwise the older one is
    // kept: with B of A, B, C already dark, switching C off still records the places of all three.
    plan.home = current;
    for (const Layout& home : homes) {
        if (find(home, id) != nullptr && matches(current, home)) {
            plan.home = home;
            break;
        }
    }
    std::set<std::string> dark = darkIn(plan.home, current).value_or(std::set<std::string>{});
    // Has to be computed before `id` joins the dark set, since it stands for the layout as it is
    // now.
    const Layout expected = litPart(plan.home, dark);
    dark.insert(id);
    plan.lit = litPart(plan.home, dark);
    keepChosenPrimary(plan.lit, current, expected);
    if (rules.oneScale) {
        for (Monitor& monitor : plan.lit) {
            monitor.scale = current.front().scale;
        }
    }
    return plan;
}

Layout planOn(const Layout& current, Monitor monitor, const Layout& home, const Rules& rules) {
    if (rules.oneScale && !current.empty()) {
        monitor.scale = current.front().scale;
    }
    const Monitor* before = find(home, monitor.id);
    // The home is used only if the monitor still has the size it had there, is not lit yet, and
    // nothing was moved since; its old place might not fit otherwise.
    if (before != nullptr && before->rect.width == monitor.rect.width &&
        before->rect.height == monitor.rect.height && find(current, monitor.id) == nullptr &&
        matches(current, home)) {
        // matches() was true, so darkIn() is known to have a value here.
        std::set<std::string> dark = *darkIn(home, current);
        const Layout expected = litPart(home, dark);
        dark.erase(monitor.id);
        Layout planned = litPart(home, dark);
        keepChosenPrimary(planned, current, expected);
        // The home may hold another scale for the returning monitor, so the common one taken from
        // `current` above is written over all of them.
        if (rules.oneScale) {
            for (Monitor& lit : planned) {
                lit.scale = monitor.scale;
            }
        }
        return planned;
    }
    Layout planned = current;
    // Dropping an entry with the same id first keeps a monitor that is already lit from being
    // placed twice.
    planned.erase(std::remove_if(planned.begin(), planned.end(),
                                 [&](const Monitor& m) { return m.id == monitor.id; }),
                  planned.end());
    if (!planned.empty()) {
        monitor.rect = nearestFreePlace(planned, monitor.rect);
    }
    // The flag is taken from the others before the new primary is added, or the layout would have
    // two.
    if (monitor.primary) {
        makePrimary(planned, "");
    }
    planned.push_back(monitor);
    moveToOrigin(planned);
    // Needed when the entry dropped above was the primary and the monitor replacing it is not.
    ensurePrimary(planned);
    return planned;
}

} // namespace orvane::layout
