#pragma once

#include "OrvaneCore/DefaultsStore.hpp"

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>

namespace orvane::defaults {

// The user-defaults keys and the stored form of each.
namespace key {
// Object of strings: display UUID text -> last known name.
inline constexpr const char* displayNames = "displayNames";
// String holding the JSON text of the array of last known display identities.
inline constexpr const char* displayIdentities = "displayIdentities";
// Array of strings: the UUIDs of the displays Orvane switched off (the recovery record).
inline constexpr const char* disconnectedDisplayUUIDs = "disconnectedDisplayUUIDs";
// Boolean: the Settings window has been shown at launch once.
inline constexpr const char* hasSeenSettings = "hasSeenSettings";
} // namespace key

// Readers give the fallback of each key when it is absent or of another form: an empty map,
// an empty set, no text, false. Writers throw like DefaultsStore::setValue and, like it,
// leave the disk alone when the key already holds an equal value.

std::map<std::string, std::string> displayNames(const DefaultsStore& store);
void setDisplayNames(DefaultsStore& store, const std::map<std::string, std::string>& names);

// The JSON text as stored; decoding it is the reader's business.
std::optional<std::string> displayIdentities(const DefaultsStore& store);
void setDisplayIdentities(DefaultsStore& store, const std::string& jsonText);

// Stored as an array in ascending order, so that an unchanged set is an unchanged value.
std::set<std::string> disconnectedDisplayUUIDs(const DefaultsStore& store);
void setDisconnectedDisplayUUIDs(DefaultsStore& store, const std::set<std::string>& uuids);
// Changes the stored set under the store's lock, so that processes changing different entries
// keep each other's, and returns the set as stored.
std::set<std::string>
updateDisconnectedDisplayUUIDs(DefaultsStore& store,
                               const std::function<void(std::set<std::string>&)>& change);

bool hasSeenSettings(const DefaultsStore& store);
void setHasSeenSettings(DefaultsStore& store, bool seen);

} // namespace orvane::defaults
