/*
 * Matches presets against the words typed in a launcher and hands the chosen one on to be applied.
 * Both searches read the presets through the port on each call and build the same kind of result,
 * so they keep the stored order.
 */
#include "Orvane/Presets/PresetSearch.hpp"

#include "OrvaneCore/Translation.hpp"

#include "OrvaneCore/Errors.hpp"
#include "OrvaneCore/TextRules.hpp"

#include <algorithm>

namespace orvane {

std::vector<PresetEntity> PresetSearch::presets() const {
    try {
        // Only Orvane's own Error becomes an empty list; other exceptions pass through.
        return ports_.presets();
    } catch (const Error&) {
        // A launcher has no place for the sentence; the menu and the Settings window say it.
        return {};
    }
}

std::string PresetSearch::title(const std::string& name) {
    return formatText(_("Apply preset {name}"), {{"name", name}});
}

std::vector<PresetSearch::Result> PresetSearch::find(const std::vector<std::string>& terms) const {
    std::vector<std::string> wanted;
    for (const auto& term : terms) {
        // Terms of blanks alone are dropped: "desk" and " " search for "desk" only.
        auto kept = TextRules::trimmed(term);
        if (!kept.empty()) {
            wanted.push_back(std::move(kept));
        }
    }
    std::vector<Result> results;
    // Needed because all_of is true for an empty range, which would offer every preset.
    if (wanted.empty()) {
        return results;
    }
    for (const auto& preset : presets()) {
        if (std::all_of(wanted.begin(), wanted.end(), [&](const std::string& term) {
                return TextRules::containsName(preset.name, term);
            })) {
            results.push_back({preset.id, title(preset.name)});
        }
    }
    return results;
}

std::vector<PresetSearch::Result>
PresetSearch::describe(const std::vector<std::string>& ids) const {
    std::vector<Result> results;
    for (const auto& preset : presets()) {
        if (std::find(ids.begin(), ids.end(), preset.id) != ids.end()) {
            results.push_back({preset.id, title(preset.name)});
        }
    }
    return results;
}

Task<void> PresetSearch::choose(const std::string& id) const {
    // Returns the port's task itself, so its failures reach whoever awaits it.
    return ports_.apply(id);
}

} // namespace orvane
