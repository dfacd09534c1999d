#pragma once

#include "OrvaneCore/Translation.hpp"

// The words of the Settings window and of the preset editor, in one place for the models that
// compose them and for the window that draws the fixed ones. In English: each is translated
// where it is shown, and a text with {placeholders} is filled in with formatText.

namespace orvane::SettingsText {

inline constexpr const char* windowTitle = "Orvane";

// Header.
inline constexpr const char* headline = N_("Your displays. Your setup.");
inline constexpr const char* tagline =
    N_("Save three setups and switch with a click or Do Not Disturb.");

// Presets section.
inline constexpr const char* presetsTitle = N_("Custom Presets");
inline constexpr const char* presetCount = N_("{count} of {limit}");
inline constexpr const char* reconnectAllSummary = N_("Reconnect all attached displays");
inline constexpr const char* disconnectSummary = N_("Disconnect {names}");
inline constexpr const char* summarySeparator = N_(", ");
inline constexpr const char* activeMark = N_("Active preset"); // accessible name of the mark
inline constexpr const char* apply = N_("Apply");
inline constexpr const char* manageLabel = N_("Manage {name}");
inline constexpr const char* editPreset = N_("Edit Preset…");
inline constexpr const char* deletePreset = N_("Delete Preset…");
// Puts the preset's identifier (upper-case UUID text) on the clipboard, for the command line.
inline constexpr const char* copyPresetID = N_("Copy Preset UUID");
inline constexpr const char* createLabel = N_("Create Preset {number}");
inline constexpr const char* switching = N_("Switching displays…");

// Focus box.
inline constexpr const char* focusTitle = N_("Link a Preset to Do Not Disturb");
inline constexpr const char* focusExplanation =
    N_("In Do Not Disturb Settings, choose the preset that Do Not Disturb turns on. Keep Orvane "
       "running for automatic switching.");
inline constexpr const char* focusRestore =
    N_("Choose whether to restore your previous display setup when Do Not Disturb ends. Manual "
       "changes override Do Not Disturb until it changes again.");
inline constexpr const char* openFocusSettings = N_("Do Not Disturb Settings…");
inline constexpr const char* focusShortcuts =
    N_("You can also apply a preset from scripts and keyboard shortcuts.");

inline constexpr const char* footer = N_("Orvane · Made by Tarvell");

// Error alert.
inline constexpr const char* errorTitle = N_("Couldn’t complete that change");
inline constexpr const char* ok = N_("OK");

// Delete confirmation.
inline constexpr const char* deleteTitle = N_("Delete this preset?");
inline constexpr const char* deleteMessage =
    N_("This removes {name}. If Do Not Disturb uses it, it will need another preset.");
// The same question about the preset Do Not Disturb turns on.
inline constexpr const char* deleteDoNotDisturbMessage =
    N_("This removes {name}. Do Not Disturb uses it and will change no displays until you choose "
       "another preset in Do Not Disturb Settings.");
inline constexpr const char* cancel = N_("Cancel");
inline constexpr const char* confirmDelete = N_("Delete");

// Preset editor.
inline constexpr const char* editorTitle = N_("Custom Preset");
inline constexpr const char* namePlaceholder = N_("Preset name");
inline constexpr const char* editorInstruction =
    N_("Choose displays to disconnect. Other attached displays will reconnect.");
inline constexpr const char* notAttached = N_("Not attached");
// The editor's option of a preset that applies itself, and what its list of screens is.
inline constexpr const char* applyAutomatically =
    N_("Apply automatically when these displays are attached");
inline constexpr const char* applyAutomaticallyNote =
    N_("Orvane applies this preset by itself when exactly the ticked displays are attached.");
inline constexpr const char* ruleNote =
    N_("A preset can never disconnect your last display. Missing "
       "displays are skipped; their selections are remembered.");
inline constexpr const char* refreshScreens = N_("Refresh Displays");
inline constexpr const char* savePreset = N_("Save Preset");
inline constexpr const char* shortcutLabel = N_("Keyboard shortcut");
inline constexpr const char* shortcutPlaceholder = N_("Press keys; Backspace clears");
inline constexpr const char* copy = N_("Copy");
// Settings window.
inline constexpr const char* reconnectAllShortcutLabel = N_("Reconnect All Displays shortcut");

} // namespace orvane::SettingsText
