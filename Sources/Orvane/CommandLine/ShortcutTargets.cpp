/*
 * Resolves typed text to one preset, trying the strictest match first, and throws a PresetError
 * when nothing settles it. The reference returned points into the collection's own presets, so it
 * holds only while they stay in place.
 */
#include "Orvane/CommandLine/ShortcutTargets.hpp"

#include "OrvaneCore/Errors.hpp"
#include "OrvaneCore/TextRules.hpp"
#include "OrvaneCore/Translation.hpp"
#include "OrvaneCore/Uuid.hpp"

#include <algorithm>

namespace orvane {

const DisplayPreset& presetCalled(const PresetCollection& collection, const std::string& text) {
    const auto& presets = collection.presets;
    const auto exact =
        std::find_if(presets.begin(), presets.end(),
                     [&](const DisplayPreset& preset) { return preset.name == text; });
    if (exact != presets.end()) {
        return *exact;
    }
    std::vector<const DisplayPreset*> folded;
    for (const auto& preset : presets) {
        if (TextRules::sameName(preset.name, text)) {
            folded.push_back(&preset);
        }
    }
    // With presets "Work" and "work", typing "WORK" matches both and is refused, while "work" has
    // already returned as the exact match.
    if (folded.size() == 1) {
        return *folded.front();
    }
    if (folded.size() > 1) {
        // A file written by hand can hold names that differ only in case.
        std::vector<std::string> names;
        for (const auto* preset : folded) {
            names.push_back(formatText(_("\u201C{name}\u201D ({id})"),
                                       {{"name", preset->name}, {"id", preset->id.string()}}));
        }
        throw PresetError(formatText(
            _("More than one preset is named \u201C{name}\u201D: {candidates}; give the exact "
              "name or the UUID."),
            {{"name", text}, {"candidates", formatList(names)}}));
    }
    // Names come first, so a preset whose name is itself UUID text wins over the one with that id.
    // Text that is no UUID falls through to the error.
    if (const auto id = Uuid::parse(text)) {
        const auto found =
            std::find_if(presets.begin(), presets.end(),
                         [&](const DisplayPreset& preset) { return preset.id == *id; });
        if (found != presets.end()) {
            return *found;
        }
    }
    throw PresetError(
        formatText(_("Orvane has no preset named \u201C{name}\u201D."), {{"name", text}}));
}

} // namespace orvane
