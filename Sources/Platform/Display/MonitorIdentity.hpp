#pragma once

#include "Platform/Display/Edid.hpp"

#include <optional>
#include <string>
#include <vector>

// The UUID under which Orvane knows a monitor, whichever display server reports it, so that a
// monitor keeps its presets and its place in the recovery record when the user moves between
// display servers that report the same EDID facts.
namespace orvane::monitor_identity {

// What a display server tells about one listed monitor: its connector and its EDID facts
// (none when it has no readable EDID).
struct Facts {
    std::string connector;
    std::optional<Edid> edid;
};

// The UUIDs of `monitors`, in their order: all of them listed together, because two monitors
// that report the same EDID identity in spite of a real serial (cloned EDIDs) are told apart
// by their connectors while both are there.
//
// The UUID is name-based (SHA-1, in Orvane's own namespace) on the EDID's maker, product,
// binary serial and serial text. The connector name is mixed in when the EDID cannot identify
// the monitor by itself: no EDID, or neither a serial text nor a real binary serial (0 and
// fillers such as 0x01010101 are none, see Edid::hasSerial). So a monitor keeps its UUID when
// others come and go.
std::vector<std::string> uuids(const std::vector<Facts>& monitors);

// The name a monitor is shown under: the EDID's monitor name, else the connector name.
std::string name(const Facts& monitor);

} // namespace orvane::monitor_identity
