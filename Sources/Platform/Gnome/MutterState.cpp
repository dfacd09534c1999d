/*
 * Answers lookups on a compositor state and turns it into Orvane's monitor list. For each monitor,
 * list first settles its facts: a kernel EDID block that agrees with the reported strings, else
 * those strings themselves. UUIDs and numbers are then computed over all monitors at once, and the
 * entries are filled by index, so the facts, UUIDs, numbers and monitors must keep one order. The
 * lookups return pointers into the state, which hold only while that state lives unchanged.
 */
#include "Platform/Gnome/MutterState.hpp"

#include "Platform/Display/ConnectorNumbers.hpp"
#include "Platform/Display/Edid.hpp"
#include "Platform/Display/MonitorIdentity.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace orvane::mutter {
namespace {

// "0x" and hexadecimal digits, as the compositor writes a product code or binary serial.
std::optional<std::uint32_t> hexNumber(const std::string& text) {
    // Three to ten characters means one to eight digits, which fit 32 bits. The prefix is skipped
    // by hand because from_chars does not accept it.
    if (text.size() < 3 || text.size() > 10 || text.compare(0, 2, "0x") != 0) {
        return std::nullopt;
    }
    std::uint32_t value = 0;
    const char* first = text.data() + 2;
    const char* last = text.data() + text.size();
    const auto [end, error] = std::from_chars(first, last, value, 16);
    // Trailing text makes the whole string no number: "0x5B09" gives 23305, "0x5B09 TV" gives
    // none.
    if (error != std::errc() || end != last) {
        return std::nullopt;
    }
    return value;
}

// The EDID facts behind the interface's three strings. The compositor sends the EDID's monitor
// name as the product when it has one, else the product code; the serial text as the serial
// when it has one, else the binary serial.
std::optional<Edid> reportedFacts(const Monitor& monitor) {
    constexpr const char* unknown = "unknown";
    // Only when all three are unknown are there no facts; a single unknown string just leaves its
    // own field unset.
    if (monitor.vendor == unknown && monitor.product == unknown && monitor.serial == unknown) {
        return std::nullopt;
    }
    Edid edid;
    edid.manufacturer = monitor.vendor;
    // A product code has 16 bits, so a larger number such as "0x12345" is kept as a monitor name
    // instead.
    if (const auto code = hexNumber(monitor.product); code && *code <= 0xFFFF) {
        edid.product = static_cast<std::uint16_t>(*code);
    } else if (monitor.product != unknown) {
        edid.monitorName = monitor.product;
    }
    if (const auto number = hexNumber(monitor.serial)) {
        edid.serialNumber = *number;
    } else if (monitor.serial != unknown) {
        edid.serialText = monitor.serial;
    }
    return edid;
}

} // namespace

std::vector<std::string> kernelConnectorNames(const std::string& connector) {
    // The last dash splits type from index and stays with the index: "HDMI-1" becomes "HDMI-A-1",
    // then "HDMI-1". "DP-1-2" has type "DP-1" and comes back alone, unchanged.
    const auto dash = connector.rfind('-');
    if (dash != std::string::npos) {
        const auto type = connector.substr(0, dash);
        const auto index = connector.substr(dash);
        if (type == "HDMI") {
            return {"HDMI-A" + index, connector};
        }
        if (type == "None") {
            return {"Unknown" + index, connector};
        }
    }
    return {connector};
}

bool describes(const Edid& edid, const Monitor& monitor) {
    if (edid.manufacturer != monitor.vendor) {
        return false;
    }
    // Text that is not a hexadecimal number yields no value, which never equals the block's code,
    // so "unknown" fails here unless the block itself carries that text.
    const bool product = edid.monitorName.empty() ? hexNumber(monitor.product) == edid.product
                                                  : monitor.product == edid.monitorName;
    const bool serial = edid.serialText.empty() ? hexNumber(monitor.serial) == edid.serialNumber
                                                : monitor.serial == edid.serialText;
    return product && serial;
}

const Mode* Monitor::currentMode() const {
    const auto found =
        std::find_if(modes.begin(), modes.end(), [](const Mode& mode) { return mode.current; });
    return found == modes.end() ? nullptr : &*found;
}

// Points into this monitor's own modes, so copy the mode if the monitor may change or go.
const Mode* Monitor::preferredMode() const {
    const auto found =
        std::find_if(modes.begin(), modes.end(), [](const Mode& mode) { return mode.preferred; });
    if (found != modes.end()) {
        return &*found;
    }
    return modes.empty() ? nullptr : &modes.front();
}

const Monitor* State::monitor(const std::string& connector) const {
    const auto found = std::find_if(monitors.begin(), monitors.end(),
                                    [&](const Monitor& m) { return m.connector == connector; });
    return found == monitors.end() ? nullptr : &*found;
}

const LogicalMonitor* State::logicalMonitorOf(const std::string& connector) const {
    for (const LogicalMonitor& logical : logicalMonitors) {
        if (std::find(logical.monitors.begin(), logical.monitors.end(), connector) !=
            logical.monitors.end()) {
            return &logical;
        }
    }
    return nullptr;
}

Extent extentOf(const Mode& mode, double scale, std::uint32_t transform, std::uint32_t layoutMode) {
    std::int32_t width = mode.width;
    std::int32_t height = mode.height;
    // The sides are swapped before the division: 3840x2160 at transform 1 and scale 2 covers
    // 1080x1920.
    if (swapsSides(transform)) {
        std::swap(width, height);
    }
    // A scale of zero or less leaves the size undivided. Rounding is to the nearest unit: 1366 at
    // scale 1.5 gives 911.
    if (layoutMode == layoutLogical && scale > 0) {
        width = static_cast<std::int32_t>(std::lround(width / scale));
        height = static_cast<std::int32_t>(std::lround(height / scale));
    }
    return {width, height};
}

Extent extentOf(const State& state, const LogicalMonitor& logical) {
    // A mirror's monitors share one region, so the first with a current mode speaks for it.
    // Without such a monitor the extent is 0 by 0.
    for (const std::string& connector : logical.monitors) {
        const Monitor* monitor = state.monitor(connector);
        const Mode* mode = monitor != nullptr ? monitor->currentMode() : nullptr;
        if (mode != nullptr) {
            return extentOf(*mode, logical.scale, logical.transform, state.layoutMode);
        }
    }
    return {};
}

std::vector<Listed> list(const State& state, const EdidSource& edid) {
    std::vector<monitor_identity::Facts> facts;
    facts.reserve(state.monitors.size());
    for (const Monitor& monitor : state.monitors) {
        std::optional<Edid> parsed;
        // An empty source is allowed; the reported strings then stand in for every monitor.
        if (edid) {
            for (const auto& bytes : edid(monitor.connector)) {
                // Blocks that do not parse or describe another monitor are passed over, and the
                // first match wins.
                if (auto candidate = Edid::parse(bytes);
                    candidate && describes(*candidate, monitor)) {
                    parsed = std::move(candidate);
                    break;
                }
            }
        }
        facts.push_back({monitor.connector, parsed ? parsed : reportedFacts(monitor)});
    }
    // Takes the facts of all monitors together, so one call must cover the whole state.
    const auto uuids = monitor_identity::uuids(facts);

    std::vector<std::string> connectors;
    for (const Monitor& monitor : state.monitors) {
        connectors.push_back(monitor.connector);
    }
    const std::vector<DisplayNumber> numbers = connector_numbers::numbersFor(connectors);

    std::vector<Listed> listed;
    for (std::size_t i = 0; i < state.monitors.size(); ++i) {
        const Monitor& monitor = state.monitors[i];
        Listed entry;
        entry.number = numbers[i];
        entry.connector = monitor.connector;
        entry.uuid = uuids[i];
        // GNOME's own name, as its Settings show it; the EDID's where it gives none.
        entry.name =
            monitor.displayName.empty() ? monitor_identity::name(facts[i]) : monitor.displayName;
        entry.builtin = monitor.builtin;
        // Without a logical monitor the entry stays dark, with size 0 and no origin.
        if (const LogicalMonitor* logical = state.logicalMonitorOf(monitor.connector)) {
            entry.active = true;
            entry.mirrored = logical->monitors.size() > 1;
            entry.origin = DesktopPoint{logical->x, logical->y};
            if (const Mode* mode = monitor.currentMode()) {
                // The size is in the mode's pixels, not divided by the scale as in extentOf.
                const bool swap = swapsSides(logical->transform);
                entry.pixelsWide = swap ? mode->height : mode->width;
                entry.pixelsHigh = swap ? mode->width : mode->height;
            }
        }
        listed.push_back(std::move(entry));
    }
    return listed;
}

} // namespace orvane::mutter
