/*
 * Reads and writes the JSON object that holds the places of switched-off outputs. withPlace adds
 * the connector's name to an entry, findPlace falls back on that name when the UUID leads to no
 * readable place, and switchedOffConnectors collects the names. Malformed entries are passed over
 * without an error, and withPlace returns the changed object instead of storing it.
 */
#include "Platform/X11/RememberedPlaces.hpp"

namespace orvane::randr {
namespace {

constexpr const char* connectorKey = "connector";

std::optional<std::string> connectorOf(const nlohmann::json& entry) {
    if (!entry.is_object()) {
        return std::nullopt;
    }
    const auto found = entry.find(connectorKey);
    if (found == entry.end() || !found->is_string()) {
        return std::nullopt;
    }
    return found->get<std::string>();
}

} // namespace

nlohmann::json withPlace(nlohmann::json states, const std::string& key,
                         const RememberedOutput& place, const std::string& connector) {
    if (!states.is_object()) {
        states = nlohmann::json::object();
    }
    nlohmann::json entry = place.toJson();
    entry[connectorKey] = connector;
    // Replaces an earlier entry under the same key, so one UUID has one place.
    states[key] = std::move(entry);
    return states;
}

std::optional<StoredPlace> findPlace(const nlohmann::json& states, const std::string& uuid,
                                     const std::string& connector,
                                     const std::set<std::string>& reported) {
    if (!states.is_object()) {
        return std::nullopt;
    }
    if (const auto own = states.find(uuid); own != states.end()) {
        // An unreadable entry under the UUID does not end the search; the connector may still lead
        // to another.
        if (auto place = RememberedOutput::fromJson(*own)) {
            return StoredPlace{uuid, *place};
        }
    }
    std::optional<StoredPlace> found;
    for (const auto& [key, entry] : states.items()) {
        if (key == uuid || reported.contains(key) || connectorOf(entry) != connector) {
            continue;
        }
        // Unreadable entries are dropped before candidates are counted, so one of them beside a
        // good entry does not make the choice ambiguous.
        const auto place = RememberedOutput::fromJson(entry);
        if (!place) {
            continue;
        }
        if (found) {
            return std::nullopt;
        }
        found = StoredPlace{key, *place};
    }
    return found;
}

std::set<std::string> switchedOffConnectors(const nlohmann::json& states) {
    std::set<std::string> connectors;
    if (!states.is_object()) {
        return connectors;
    }
    for (const auto& entry : states) {
        if (auto connector = connectorOf(entry); connector && RememberedOutput::fromJson(entry)) {
            connectors.insert(std::move(*connector));
        }
    }
    return connectors;
}

} // namespace orvane::randr
