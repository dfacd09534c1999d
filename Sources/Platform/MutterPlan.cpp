/*
 * Computes the monitor layout to request when one connector is switched on or off, working only on
 * the given state. planSwitch() picks the direction; both paths turn the lit logical monitors into
 * a list of Placed rectangles, edit that list, and pass it to requestOf(), which settles the
 * primary monitor and the origin. Switching off closes the gap and records the old place in a
 * RememberedMonitor; switching on uses that record to open the gap again. The record's JSON form
 * lets it be stored between the two.
 */
#include "Platform/MutterPlan.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace orvane::mutter {
namespace {

// A logical monitor with its size in layout coordinates. right() and bottom() are exclusive: x = 0
// with width 1920 gives right() = 1920, where a neighbour may start.
struct Placed {
    LogicalConfig config;
    Extent extent;
    std::int32_t right() const { return config.x + extent.width; }
    std::int32_t bottom() const { return config.y + extent.height; }
};

// The comparisons are strict, so rectangles that only share an edge do not overlap.
bool overlaps(const Placed& a, const Placed& b) {
    return a.config.x < b.right() && b.config.x < a.right() && a.config.y < b.bottom() &&
           b.config.y < a.bottom();
}

// Scales are fractions held as doubles and may come back from JSON, so they are compared with a
// tolerance.
bool sameScale(double a, double b) {
    return std::abs(a - b) < 0.001;
}

// The lit layout of `state` as ApplyMonitorsConfig arguments, each monitor in its current mode.
std::vector<Placed> currentLayout(const State& state) {
    std::vector<Placed> layout;
    for (const LogicalMonitor& logical : state.logicalMonitors) {
        Placed placed;
        placed.config = {logical.x,         logical.y,       logical.scale,
                         logical.transform, logical.primary, {}};
        for (const std::string& connector : logical.monitors) {
            const Monitor* monitor = state.monitor(connector);
            const Mode* mode = monitor != nullptr ? monitor->currentMode() : nullptr;
            // A monitor without a current mode has no mode id to request, so it is left out; a
            // logical monitor left with no monitors is dropped below.
            if (mode != nullptr) {
                placed.config.monitors.emplace_back(connector, mode->id);
            }
        }
        placed.extent = extentOf(state, logical);
        if (!placed.config.monitors.empty()) {
            layout.push_back(std::move(placed));
        }
    }
    return layout;
}

// Makes the logical monitor nearest the origin primary when none is, as happens after the primary
// one was switched off. An existing primary is kept.
void movePrimaryNearOrigin(std::vector<Placed>& layout) {
    if (layout.empty() || std::any_of(layout.begin(), layout.end(),
                                      [](const Placed& p) { return p.config.primary; })) {
        return;
    }
    const auto nearest =
        std::min_element(layout.begin(), layout.end(), [](const Placed& a, const Placed& b) {
            const auto distance = [](const Placed& p) {
                // Widened to 64 bits because the square of a coordinate such as 50000 is
                // 2,500,000,000, beyond the 32-bit signed range.
                return static_cast<std::int64_t>(p.config.x) * p.config.x +
                       static_cast<std::int64_t>(p.config.y) * p.config.y;
            };
            return distance(a) < distance(b);
        });
    nearest->config.primary = true;
}

// Shifts the whole layout so that its smallest x and y become 0, keeping relative positions: x
// values 1920 and 3840 become 0 and 1920.
void moveToOrigin(std::vector<Placed>& layout) {
    if (layout.empty()) {
        return;
    }
    std::int32_t minX = std::numeric_limits<std::int32_t>::max();
    std::int32_t minY = std::numeric_limits<std::int32_t>::max();
    for (const Placed& placed : layout) {
        minX = std::min(minX, placed.config.x);
        minY = std::min(minY, placed.config.y);
    }
    for (Placed& placed : layout) {
        placed.config.x -= minX;
        placed.config.y -= minY;
    }
}

// Moves the logical monitors that lie wholly beyond `edge` (to the right when `horizontal`,
// else below) by `distance`, negative to move them in.
void shiftBeyond(std::vector<Placed>& layout, bool horizontal, std::int32_t edge,
                 std::int32_t distance) {
    for (Placed& placed : layout) {
        if (horizontal && placed.config.x >= edge) {
            placed.config.x += distance;
        } else if (!horizontal && placed.config.y >= edge) {
            placed.config.y += distance;
        }
    }
}

// Whether a hole of `gone`'s size beside the others is better closed sideways than upwards: the
// logical monitors that share its rows are the ones it stood among.
bool inRow(const std::vector<Placed>& layout, const Placed& gone) {
    for (const Placed& placed : layout) {
        if (placed.config.y < gone.bottom() && gone.config.y < placed.bottom()) {
            return true;
        }
    }
    // With nothing left to compare, the hole counts as sideways, so closedUpwards stays false.
    return layout.empty();
}

// The primary is chosen before the move to the origin, so distances are measured in the
// coordinates the state reported. The layout is taken by value because its configs are moved out.
ApplyRequest requestOf(const State& state, std::vector<Placed> layout) {
    movePrimaryNearOrigin(layout);
    moveToOrigin(layout);
    ApplyRequest request;
    request.serial = state.serial;
    for (Placed& placed : layout) {
        request.logicalMonitors.push_back(std::move(placed.config));
    }
    return request;
}

SwitchPlan switchOff(const State& state, const Monitor& monitor, const LogicalMonitor& logical) {
    const Mode* mode = monitor.currentMode();
    const std::size_t lit =
        std::count_if(state.logicalMonitors.begin(), state.logicalMonitors.end(),
                      [](const LogicalMonitor& l) { return !l.monitors.empty(); });
    // Refuses only when the screen would go dark: a single lit logical monitor that mirrors two
    // connectors may still lose one of them.
    if (lit <= 1 && logical.monitors.size() <= 1) {
        return {failure::lastMonitor, std::nullopt, std::nullopt};
    }
    SwitchPlan plan;
    // Without a current mode there is no size or refresh rate to look for later, so nothing is
    // remembered.
    if (mode != nullptr) {
        plan.remember =
            RememberedMonitor{mode->width,       mode->height,    mode->refresh,
                              logical.x,         logical.y,       logical.scale,
                              logical.transform, logical.primary, logical.monitors.size() > 1};
    }
    std::vector<Placed> layout = currentLayout(state);
    const auto own = std::find_if(layout.begin(), layout.end(), [&](const Placed& p) {
        return p.config.x == logical.x && p.config.y == logical.y &&
               std::any_of(p.config.monitors.begin(), p.config.monitors.end(),
                           [&](const auto& m) { return m.first == monitor.connector; });
    });
    if (own != layout.end()) {
        auto& monitors = own->config.monitors;
        monitors.erase(std::remove_if(monitors.begin(), monitors.end(),
                                      [&](const auto& m) { return m.first == monitor.connector; }),
                       monitors.end());
        // When a mirror partner remains, the rectangle stays in use and no gap has to be closed.
        if (monitors.empty()) {
            // Copied first, because erasing the element invalidates `own`.
            const Placed gone = *own;
            layout.erase(own);
            // In a row of three 1920-wide monitors at 0, 1920 and 3840, removing the middle one
            // moves the last by -1920 to 1920. In a column of 1080-high ones, removing the one at
            // y = 0 moves its neighbour from 1080 to 0, and closedUpwards records the direction
            // for switchOn().
            if (inRow(layout, gone)) {
                shiftBeyond(layout, true, gone.right(), -gone.extent.width);
            } else {
                shiftBeyond(layout, false, gone.bottom(), -gone.extent.height);
                if (plan.remember) {
                    plan.remember->closedUpwards = true;
                }
            }
        }
    }
    plan.request = requestOf(state, std::move(layout));
    return plan;
}

// The size has to match exactly, while the refresh rate only has to be the closest: for a
// remembered 59.95, a 60 Hz mode wins over a 50 Hz one. On a tie the earlier mode stays; null
// means no mode has that size.
const Mode* rememberedMode(const Monitor& monitor, const RememberedMonitor& place) {
    const Mode* best = nullptr;
    for (const Mode& mode : monitor.modes) {
        if (mode.width != place.width || mode.height != place.height) {
            continue;
        }
        if (best == nullptr ||
            std::abs(mode.refresh - place.refresh) < std::abs(best->refresh - place.refresh)) {
            best = &mode;
        }
    }
    return best;
}

SwitchPlan switchOn(const State& state, const Monitor& monitor,
                    const std::optional<RememberedMonitor>& remembered) {
    const Mode* mode = remembered ? rememberedMode(monitor, *remembered) : nullptr;
    // The remembered place is used only when its mode size still exists. Otherwise the monitor is
    // treated as new: preferred mode, preferred scale, and a place at the right end.
    const bool restoring = mode != nullptr;
    if (!restoring) {
        mode = monitor.preferredMode();
    }
    if (mode == nullptr) {
        return {failure::noMode, std::nullopt, std::nullopt};
    }
    Placed placed;
    placed.config.monitors.emplace_back(monitor.connector, mode->id);
    placed.config.scale = mode->preferredScale > 0 ? mode->preferredScale : 1;
    if (restoring) {
        const bool supported =
            std::any_of(mode->supportedScales.begin(), mode->supportedScales.end(),
                        [&](double s) { return sameScale(s, remembered->scale); });
        // A scale this mode does not support is replaced by the preferred one, while transform and
        // position are still restored.
        if (supported) {
            placed.config.scale = remembered->scale;
        }
        placed.config.transform = remembered->transform;
        placed.config.primary = remembered->primary;
        placed.config.x = remembered->x;
        placed.config.y = remembered->y;
    }
    // Computed only now because the extent depends on the final scale and transform.
    placed.extent = extentOf(*mode, placed.config.scale, placed.config.transform, state.layoutMode);

    std::vector<Placed> layout = currentLayout(state);
    // A returning primary takes the role back, so the others give it up first and the request does
    // not hold two.
    if (placed.config.primary) {
        for (Placed& other : layout) {
            other.config.primary = false;
        }
    }
    bool joined = false;
    if (restoring && remembered->mirrored) {
        // A mirror it left: the same rectangle, shown the same way.
        for (Placed& other : layout) {
            if (other.config.x == placed.config.x && other.config.y == placed.config.y &&
                other.extent.width == placed.extent.width &&
                other.extent.height == placed.extent.height &&
                sameScale(other.config.scale, placed.config.scale) &&
                other.config.transform == placed.config.transform) {
                other.config.monitors.push_back(placed.config.monitors.front());
                // The loop above may have cleared this flag for the sake of the returning monitor,
                // so joining its rectangle has to set it again.
                other.config.primary = other.config.primary || placed.config.primary;
                joined = true;
                break;
            }
        }
    }
    // Reverses the closing done by switchOff(). If a monitor at 0 was removed and its neighbour
    // moved from 1920 to 0, the two now overlap; moving everything from x = 0 on by 1920 puts the
    // neighbour back at 1920.
    if (restoring && !joined) {
        if (std::any_of(layout.begin(), layout.end(),
                        [&](const Placed& other) { return overlaps(other, placed); })) {
            if (remembered->closedUpwards) {
                shiftBeyond(layout, false, placed.config.y, placed.extent.height);
            } else {
                shiftBeyond(layout, true, placed.config.x, placed.extent.width);
            }
        }
    }
    if (!joined) {
        // Checked again because shiftBeyond() moves only monitors that start at or past the edge.
        // One spanning 0 to 2560 stays put when the place starts at 1920, so the overlap remains
        // and the monitor goes to the right end instead, at x = 2560 if nothing reaches further.
        const bool clear = std::none_of(layout.begin(), layout.end(), [&](const Placed& other) {
            return overlaps(other, placed);
        });
        if (!restoring || !clear) {
            std::int32_t right = 0;
            for (const Placed& other : layout) {
                right = std::max(right, other.right());
            }
            placed.config.x = right;
            placed.config.y = 0;
        }
        layout.push_back(std::move(placed));
    }
    return {0, requestOf(state, std::move(layout)), std::nullopt};
}

} // namespace

// The keys have to stay the same as those fromJson() reads, since it rejects a record lacking any
// of them.
nlohmann::json RememberedMonitor::toJson() const {
    return {{"width", width},
            {"height", height},
            {"refresh", refresh},
            {"x", x},
            {"y", y},
            {"scale", scale},
            {"transform", transform},
            {"primary", primary},
            {"mirrored", mirrored},
            {"closedUpwards", closedUpwards}};
}

// Accepts a record whole or not at all: a missing key or a wrong type throws inside the try and
// yields none, as does a value out of range. switchOn() then falls back to the preferred mode.
std::optional<RememberedMonitor> RememberedMonitor::fromJson(const nlohmann::json& json) {
    if (!json.is_object()) {
        return std::nullopt;
    }
    try {
        RememberedMonitor place;
        place.width = json.at("width").get<std::int32_t>();
        place.height = json.at("height").get<std::int32_t>();
        place.refresh = json.at("refresh").get<double>();
        place.x = json.at("x").get<std::int32_t>();
        place.y = json.at("y").get<std::int32_t>();
        place.scale = json.at("scale").get<double>();
        place.transform = json.at("transform").get<std::uint32_t>();
        place.primary = json.at("primary").get<bool>();
        place.mirrored = json.at("mirrored").get<bool>();
        place.closedUpwards = json.at("closedUpwards").get<bool>();
        // Writing the scale test as !(scale > 0) also rejects NaN, which `scale <= 0` would let
        // through.
        if (!json.at("primary").is_boolean() || !json.at("mirrored").is_boolean() ||
            !json.at("closedUpwards").is_boolean() || place.width <= 0 || place.height <= 0 ||
            !(place.scale > 0) || place.transform > 7) {
            return std::nullopt;
        }
        return place;
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
}

// A connector counts as lit when some logical monitor holds it. Asking for the condition it is
// already in returns a default plan, so repeating a switch computes no new layout; `remembered`
// matters only when switching on.
SwitchPlan planSwitch(const State& state, const std::string& connector, bool enabled,
                      const std::optional<RememberedMonitor>& remembered) {
    const Monitor* monitor = state.monitor(connector);
    if (monitor == nullptr) {
        return {failure::unknownMonitor, std::nullopt, std::nullopt};
    }
    const LogicalMonitor* logical = state.logicalMonitorOf(connector);
    if (enabled) {
        return logical != nullptr ? SwitchPlan{} : switchOn(state, *monitor, remembered);
    }
    return logical == nullptr ? SwitchPlan{} : switchOff(state, *monitor, *logical);
}

} // namespace orvane::mutter
