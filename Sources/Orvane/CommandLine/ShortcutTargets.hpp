#pragma once

#include "Orvane/Displays/DisplayLookup.hpp"
#include "OrvaneCore/Presets.hpp"

#include <string>
#include <vector>

namespace orvane {

// What a person types after --apply-preset, matched against what Orvane knows (the displays
// after --disconnect, --reconnect or --toggle: displayCalled). A failure is an orvane::Error with
// one sentence that names what was typed and, for an ambiguous name, the candidates.

// The preset named `text`: its exact name first, then its name compared as the presets
// compare names (case folded), then its UUID in any letter case.
const DisplayPreset& presetCalled(const PresetCollection& collection, const std::string& text);

} // namespace orvane
