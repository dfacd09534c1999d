#pragma once

#include "Orvane/Displays/DisplayManager.hpp"
#include "Orvane/Tray/ShellPorts.hpp"
#include "Orvane/Tray/StatusMenuItem.hpp"
#include "OrvaneCore/Presets.hpp"
#include "OrvaneCore/Translation.hpp"
#include "OrvaneCore/Uuid.hpp"

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace orvane {

// Everything the status menu shows, read once when the menu is built.
struct StatusMenuInputs {
    std::string version;
    // The display list; none when it could not be read.
    std::optional<std::vector<Display>> displays;
    // UUIDs of the displays this application switched off.
    std::set<std::string> owned;
    bool controlsAvailable = true;
    // Whether the desktop has display settings to open.
    bool displaySettings = true;
    bool busy = false;
    std::vector<DisplayPreset> presets;
    std::optional<Uuid> activePreset;
    LoginItemStatus login = LoginItemStatus::notRegistered;
    // Whether the desktop starts Orvane at login only from a line of its own configuration
    // (loginConfigurationLine), which the user adds there: no switch can do it.
    bool loginByConfiguration = false;
    std::optional<std::string> lastError;

    friend bool operator==(const StatusMenuInputs&, const StatusMenuInputs&) = default;
};

// The status menu's texts, in English: each is translated where it is shown.
namespace StatusMenuText {
inline constexpr const char* unreadable = N_("Unable to read displays");
inline constexpr const char* noDisplays = N_("No displays detected");
// In place of the mirroring rule's hint where the desktop has no display settings to open.
inline constexpr const char* mirroringWithoutSettings =
    N_("Turn off display mirroring before disconnecting a display: this desktop has no display "
       "settings, so use its own display tool, or install arandr.");
inline constexpr const char* controlsUnavailable =
    N_("Display controls unavailable on this display server");
inline constexpr const char* reconnectAll = N_("Reconnect All Displays");
inline constexpr const char* displaySettings = N_("Display Settings…");
inline constexpr const char* managePresets = N_("Manage Presets…");
inline constexpr const char* launchAtLogin = N_("Start at Login");
// Where the desktop's own configuration starts programs: opens the Settings window at the line
// to add there.
inline constexpr const char* launchAtLoginLine = N_("Start at Login…");
inline constexpr const char* viewLastError = N_("View Last Error…");
inline constexpr const char* about = N_("About Orvane…");
inline constexpr const char* quit = N_("Quit Orvane");
inline constexpr const char* disconnect = N_("Disconnect");
inline constexpr const char* reconnect = N_("Reconnect");
// Icon-theme names of the display rows.
inline constexpr const char* builtInIcon = "computer-laptop";
inline constexpr const char* externalIcon = "video-display";
} // namespace StatusMenuText

// The status menu for `inputs`: a pure function, so that every state of the menu can be
// checked without a tray. It makes at most one block-reason evaluation per active display.
StatusMenu makeStatusMenu(const StatusMenuInputs& inputs);

} // namespace orvane
