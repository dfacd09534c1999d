#pragma once

// The words of the Settings window and of the preset editor, in one place for the models that
// compose them and for the window that draws the fixed ones.

namespace orvane::SettingsText {

inline constexpr const char* windowTitle = "Orvane";

// Header.
inline constexpr const char* headline = "Your screens. Your setup.";
inline constexpr const char* tagline =
    "Save three setups and switch with a click or Do Not Disturb.";

// Presets section.
inline constexpr const char* presetsTitle = "Custom presets";
inline constexpr const char* countSuffix = " of 3"; // after the number of presets
inline constexpr const char* reconnectAllSummary = "Reconnect all attached screens";
inline constexpr const char* disconnectSummary = "Disconnect "; // then the names
inline constexpr const char* summarySeparator = ", ";
inline constexpr const char* activeMark = "Active preset"; // accessible name of the mark
inline constexpr const char* apply = "Apply";
inline constexpr const char* managePrefix = "Manage "; // then the preset's name
inline constexpr const char* editPreset = "Edit preset…";
inline constexpr const char* deletePreset = "Delete preset…";
// Puts the preset's identifier (upper-case UUID text) on the clipboard, for the command line.
inline constexpr const char* copyPresetID = "Copy Preset ID";
inline constexpr const char* createPrefix = "Create preset "; // then the slot number
inline constexpr const char* switching = "Switching displays…";

// Focus box.
inline constexpr const char* focusTitle = "Link a preset to Do Not Disturb";
inline constexpr const char* focusExplanation =
    "In Do Not Disturb Settings, choose the preset that Do Not Disturb turns on. Keep Orvane "
    "running for automatic switching.";
inline constexpr const char* focusRestore =
    "Choose whether to restore your previous screens when Do Not Disturb ends. Manual changes "
    "override Do Not Disturb until it changes again.";
inline constexpr const char* openFocusSettings = "Do Not Disturb Settings…";
inline constexpr const char* focusShortcuts =
    "You can also apply a preset from scripts and keyboard shortcuts.";

inline constexpr const char* footer = "Orvane · Made by Tarvell";

// Error alert.
inline constexpr const char* errorTitle = "Couldn’t complete that change";
inline constexpr const char* ok = "OK";

// Delete confirmation.
inline constexpr const char* deleteTitle = "Delete this preset?";
inline constexpr const char* deleteMessagePrefix = "This removes ";
inline constexpr const char* deleteMessageSuffix =
    ". If Do Not Disturb uses it, it will need another preset.";
// The same question about the preset Do Not Disturb turns on.
inline constexpr const char* deleteDoNotDisturbSuffix =
    ". Do Not Disturb uses it and will change no screens until you choose another preset in Do "
    "Not Disturb Settings.";
inline constexpr const char* cancel = "Cancel";
inline constexpr const char* confirmDelete = "Delete";

// Preset editor.
inline constexpr const char* editorTitle = "Custom preset";
inline constexpr const char* namePlaceholder = "Preset name";
inline constexpr const char* editorInstruction =
    "Choose screens to disconnect. Other attached screens will reconnect.";
inline constexpr const char* notAttached = "Not attached";
inline constexpr const char* ruleNote = "A preset can never disconnect your last screen. Missing "
                                        "screens are skipped; their selections are remembered.";
inline constexpr const char* refreshScreens = "Refresh Screens";
inline constexpr const char* savePreset = "Save Preset";
inline constexpr const char* shortcutLabel = "Keyboard shortcut";
inline constexpr const char* shortcutPlaceholder = "Press keys; Backspace clears";
inline constexpr const char* copy = "Copy";
// Settings window.
inline constexpr const char* reconnectAllShortcutLabel = "Reconnect All shortcut";

} // namespace orvane::SettingsText
