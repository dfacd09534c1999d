#pragma once

#include "OrvaneCore/DefaultsStore.hpp"
#include "OrvaneCore/LayoutPlanner.hpp"

#include <nlohmann/json.hpp>

#include <exception>
#include <optional>
#include <string>
#include <vector>

namespace orvane {

// Where each monitor switched off was, kept in the user defaults under one key as an object of
// entries by UUID, for display servers that forget it themselves (GNOME's, wlroots
// compositors'). `Place` is read and written with Place::fromJson and toJson and has a `home`:
// the layout from before the first of the monitors now dark went dark.
template <typename Place> class RememberedStates {
public:
    RememberedStates(DefaultsStore& defaults, const char* key) : defaults_(defaults), key_(key) {}

    std::optional<Place> place(const std::string& uuid) const {
        const auto stored = defaults_.value(key_);
        if (!stored || !stored->is_object()) {
            return std::nullopt;
        }
        const auto entry = stored->find(uuid);
        return entry == stored->end() ? std::nullopt : Place::fromJson(*entry);
    }

    // The homes remembered with the monitors switched off (layout::planOff).
    std::vector<layout::Layout> homes() const {
        std::vector<layout::Layout> result;
        const auto stored = defaults_.value(key_);
        if (!stored || !stored->is_object()) {
            return result;
        }
        for (const auto& [_, entry] : stored->items()) {
            const auto place = Place::fromJson(entry);
            if (place && !place->home.empty()) {
                result.push_back(place->home);
            }
        }
        return result;
    }

    // Stores `place` of the monitor on `connector` under `uuid`, or forgets what is stored there
    // when there is no place; false when the defaults could not be written.
    bool tryRemember(const std::string& uuid, const std::string& connector,
                     const std::optional<Place>& place) {
        try {
            defaults_.update(key_, [&](const std::optional<nlohmann::json>& stored) {
                nlohmann::json states =
                    stored && stored->is_object() ? *stored : nlohmann::json::object();
                if (place) {
                    nlohmann::json entry = place->toJson();
                    entry["connector"] = connector;
                    states[uuid] = std::move(entry);
                } else {
                    states.erase(uuid);
                }
                return states;
            });
            return true;
        } catch (const std::exception&) {
            return false;
        }
    }

private:
    DefaultsStore& defaults_;
    const char* key_;
};

} // namespace orvane
