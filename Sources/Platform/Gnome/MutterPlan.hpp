#pragma once

#include "OrvaneCore/LayoutPlanner.hpp"
#include "Platform/Gnome/MutterState.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// One monitor switched on or off on GNOME's compositor: the whole new layout, computed as a plain
// value from the current state, for one ApplyMonitorsConfig call.
namespace orvane::mutter {

// Error numbers of Orvane's own for the GNOME display server. They are apart from the X11
// ones (randr::failure, -1 to -12), so that a number the user reports tells the two apart.
namespace failure {
inline constexpr std::int32_t noBus = -21;                // the session bus could not be reached
inline constexpr std::int32_t noCompositor = -22;         // nobody owns the interface's name
inline constexpr std::int32_t connectionLost = -23;       // the bus or compositor went away
inline constexpr std::int32_t unknownMonitor = -24;       // the monitor is gone or not listed
inline constexpr std::int32_t noMode = -25;               // the monitor offers no mode
inline constexpr std::int32_t lastMonitor = -26;          // nothing would be left lit
inline constexpr std::int32_t unknownTransaction = -27;   // no such open configuration
inline constexpr std::int32_t configurationRefused = -28; // ApplyMonitorsConfig answered an error
inline constexpr std::int32_t stateNotSaved = -29; // the place to come back to could not be stored
inline constexpr std::int32_t unexpectedReply = -30; // a reply not of the interface's shape
inline constexpr std::int32_t callFailed = -31;      // any other D-Bus error of a call
inline constexpr std::int32_t stateChanged = -32; // the layout changed between reading and applying
inline constexpr std::int32_t otherChange = -33;  // another Orvane process kept changing the layout
} // namespace failure

// Where and how a monitor was lit when Orvane switched it off. The mode is matched again by
// size and refresh: mode IDs are the compositor's own text.
struct RememberedMonitor {
    std::int32_t width = 0;
    std::int32_t height = 0;
    double refresh = 0;
    std::int32_t x = 0;
    std::int32_t y = 0;
    double scale = 1;
    std::uint32_t transform = 0;
    bool primary = false;
    // It showed the same picture as another monitor.
    bool mirrored = false;
    // The layout it comes back into (layout::planOn); empty for a mirror.
    layout::Layout home;

    nlohmann::json toJson() const;
    // No value when `json` is not an object of this shape.
    static std::optional<RememberedMonitor> fromJson(const nlohmann::json& json);
    friend bool operator==(const RememberedMonitor&, const RememberedMonitor&) = default;
};

// One logical monitor of ApplyMonitorsConfig: (x, y, scale, transform, primary, [(connector,
// mode id, {})]).
struct LogicalConfig {
    std::int32_t x = 0;
    std::int32_t y = 0;
    double scale = 1;
    std::uint32_t transform = 0;
    bool primary = false;
    std::vector<std::pair<std::string, std::string>> monitors;
    friend bool operator==(const LogicalConfig&, const LogicalConfig&) = default;
};

// The temporary method: the compositor keeps the layout for the session without asking the user
// to keep it (Orvane's own countdown is the one the user sees), and writes nothing to disk.
inline constexpr std::uint32_t methodTemporary = 1;
// The compositor checks the layout and answers as it would, changing nothing.
inline constexpr std::uint32_t methodVerify = 0;

struct ApplyRequest {
    std::uint32_t serial = 0;
    std::uint32_t method = methodTemporary;
    std::vector<LogicalConfig> logicalMonitors;
    friend bool operator==(const ApplyRequest&, const ApplyRequest&) = default;
};

struct SwitchPlan {
    // 0 when the plan can be applied; otherwise one of `failure` and no request.
    std::int32_t error = 0;
    // None when the monitor already is as asked.
    std::optional<ApplyRequest> request;
    // Switching off: the place to persist before the call, so that it survives a crash.
    std::optional<RememberedMonitor> remember;
    friend bool operator==(const SwitchPlan&, const SwitchPlan&) = default;
};

// The layout of `state` with the monitor on `connector` switched on or off, the places decided
// by the layout planner (layout::planOff, layout::planOn) on the logical monitors, each named by
// its first monitor's connector. `homes` are those remembered with the monitors dark now.
//
// Off: a mirror leaves its logical monitor, which stays where it is; a monitor alone in its
// logical monitor takes it away and the planner closes the gap. On: the remembered mode (by size,
// then nearest refresh), scale (when the mode supports it; on X11 the one all share), transform,
// place and primary flag come back; a monitor that was mirrored joins the lit logical monitor
// exactly where it was, of the same size, as a mirror again. Without a remembered place, or when
// the remembered size is no longer offered, the preferred mode at its preferred scale goes to the
// right of the lit logical monitors. A layout that would break one of the compositor's rules is
// refused (configurationRefused) and never sent.
SwitchPlan planSwitch(const State& state, const std::string& connector, bool enabled,
                      const std::optional<RememberedMonitor>& remembered,
                      const std::vector<layout::Layout>& homes = {});

} // namespace orvane::mutter
