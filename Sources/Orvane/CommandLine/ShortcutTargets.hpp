#pragma once

#include "Orvane/Displays/DisplayManager.hpp"
#include "OrvaneCore/Presets.hpp"

#include <string>
#include <vector>

namespace orvane {

// What a person types after --apply-preset, --disconnect, --reconnect or --toggle, matched
// against what Orvane knows. A failure is an orvane::Error with one sentence that names what
// was typed and, for an ambiguous name, the candidates.

// The preset named `text`: its exact name first, then its name compared as the presets
// compare names (case folded), then its UUID in any letter case.
const DisplayPreset& presetCalled(const PresetCollection& collection, const std::string& text);

// The display meant by `text` among `listed`: its UUID (any letter case), its number as
// --list prints it, or its name exactly as listed. Two displays of that name are refused.
const Display& displayCalled(const std::vector<Display>& listed, const std::string& text);

} // namespace orvane
