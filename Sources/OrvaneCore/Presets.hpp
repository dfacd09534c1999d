#pragma once

#include "OrvaneCore/Uuid.hpp"

#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace orvane {

// One preset: the displays it disconnects (UUID text -> name when picked).
struct DisplayPreset {
    Uuid id = Uuid::random();
    std::string name;
    std::map<std::string, std::string> disconnectedDisplays;
    // The screens (UUID texts) whose being attached, exactly these and no others, applies the
    // preset by itself; none when it is applied only when asked.
    std::optional<std::set<std::string>> applyWhenAttached{};
    friend bool operator==(const DisplayPreset&, const DisplayPreset&) = default;
};

// The user's presets in their order. Failures are PresetError (OrvaneCore/Errors.hpp).
struct PresetCollection {
    static constexpr std::size_t limit = 3;

    std::vector<DisplayPreset> presets;

    // Adds or replaces (by id) a preset under the name, uniqueness and limit rules; a preset
    // that applies itself names at least one screen, and no other preset claims the same set.
    void save(DisplayPreset preset);
    // The preset that applies itself when exactly `attached` is attached; null when none does.
    const DisplayPreset* appliesWhenAttached(const std::set<std::string>& attached) const;
    // Removes every preset with that id; an unknown id changes nothing.
    void remove(const Uuid& id);
    // Checks the stored-collection invariants without changing anything.
    void validate() const;

    friend bool operator==(const PresetCollection&, const PresetCollection&) = default;
};

} // namespace orvane
