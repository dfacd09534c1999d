/*
 * Computes what the Settings window shows from the controller's state and the window's own fields,
 * joining fixed English fragments with names and numbers. It reads both inputs without changing
 * them and remembers nothing between calls, so it can be run again after every change.
 * makeSettingsContent produces the whole content and leaves the count and the summaries to the two
 * functions before it.
 */
#include "Orvane/SettingsContent.hpp"

#include "Orvane/SettingsText.hpp"

#include <algorithm>

namespace orvane {

std::string presetSummary(const DisplayPreset& preset) {
    if (preset.disconnectedDisplays.empty()) {
        return SettingsText::reconnectAllSummary;
    }
    // Sorting by name replaces the order of the map's UUID keys, which would look random in the
    // window. Equal names are kept, one for each screen.
    std::vector<std::string> names;
    names.reserve(preset.disconnectedDisplays.size());
    for (const auto& [uuid, name] : preset.disconnectedDisplays) {
        names.push_back(name);
    }
    // std::string compares its characters as unsigned bytes, which for UTF-8 is the order of
    // the character codes.
    std::sort(names.begin(), names.end());
    // Starts as a std::string so that the fragments can be appended. The separator goes before
    // every name but the first: "Desk" and "Left" give "Disconnect Desk, Left".
    std::string summary = SettingsText::disconnectSummary;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) {
            summary += SettingsText::summarySeparator;
        }
        summary += names[i];
    }
    return summary;
}

std::string presetCountLabel(std::size_t count) {
    // The limit is part of the suffix text, so a change of PresetCollection::limit needs a change
    // of countSuffix as well.
    return std::to_string(count) + SettingsText::countSuffix;
}

SettingsContent makeSettingsContent(const SettingsInputs& inputs, const SettingsViewFields& view) {
    SettingsContent content;
    content.countLabel = presetCountLabel(inputs.presets.size());
    for (const auto& preset : inputs.presets) {
        // The comparison with an empty activePreset is false for every id, leaving all rows
        // unmarked.
        content.rows.push_back({
            .id = preset.id,
            .name = preset.name,
            .summary = presetSummary(preset),
            .active = inputs.activePreset == preset.id,
            .applyEnabled = !inputs.isBusy,
            .manageLabel = SettingsText::managePrefix + preset.name,
        });
    }
    // Counting starts at the number of stored presets: two presets and a limit of 3 leave slot 2,
    // labelled "Create preset 3". A full collection yields no free slots.
    for (std::size_t slot = inputs.presets.size(); slot < PresetCollection::limit; ++slot) {
        const int number = static_cast<int>(slot) + 1;
        content.freeSlots.push_back({
            .number = number,
            .label = SettingsText::createPrefix + std::to_string(number),
            .enabled = !inputs.isBusy,
        });
    }
    if (inputs.isBusy) {
        content.progress = SettingsText::switching;
    }
    content.statusLine = inputs.message;
    if (view.error) {
        content.errorAlert =
            ErrorAlertContent{SettingsText::errorTitle, *view.error, SettingsText::ok};
    }
    if (view.deleting) {
        // The preset's name stands between a common prefix and one of two endings; the Do Not
        // Disturb ending is taken only when that preset is set and is the one being deleted.
        content.deleteConfirmation =
            DeleteConfirmationContent{SettingsText::deleteTitle,
                                      SettingsText::deleteMessagePrefix + view.deleting->name +
                                          (inputs.doNotDisturbPreset == view.deleting->id
                                               ? SettingsText::deleteDoNotDisturbSuffix
                                               : SettingsText::deleteMessageSuffix),
                                      SettingsText::cancel, SettingsText::confirmDelete};
    }
    content.editorShown = view.editing.has_value();
    return content;
}

} // namespace orvane
