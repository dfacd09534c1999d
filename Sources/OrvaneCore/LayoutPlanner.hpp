#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

// Where the lit monitors go when one of them goes dark and when one comes back, the same for
// every display server. The adapters translate their server's state into a Layout and the
// planned Layout back into their server's requests; everything decided about places is here.
//
// The layout a monitor comes back into is its home: the whole layout as it was before the first
// of the monitors now dark went dark. The lit layout is a function of the home and of which of
// its monitors are dark, whatever the order they went dark in, so a monitor that comes back
// while nothing else was moved finds the layout it left, in any order of several coming back.
namespace orvane::layout {

struct Rect {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int64_t right() const { return std::int64_t{x} + width; }
    std::int64_t bottom() const { return std::int64_t{y} + height; }
    friend bool operator==(const Rect&, const Rect&) = default;
};

// One lit monitor (or several showing the same picture), in the server's coordinates.
struct Monitor {
    // The adapter's name for it (a connector), unique within a layout.
    std::string id;
    Rect rect;
    double scale = 1;
    std::uint32_t transform = 0;
    bool primary = false;
    friend bool operator==(const Monitor&, const Monitor&) = default;
};

using Layout = std::vector<Monitor>;

// What the display server at hand accepts beyond the rules every layout obeys: no two monitors
// overlap, every monitor is reachable from every other through edges they share, the top-left
// corner of the layout is at the origin, and exactly one monitor is primary.
struct Rules {
    // GNOME on X11: every monitor has the same scale.
    bool oneScale = false;
};

// The first rule `layout` breaks, as a sentence; none when it obeys them all.
std::optional<std::string> brokenRule(const Layout& layout, const Rules& rules);

// The lit layout of `home` with the monitors in `dark` switched off: the others keep their
// places relative to one another wherever they still touch; a group cut off from the rest moves
// the shortest way that makes it share an edge with the rest again. The primary monitor stays
// when it is lit, else the one nearest the origin takes over. Depends only on the home and the
// set, never on an order.
Layout litPart(const Layout& home, const std::set<std::string>& dark);

struct OffPlan {
    // The layout to apply.
    Layout lit;
    // The home to remember with the monitor.
    Layout home;
    friend bool operator==(const OffPlan&, const OffPlan&) = default;
};

// Monitor `id` of `current` switched off. `homes` are those remembered with the monitors dark
// now: the first that `current` still matches (nothing was moved since) stays the home;
// otherwise `current` becomes it. No value when `id` is not lit or it is the last lit monitor.
std::optional<OffPlan> planOff(const Layout& current, const std::string& id,
                               const std::vector<Layout>& homes, const Rules& rules);

// `monitor` switched on into `current`, with the home remembered with it (empty when none).
// `monitor` is as it will be lit: its size, scale, transform, whether it was primary, and the
// place it had (used when it cannot go back exactly). When `current` is what its home gives
// with the monitors dark now, the result is what the home gives with this one lit again — the
// home itself once all are back, primary included. Otherwise it goes against the edge of the lit
// layout nearest to its old place, and becomes primary if it was.
Layout planOn(const Layout& current, Monitor monitor, const Layout& home, const Rules& rules);

const Monitor* find(const Layout& layout, const std::string& id);

} // namespace orvane::layout
