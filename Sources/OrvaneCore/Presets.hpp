#pragma once

#include "OrvaneCore/Uuid.hpp"

#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace orvane {

// One preset: the displays it disconnects (UUID text -> name when picked).
struct DisplayPreset {
    Uuid id = Uuid::random();
    std::string name;
    std::map<std::string, std::string> disconnectedDisplays;
    friend bool operator==(const DisplayPreset&, const DisplayPreset&) = default;
};

// The user's presets in their order. Failures are PresetError (OrvaneCore/Errors.hpp).
struct PresetCollection {
    static constexpr std::size_t limit = 3;

    std::vector<DisplayPreset> presets;

    // Adds or replaces (by id) a preset under the name, uniqueness and limit rules.
    void save(DisplayPreset preset);
    // Removes every preset with that id; an unknown id changes nothing.
    void remove(const Uuid& id);
    // Checks the stored-collection invariants without changing anything.
    void validate() const;

    friend bool operator==(const PresetCollection&, const PresetCollection&) = default;
};

} // namespace orvane
