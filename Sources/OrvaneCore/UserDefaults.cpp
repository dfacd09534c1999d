/*
 * Gives typed access to four entries of a DefaultsStore, which holds them as JSON. Readers check
 * the JSON type before converting, so a value of the wrong form gives the fallback instead of an
 * exception from the JSON library. Both UUID set readers and the locked update share one decoder,
 * so they agree on what counts as malformed.
 */
#include "OrvaneCore/UserDefaults.hpp"

namespace orvane::defaults {

std::map<std::string, std::string> displayNames(const DefaultsStore& store) {
    const auto stored = store.value(key::displayNames);
    if (!stored || !stored->is_object()) {
        return {};
    }
    std::map<std::string, std::string> names;
    for (const auto& [uuid, name] : stored->items()) {
        // One bad entry discards the whole map: {"A": "Left", "B": 3} reads as empty, not as A
        // alone.
        if (!name.is_string()) {
            return {};
        }
        names.emplace(uuid, name.get<std::string>());
    }
    return names;
}

void setDisplayNames(DefaultsStore& store, const std::map<std::string, std::string>& names) {
    store.setValue(key::displayNames, nlohmann::json(names));
}

std::optional<std::string> displayIdentities(const DefaultsStore& store) {
    const auto stored = store.value(key::displayIdentities);
    if (!stored || !stored->is_string()) {
        return std::nullopt;
    }
    return stored->get<std::string>();
}

void setDisplayIdentities(DefaultsStore& store, const std::string& jsonText) {
    // The text is wrapped as a JSON string, not parsed, so malformed text is stored without
    // complaint.
    store.setValue(key::displayIdentities, nlohmann::json(jsonText));
}

namespace {

std::set<std::string> uuidSetFrom(const std::optional<nlohmann::json>& stored) {
    if (!stored || !stored->is_array()) {
        return {};
    }
    std::set<std::string> uuids;
    for (const auto& element : *stored) {
        // As with the names, a single element that is not a string empties the result.
        if (!element.is_string()) {
            return {};
        }
        uuids.insert(element.get<std::string>());
    }
    return uuids;
}

} // namespace

std::set<std::string> disconnectedDisplayUUIDs(const DefaultsStore& store) {
    return uuidSetFrom(store.value(key::disconnectedDisplayUUIDs));
}

void setDisconnectedDisplayUUIDs(DefaultsStore& store, const std::set<std::string>& uuids) {
    store.setValue(key::disconnectedDisplayUUIDs, nlohmann::json(uuids));
}

std::set<std::string>
updateDisconnectedDisplayUUIDs(DefaultsStore& store,
                               const std::function<void(std::set<std::string>&)>& change) {
    const auto stored = store.update(key::disconnectedDisplayUUIDs,
                                     [&](const std::optional<nlohmann::json>& current) {
                                         // A missing or malformed record reaches the change as an
                                         // empty set, and what the change leaves in it replaces
                                         // that record.
                                         auto uuids = uuidSetFrom(current);
                                         change(uuids);
                                         return nlohmann::json(uuids);
                                     });
    return uuidSetFrom(stored);
}

bool hasSeenSettings(const DefaultsStore& store) {
    const auto stored = store.value(key::hasSeenSettings);
    // The type is tested first because get<bool> throws on other types; a stored number 1 reads as
    // false.
    return stored && stored->is_boolean() && stored->get<bool>();
}

void setHasSeenSettings(DefaultsStore& store, bool seen) {
    store.setValue(key::hasSeenSettings, nlohmann::json(seen));
}

} // namespace orvane::defaults
