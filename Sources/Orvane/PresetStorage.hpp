#pragma once

#include "OrvaneCore/Presets.hpp"

namespace orvane {

// Where the preset controller keeps its presets and how it tells the Focus filter about them:
// the presets file and the catalogue of the Focus bridge. Failures are orvane::Error values
// carrying one complete sentence.
class PresetStorage {
public:
    virtual ~PresetStorage() = default;

    // Reads the presets file; fails when it cannot be read or breaks the collection rules.
    virtual PresetCollection load() = 0;
    // Replaces the presets file with `collection` in one step.
    virtual void write(const PresetCollection& collection) = 0;
    // Writes the catalogue of presets that the Focus filter offers.
    virtual void publishCatalogue(const PresetCollection& collection) = 0;
};

} // namespace orvane
