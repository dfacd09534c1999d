#pragma once

#include "OrvaneCore/Presets.hpp"
#include "OrvaneCore/Uuid.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace orvane {

// The preset controller's published state that the Settings window shows.
struct SettingsInputs {
    std::vector<DisplayPreset> presets; // in stored order
    bool isBusy = false;
    std::optional<std::string> message;
    std::optional<Uuid> activePreset;
    // The preset Do Not Disturb turns on, when one is chosen.
    std::optional<Uuid> doNotDisturbPreset;
};

// The window's own state. It lives as long as the window, so it survives closing and
// reopening it.
struct SettingsViewFields {
    // The preset open in the editor; present while the editor sheet is shown.
    std::optional<DisplayPreset> editing;
    // The text of the error alert; present while the alert is shown.
    std::optional<std::string> error;
    // The preset the delete confirmation asks about; present while it is shown.
    std::optional<DisplayPreset> deleting;
    friend bool operator==(const SettingsViewFields&, const SettingsViewFields&) = default;
};

struct PresetRowContent {
    Uuid id;
    std::string name; // verbatim
    std::string summary;
    bool active = false; // shows the active mark
    bool applyEnabled = true;
    std::string manageLabel; // accessible name of the manage menu
    friend bool operator==(const PresetRowContent&, const PresetRowContent&) = default;
};

struct FreeSlotContent {
    int number = 0; // 1 to 3
    std::string label;
    bool enabled = true;
    friend bool operator==(const FreeSlotContent&, const FreeSlotContent&) = default;
};

struct ErrorAlertContent {
    std::string title;
    std::string message;
    std::string button;
    friend bool operator==(const ErrorAlertContent&, const ErrorAlertContent&) = default;
};

struct DeleteConfirmationContent {
    std::string title;
    std::string message;
    std::string cancelButton;
    std::string deleteButton; // destructive
    friend bool operator==(const DeleteConfirmationContent&,
                           const DeleteConfirmationContent&) = default;
};

// Everything the window shows that depends on state. The manage menu and "Open Focus
// Settings…" are always enabled.
struct SettingsContent {
    std::string countLabel;
    std::vector<PresetRowContent> rows;
    std::vector<FreeSlotContent> freeSlots;
    // The progress row's label while a display change runs.
    std::optional<std::string> progress;
    // The controller's message, verbatim, shown selectable under the list.
    std::optional<std::string> statusLine;
    std::optional<ErrorAlertContent> errorAlert;
    std::optional<DeleteConfirmationContent> deleteConfirmation;
    bool editorShown = false;
    friend bool operator==(const SettingsContent&, const SettingsContent&) = default;
};

// "Reconnect all attached displays", or "Disconnect " and the remembered screen names sorted by
// character code (equal names repeated; the identifiers never shown).
std::string presetSummary(const DisplayPreset& preset);
// The number of presets followed by " of 3".
std::string presetCountLabel(std::size_t count);
SettingsContent makeSettingsContent(const SettingsInputs& inputs, const SettingsViewFields& view);

} // namespace orvane
