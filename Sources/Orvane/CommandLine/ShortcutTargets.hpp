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
// --list prints it, its name exactly as listed, the name it shares with a twin, or a twin's name
// as earlier versions wrote it ("NAME (NUMBER, CONNECTOR)", whatever the number). Two displays
// of that name are refused.
const Display& displayCalled(const std::vector<Display>& listed, const std::string& text);

} // namespace orvane
