/*
 * Builds a text key from each monitor's facts and hashes it into a name-based UUID. Equal keys
 * always give equal UUIDs, so a change to the namespace bytes or to the key text would give known
 * monitors new UUIDs.
 */
#include "Platform/Display/MonitorIdentity.hpp"

#include <uuid/uuid.h>

#include <algorithm>
#include <array>
#include <map>

namespace orvane::monitor_identity {
namespace {

// The namespace of Orvane's monitor UUIDs (itself a random UUID, fixed for good).
constexpr std::array<std::uint8_t, 16> monitorNamespace{
    0x5B, 0x0E, 0x6F, 0x1C, 0x93, 0x2A, 0x4D, 0x71, 0xA8, 0x36, 0xC4, 0x02, 0x7E, 0x95, 0xD1, 0x48};

std::string nameBasedUuid(const std::string& name) {
    uuid_t ns;
    std::copy(monitorNamespace.begin(), monitorNamespace.end(), std::begin(ns));
    uuid_t out;
    uuid_generate_sha1(out, ns, name.data(), name.size());
    char text[37];
    uuid_unparse_upper(out, text);
    return std::string(text, 36);
}

} // namespace

std::vector<std::string> uuids(const std::vector<Facts>& monitors) {
    // Counted in a pass of its own, because the first of two clones must already know about the
    // second.
    std::map<std::string, int> serialIdentities;
    for (const Facts& monitor : monitors) {
        if (monitor.edid && monitor.edid->hasSerial()) {
            ++serialIdentities[monitor.edid->identity()];
        }
    }
    std::vector<std::string> result;
    result.reserve(monitors.size());
    for (const Facts& monitor : monitors) {
        std::string key;
        if (!monitor.edid) {
            // The prefixes keep a connector key from ever equalling an EDID key.
            key = "connector:" + monitor.connector;
        } else if (monitor.edid->hasSerial() && serialIdentities[monitor.edid->identity()] == 1) {
            // A monitor with identity "ABC:1:5:" gets the key "edid:ABC:1:5:". If two report it,
            // on DP-1 and DP-2, both get the longer form below, such as "edid:ABC:1:5:@DP-1".
            key = "edid:" + monitor.edid->identity();
        } else {
            key = "edid:" + monitor.edid->identity() + "@" + monitor.connector;
        }
        result.push_back(nameBasedUuid(key));
    }
    return result;
}

std::string name(const Facts& monitor) {
    return monitor.edid && !monitor.edid->monitorName.empty() ? monitor.edid->monitorName
                                                              : monitor.connector;
}

} // namespace orvane::monitor_identity
