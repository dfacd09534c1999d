/*
 * Folds screens that share a UUID into one entry and derives the map of active flags from that
 * folded list, so both results agree on a repeated screen.
 */
#include "OrvaneCore/PresetTopology.hpp"

#include <unordered_map>

namespace orvane::PresetTopology {

std::vector<PresetScreen> canonicalScreens(const std::vector<PresetScreen>& screens) {
    std::vector<PresetScreen> folded;
    std::unordered_map<std::string, std::size_t> positions;
    for (const auto& screen : screens) {
        // folded.size() is the index the next push_back fills; for a repeated UUID try_emplace
        // keeps the earlier index. Off then on under one UUID gives one active entry.
        const auto [position, inserted] = positions.try_emplace(screen.uuid, folded.size());
        if (inserted) {
            folded.push_back(screen);
        } else {
            PresetScreen& first = folded[position->second];
            first.active = first.active || screen.active;
            first.mirrored = first.mirrored || screen.mirrored;
        }
    }
    return folded;
}

DisplaySetup states(const std::vector<PresetScreen>& screens) {
    DisplaySetup setup;
    for (const auto& screen : canonicalScreens(screens)) {
        setup.emplace(screen.uuid, screen.active);
    }
    return setup;
}

} // namespace orvane::PresetTopology
