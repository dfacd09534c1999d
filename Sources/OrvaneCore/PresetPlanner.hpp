#pragma once

#include "OrvaneCore/PresetTopology.hpp"
#include "OrvaneCore/Presets.hpp"

#include <vector>

namespace orvane::PresetPlanner {

// The ordered changes that bring the attached screens to `preset`: every screen the preset
// keeps and that is off is switched on first, then every listed screen that is on is switched
// off. Screens already in the wanted state get no change; preset entries that match no
// attached screen are skipped. Throws PresetError when there is no screen, a screen is
// mirrored, or the preset would leave no screen connected.
std::vector<DisplayChange> plan(const DisplayPreset& preset,
                                const std::vector<PresetScreen>& screens);

} // namespace orvane::PresetPlanner
