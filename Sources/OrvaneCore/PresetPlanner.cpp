/*
 * Compares a preset with the attached screens and lists the switches that lead to it. Every
 * refusal is decided on the folded list before a change is collected, and nothing is switched
 * here.
 */
#include "OrvaneCore/PresetPlanner.hpp"

#include "OrvaneCore/Errors.hpp"
#include "OrvaneCore/Translation.hpp"

#include <algorithm>

namespace orvane::PresetPlanner {

std::vector<DisplayChange> plan(const DisplayPreset& preset,
                                const std::vector<PresetScreen>& screens) {
    const std::vector<PresetScreen> folded = PresetTopology::canonicalScreens(screens);
    // Has to precede the all_of test, which is true for an empty list and would give the wrong
    // reason.
    if (folded.empty()) {
        throw PresetError(_("No attached displays were found."));
    }
    if (std::any_of(folded.begin(), folded.end(),
                    [](const PresetScreen& screen) { return screen.mirrored; })) {
        throw PresetError(_("Turn off display mirroring before applying a preset."));
    }
    const auto& targets = preset.disconnectedDisplays;
    const auto targeted = [&](const PresetScreen& screen) { return targets.contains(screen.uuid); };
    // Screens that are already off count too: the preset must keep one screen it can light.
    if (std::all_of(folded.begin(), folded.end(), targeted)) {
        throw PresetError(_("This preset would disconnect every attached display. Keep at least "
                            "one display connected."));
    }
    std::vector<DisplayChange> changes;
    for (const auto& screen : folded) {
        if (!screen.active && !targeted(screen)) {
            changes.push_back({screen.uuid, true});
        }
    }
    // A second pass keeps a screen lit: for B on and listed, then A off and kept, a single pass
    // would switch B off before A is on.
    for (const auto& screen : folded) {
        if (screen.active && targeted(screen)) {
            changes.push_back({screen.uuid, false});
        }
    }
    return changes;
}

} // namespace orvane::PresetPlanner
