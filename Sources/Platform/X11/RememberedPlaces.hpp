#pragma once

#include "Platform/X11/RandrPlan.hpp"

#include <nlohmann/json.hpp>

#include <optional>
#include <set>
#include <string>

// The places of outputs Orvane switched off, as stored in the user defaults: one object,
// keyed by the display UUID the output had when it was switched off, each entry the
// RememberedOutput's fields plus "connector", the name of the connector it was switched off on.
namespace orvane::randr {

// `states` (an object as above; anything else counts as empty) with `place` of the output on
// `connector` stored under `key`.
nlohmann::json withPlace(nlohmann::json states, const std::string& key,
                         const RememberedOutput& place, const std::string& connector);

struct StoredPlace {
    // The UUID it is stored under; it may differ from the output's UUID now.
    std::string key;
    RememberedOutput place;
    friend bool operator==(const StoredPlace&, const StoredPlace&) = default;
};

// The place stored for the output on `connector` that reports `uuid` now, where `reported`
// holds the UUIDs every listed output reports now (this one's included).
//
// The place under `uuid` when there is one. Otherwise the place stored with this connector
// under a UUID that no listed output reports now, if exactly one is: a monitor whose UUID
// depended on a twin with a cloned EDID (see identify) gets another one when the twin leaves
// while it is dark, and must still come back where it was. A UUID that some output reports
// belongs to that output's place; several candidates leave it undecided, and the output is
// then lit as one without a remembered place would be.
std::optional<StoredPlace> findPlace(const nlohmann::json& states, const std::string& uuid,
                                     const std::string& connector,
                                     const std::set<std::string>& reported);

// The connectors that have a place stored (Snapshot::switchedOff).
std::set<std::string> switchedOffConnectors(const nlohmann::json& states);

} // namespace orvane::randr
