#pragma once

#include "OrvaneCore/DisplayServer.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

// The state of GNOME's compositor as its display configuration interface reports it
// (org.gnome.Mutter.DisplayConfig.GetCurrentState), as plain values. Everything that decides
// something about monitors (numbers, identity, names, the switch plan) works on these values,
// so it is tested without a compositor.
namespace orvane {
struct Edid;
}

namespace orvane::mutter {

// Transforms as the interface numbers them: 0 normal, 1–3 rotated by 90°, 180°, 270°
// counter-clockwise, 4–7 the same flipped.
inline bool swapsSides(std::uint32_t transform) {
    return transform % 2 == 1;
}

struct Mode {
    std::string id;
    std::int32_t width = 0;
    std::int32_t height = 0;
    double refresh = 0;
    double preferredScale = 1;
    std::vector<double> supportedScales;
    bool current = false;
    bool preferred = false;
    friend bool operator==(const Mode&, const Mode&) = default;
};

// One monitor the compositor knows (connected), lit or not.
struct Monitor {
    std::string connector;
    // As the compositor reports them from the EDID: the maker's code, the product name (or
    // "0x" and the product code in hexadecimal), the serial text (or "0x" and the binary
    // serial); "unknown" for each when it could read no EDID.
    std::string vendor;
    std::string product;
    std::string serial;
    std::vector<Mode> modes;
    bool builtin = false;
    // The compositor's name for it ("LG Electronics 27\"", "Built-in display"); empty when it
    // sends none.
    std::string displayName;
    friend bool operator==(const Monitor&, const Monitor&) = default;

    const Mode* currentMode() const;
    // The preferred mode, else the first; none when the monitor offers no mode.
    const Mode* preferredMode() const;
};

// A region of the desktop shown by one or more monitors (more than one: mirrored).
struct LogicalMonitor {
    std::int32_t x = 0;
    std::int32_t y = 0;
    double scale = 1;
    std::uint32_t transform = 0;
    bool primary = false;
    // The connectors of the monitors that show it.
    std::vector<std::string> monitors;
    friend bool operator==(const LogicalMonitor&, const LogicalMonitor&) = default;
};

// Layout modes: in the logical one, a logical monitor's size on the desktop is its mode's
// size divided by its scale; in the physical one, the mode's size.
inline constexpr std::uint32_t layoutLogical = 1;
inline constexpr std::uint32_t layoutPhysical = 2;

struct State {
    std::uint32_t serial = 0;
    std::vector<Monitor> monitors;
    std::vector<LogicalMonitor> logicalMonitors;
    std::uint32_t layoutMode = layoutLogical;
    // Every logical monitor must have the same scale (GNOME on X11).
    bool globalScaleRequired = false;
    friend bool operator==(const State&, const State&) = default;

    const Monitor* monitor(const std::string& connector) const;
    // The logical monitor that shows `connector`; none when it is dark.
    const LogicalMonitor* logicalMonitorOf(const std::string& connector) const;
};

// The size a logical monitor covers on the desktop, shown in `mode`.
struct Extent {
    std::int32_t width = 0;
    std::int32_t height = 0;
};
Extent extentOf(const Mode& mode, double scale, std::uint32_t transform, std::uint32_t layoutMode);
// The extent of a lit logical monitor in `state` (from its first monitor's current mode).
Extent extentOf(const State& state, const LogicalMonitor& logical);

// How Orvane lists one monitor.
struct Listed {
    DisplayNumber number = 0;
    std::string connector;
    std::string uuid;
    std::string name;
    bool active = false;
    bool builtin = false;
    bool mirrored = false;
    // The current mode's size as the monitor shows it (rotation applied); 0 when dark.
    std::int64_t pixelsWide = 0;
    std::int64_t pixelsHigh = 0;
    // The logical monitor's top-left corner on the desktop; none when dark.
    std::optional<DesktopPoint> origin{};
    friend bool operator==(const Listed&, const Listed&) = default;
};

// The EDID base blocks the kernel exposes for a connector the compositor names so, one per
// card that has a connector of that name (see kernelConnectorNames): with the monitor's own
// block the UUID is made from the same facts as on X11 (the interface's strings drop the
// product code of a named monitor and the binary serial of one with a serial text).
using EdidSource =
    std::function<std::vector<std::vector<std::uint8_t>>(const std::string& connector)>;

// The kernel's names for the connector the compositor calls `connector`, most likely first.
// The compositor names HDMI type A connectors "HDMI-N" where the kernel says "HDMI-A-N", and
// connectors of unknown type "None-N" where the kernel says "Unknown-N"; other names are the
// same.
std::vector<std::string> kernelConnectorNames(const std::string& connector);

// Whether an EDID block says what the compositor reports of `monitor`: the same maker, product
// (its name, else its code) and serial (its text, else its number). Only such a block is the
// monitor's own: another card's connector of the same name, or a driver's own names, could
// hand it another monitor's.
bool describes(const Edid& edid, const Monitor& monitor);

// Every monitor of `state` in the compositor's order, with its number, UUID (the same rule as on
// X11: monitor_identity) and name (the compositor's display-name, the one GNOME's Settings
// show; without one the EDID's monitor name, else the product name the compositor reports,
// else the connector). Numbers are given in connector order, so that a collision is
// settled the same way in every run.
std::vector<Listed> list(const State& state, const EdidSource& edid);

} // namespace orvane::mutter
