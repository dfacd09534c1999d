/*
 * Turns the controller's published state and the window's own fields into the complete set of
 * values the Settings window draws. The functions keep no state and change neither input, so equal
 * inputs give equal content as long as the translations stay the same. makeSettingsContent builds
 * on the two label functions, and each text is translated here, at the moment of composing, before
 * its placeholders are filled.
 */
#include "Orvane/Settings/SettingsContent.hpp"

#include "Orvane/Settings/SettingsText.hpp"
#include "OrvaneCore/Presets.hpp"
#include "OrvaneCore/TextRules.hpp"
#include "OrvaneCore/Translation.hpp"

#include <algorithm>

namespace orvane {

std::string presetSummary(const DisplayPreset& preset) {
    if (preset.disconnectedDisplays.empty()) {
        return _(SettingsText::reconnectAllSummary);
    }
    // The entries are keyed by display UUID, so their own order means nothing to a reader; sorting
    // the names gives a stable line. Two screens with the same name both stay in it.
    std::vector<std::string> names;
    names.reserve(preset.disconnectedDisplays.size());
    for (const auto& [uuid, name] : preset.disconnectedDisplays) {
        names.push_back(name);
    }
    // std::string compares its characters as unsigned bytes, which for UTF-8 is the order of
    // the character codes.
    std::sort(names.begin(), names.end());
    // The whole sentence is one translatable pattern, so a translation can move {names}. In
    // English, the names "Left" and "Desk" give "Disconnect Desk, Left".
    return formatText(_(SettingsText::disconnectSummary),
                      {{"names", TextRules::joined(names, _(SettingsText::summarySeparator))}});
}

std::string presetCountLabel(std::size_t count) {
    return formatText(_(SettingsText::presetCount),
                      {{"count", formatNumber(static_cast<long>(count))},
                       {"limit", formatNumber(static_cast<long>(PresetCollection::limit))}});
}

SettingsContent makeSettingsContent(const SettingsInputs& inputs, const SettingsViewFields& view) {
    SettingsContent content;
    content.countLabel = presetCountLabel(inputs.presets.size());
    for (const auto& preset : inputs.presets) {
        // An empty activePreset compares unequal to every id, so no row is marked when no preset
        // is active.
        content.rows.push_back({
            .id = preset.id,
            .name = preset.name,
            .summary = presetSummary(preset),
            .active = inputs.activePreset == preset.id,
            .applyEnabled = !inputs.isBusy,
            .manageLabel = formatText(_(SettingsText::manageLabel), {{"name", preset.name}}),
        });
    }
    // Free slots continue the numbering after the stored presets: with a limit of 3 and one
    // preset, slot runs over 1 and 2 and the labels carry 2 and 3. At the limit or above it the
    // loop adds nothing.
    for (std::size_t slot = inputs.presets.size(); slot < PresetCollection::limit; ++slot) {
        const int number = static_cast<int>(slot) + 1;
        content.freeSlots.push_back({
            .number = number,
            .label = formatText(_(SettingsText::createLabel),
                                {{"number", formatNumber(static_cast<long>(number))}}),
            .enabled = !inputs.isBusy,
        });
    }
    if (inputs.isBusy) {
        content.progress = _(SettingsText::switching);
    }
    content.statusLine = inputs.message;
    if (view.error) {
        content.errorAlert =
            ErrorAlertContent{_(SettingsText::errorTitle), *view.error, _(SettingsText::ok)};
    }
    if (view.deleting) {
        // With no Do Not Disturb preset given, the comparison is false and the general message is
        // used.
        content.deleteConfirmation =
            DeleteConfirmationContent{_(SettingsText::deleteTitle),
                                      formatText(_(inputs.doNotDisturbPreset == view.deleting->id
                                                       ? SettingsText::deleteDoNotDisturbMessage
                                                       : SettingsText::deleteMessage),
                                                 {{"name", view.deleting->name}}),
                                      _(SettingsText::cancel), _(SettingsText::confirmDelete)};
    }
    content.editorShown = view.editing.has_value();
    return content;
}

} // namespace orvane
