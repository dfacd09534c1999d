/*
 * Computes, from one reading of the compositor's state, the whole layout to request when one
 * monitor goes on or off. planSwitch looks the monitor up, returns an empty plan when nothing has
 * to change, and otherwise hands over to switchOff or switchOn. Both copy the lit layout into a
 * list of Placed, get the new places from the layout planner (or keep the present ones when a
 * mirror leaves or rejoins), and let requestOf merge the two lists into a request. The lists are
 * matched by the first connector of each logical monitor, so that name must agree in both. The
 * compositor is not called here, and nothing is stored.
 */
#include "Platform/Gnome/MutterPlan.hpp"

#include "OrvaneCore/LayoutJson.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace orvane::mutter {
namespace {

// Keeps the size on the desktop beside the call's arguments: LogicalConfig has no size, but the
// planner and the mirror test in switchOn need whole rectangles.
struct Placed {
    LogicalConfig config;
    Extent extent;
    std::int32_t right() const { return config.x + extent.width; }
    std::int32_t bottom() const { return config.y + extent.height; }
};

// Scales are doubles, so they are compared with a tolerance: 1.25 and 1.2504 count as the same,
// 1.25 and 1.5 do not.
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
            // A monitor without a current mode has no mode ID to send, so it is left out of the
            // request.
            if (mode != nullptr) {
                placed.config.monitors.emplace_back(connector, mode->id);
            }
        }
        placed.extent = extentOf(state, logical);
        // Dropping a logical monitor that ended up with no monitors lets plannerMonitor and
        // switchOn call front() on every entry.
        if (!placed.config.monitors.empty()) {
            layout.push_back(std::move(placed));
        }
    }
    return layout;
}

// The planner and the last check in requestOf both take their rules from here, so that they judge
// a layout alike.
layout::Rules rulesOf(const State& state) {
    return {state.globalScaleRequired};
}

// `placed` must hold at least one monitor. Its first connector becomes the planner's id, by which
// requestOf finds the place again.
layout::Monitor plannerMonitor(const Placed& placed) {
    return {placed.config.monitors.front().first,
            {placed.config.x, placed.config.y, placed.extent.width, placed.extent.height},
            placed.config.scale,
            placed.config.transform,
            placed.config.primary};
}

// The logical monitors for the planner, each named by its first monitor.
layout::Layout plannerLayout(const std::vector<Placed>& layout) {
    layout::Layout result;
    for (const Placed& placed : layout) {
        result.push_back(plannerMonitor(placed));
    }
    return result;
}

// The request that gives `planned`, each logical monitor of `layout` moved as planned; refused
// when the plan breaks a rule of the compositor or loses a logical monitor.
SwitchPlan requestOf(const State& state, std::vector<Placed> layout,
                     const layout::Layout& planned) {
    // The count catches a logical monitor lost or added by the plan; the lookup by name below
    // catches equal counts with different names.
    if (layout::brokenRule(planned, rulesOf(state)) || planned.size() != layout.size()) {
        return {failure::configurationRefused, std::nullopt, std::nullopt};
    }
    ApplyRequest request;
    // The serial ties the request to the reading it was computed from, so the compositor can tell
    // when its state has moved on since.
    request.serial = state.serial;
    for (Placed& placed : layout) {
        const layout::Monitor* place = layout::find(planned, placed.config.monitors.front().first);
        if (place == nullptr) {
            return {failure::configurationRefused, std::nullopt, std::nullopt};
        }
        // Only place, scale and primary flag come from the plan. Transform, connectors and mode
        // IDs stay as they are in `layout`.
        placed.config.x = place->rect.x;
        placed.config.y = place->rect.y;
        placed.config.scale = place->scale;
        placed.config.primary = place->primary;
        request.logicalMonitors.push_back(std::move(placed.config));
    }
    return {0, std::move(request), std::nullopt};
}

// Takes the monitor out of the lit layout, either from its mirror group or together with its
// logical monitor. What to remember is read from the unchanged state, so it holds the place before
// the planner moves anything.
SwitchPlan switchOff(const State& state, const Monitor& monitor, const LogicalMonitor& logical,
                     const std::vector<layout::Layout>& homes) {
    const Mode* mode = monitor.currentMode();
    const std::size_t lit =
        std::count_if(state.logicalMonitors.begin(), state.logicalMonitors.end(),
                      [](const LogicalMonitor& l) { return !l.monitors.empty(); });
    // One lit logical monitor is no obstacle when it is mirrored: with two connectors showing it,
    // `lit` is 1, but one picture remains after the switch.
    if (lit <= 1 && logical.monitors.size() <= 1) {
        return {failure::lastMonitor, std::nullopt, std::nullopt};
    }
    std::vector<Placed> layout = currentLayout(state);
    const auto own = std::find_if(layout.begin(), layout.end(), [&](const Placed& p) {
        return std::any_of(p.config.monitors.begin(), p.config.monitors.end(),
                           [&](const auto& m) { return m.first == monitor.connector; });
    });
    // currentLayout leaves out monitors without a current mode, so a monitor that belongs to a
    // logical monitor can still be missing here.
    if (own == layout.end()) {
        return {failure::unknownMonitor, std::nullopt, std::nullopt};
    }
    std::optional<RememberedMonitor> remember;
    if (mode != nullptr) {
        remember = RememberedMonitor{mode->width,
                                     mode->height,
                                     mode->refresh,
                                     logical.x,
                                     logical.y,
                                     logical.scale,
                                     logical.transform,
                                     logical.primary,
                                     logical.monitors.size() > 1,
                                     {}};
    }
    SwitchPlan plan;
    if (own->config.monitors.size() > 1) {
        // A mirror leaves; the picture it showed stays where it is, under the name of the
        // monitors left.
        const layout::Layout before = plannerLayout(layout);
        auto& monitors = own->config.monitors;
        monitors.erase(std::remove_if(monitors.begin(), monitors.end(),
                                      [&](const auto& m) { return m.first == monitor.connector; }),
                       monitors.end());
        // The planner's copy was made before the connector was removed, so it may still carry that
        // name. If DP-1 leaves a group of DP-1 and HDMI-1, the entry is renamed to HDMI-1, or
        // requestOf would not find it; if HDMI-1 leaves, the name DP-1 still fits.
        layout::Layout planned = before;
        for (layout::Monitor& placed : planned) {
            if (placed.id == monitor.connector) {
                placed.id = monitors.front().first;
            }
        }
        plan = requestOf(state, std::move(layout), planned);
    } else {
        const auto off = layout::planOff(plannerLayout(layout), own->config.monitors.front().first,
                                         homes, rulesOf(state));
        if (!off) {
            return {failure::lastMonitor, std::nullopt, std::nullopt};
        }
        // This comes after planOff, which needs the full layout and the connector behind `own`.
        // The entry must then go, so that the list matches off->lit in requestOf.
        layout.erase(own);
        plan = requestOf(state, std::move(layout), off->lit);
        if (remember) {
            remember->home = off->home;
        }
    }
    // A refused plan carries nothing to persist, because the monitor stays lit.
    if (plan.error == 0) {
        plan.remember = remember;
    }
    return plan;
}

// The size must match exactly; among those modes the nearest refresh rate wins, and the earlier
// mode on a tie. A remembered 60 with 59.94 and 75 on offer gives 59.94. Returns null when the
// size is gone.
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

// Starts with the mode's own defaults and lays the remembered values over them. The monitor then
// rejoins its mirror, goes back through the planner with its remembered home, or goes to the right
// of the others.
SwitchPlan switchOn(const State& state, const Monitor& monitor,
                    const std::optional<RememberedMonitor>& remembered) {
    const Mode* mode = remembered ? rememberedMode(monitor, *remembered) : nullptr;
    // When the remembered size is no longer offered, the whole remembered place is dropped, not
    // just the mode. `restoring` also implies that `remembered` has a value, which the code below
    // relies on.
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
    std::vector<Placed> layout = currentLayout(state);
    // Where one scale is shared, the newcomer has to take the one in use, and the first lit
    // logical monitor stands for all of them.
    if (state.globalScaleRequired && !layout.empty()) {
        placed.config.scale = layout.front().config.scale;
    }
    if (restoring) {
        const bool supported =
            std::any_of(mode->supportedScales.begin(), mode->supportedScales.end(),
                        [&](double s) { return sameScale(s, remembered->scale); });
        if (supported && !state.globalScaleRequired) {
            placed.config.scale = remembered->scale;
        }
        placed.config.transform = remembered->transform;
        placed.config.primary = remembered->primary;
        placed.config.x = remembered->x;
        placed.config.y = remembered->y;
    }
    // Mode, scale and transform must be settled before this, since all of them shape the rectangle
    // that is compared and planned below.
    placed.extent = extentOf(*mode, placed.config.scale, placed.config.transform, state.layoutMode);

    if (restoring && remembered->mirrored) {
        // A mirror it left: the same rectangle, shown the same way.
        for (Placed& other : layout) {
            if (other.config.x == placed.config.x && other.config.y == placed.config.y &&
                other.extent.width == placed.extent.width &&
                other.extent.height == placed.extent.height &&
                sameScale(other.config.scale, placed.config.scale) &&
                other.config.transform == placed.config.transform) {
                // The present places are kept and the planner is not asked. The connector is added
                // at the end of the group below, so the group keeps the name used here. When no
                // rectangle matches, the code goes on to planOn.
                layout::Layout planned = plannerLayout(layout);
                if (placed.config.primary) {
                    for (layout::Monitor& m : planned) {
                        // A returning primary makes its whole group primary and clears the flag on
                        // the others, so that two are not primary at once.
                        m.primary = m.id == other.config.monitors.front().first;
                    }
                }
                other.config.monitors.push_back(placed.config.monitors.front());
                return requestOf(state, std::move(layout), planned);
            }
        }
    }
    if (!restoring) {
        // Right of the lit logical monitors, at the top.
        std::int32_t right = 0;
        for (const Placed& other : layout) {
            right = std::max(right, other.config.x + other.extent.width);
        }
        // Logical monitors at x 0 and 1920, each 1920 wide, give 3840; with none lit it is 0.
        placed.config.x = right;
        placed.config.y = 0;
    }
    // planOn gets the lit layout and the newcomer apart, so `placed` joins `layout` only
    // afterwards. It has to join before requestOf, which compares the counts.
    const layout::Layout planned =
        layout::planOn(plannerLayout(layout), plannerMonitor(placed),
                       restoring ? remembered->home : layout::Layout{}, rulesOf(state));
    layout.push_back(std::move(placed));
    return requestOf(state, std::move(layout), planned);
}

} // namespace

// fromJson reads these same keys, so renaming one makes places already stored unreadable.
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
            {"home", layout::toJson(home)}};
}

// A missing key or a wrong type throws inside and comes out as no value. Only "home" may be
// absent, but one that is present and malformed still rejects the whole place.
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
        // A place stored before homes were kept comes back beside the others.
        if (const auto home = json.find("home"); home != json.end()) {
            const auto layout = layout::layoutFromJson(*home);
            if (!layout) {
                return std::nullopt;
            }
            place.home = *layout;
        }
        // The form !(scale > 0) also turns away NaN. A negative transform wraps to a huge unsigned
        // number when read, so the upper bound catches it too.
        if (!json.at("primary").is_boolean() || !json.at("mirrored").is_boolean() ||
            place.width <= 0 || place.height <= 0 || !(place.scale > 0) || place.transform > 7) {
            return std::nullopt;
        }
        return place;
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
}

// An empty SwitchPlan has error 0 and no request, so asking for what already holds succeeds with
// nothing to apply. `remembered` counts only for switching on, `homes` only for switching off.
SwitchPlan planSwitch(const State& state, const std::string& connector, bool enabled,
                      const std::optional<RememberedMonitor>& remembered,
                      const std::vector<layout::Layout>& homes) {
    const Monitor* monitor = state.monitor(connector);
    if (monitor == nullptr) {
        return {failure::unknownMonitor, std::nullopt, std::nullopt};
    }
    const LogicalMonitor* logical = state.logicalMonitorOf(connector);
    if (enabled) {
        return logical != nullptr ? SwitchPlan{} : switchOn(state, *monitor, remembered);
    }
    return logical == nullptr ? SwitchPlan{} : switchOff(state, *monitor, *logical, homes);
}

} // namespace orvane::mutter
