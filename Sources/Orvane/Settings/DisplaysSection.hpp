#pragma once

#include "OrvaneCore/Translation.hpp"

#include "Orvane/Tray/StatusMenuItem.hpp"

#include <optional>
#include <string>
#include <vector>

namespace orvane {

// The Displays section's own texts; the rest are the status menu's.
namespace DisplaysSectionText {
inline constexpr const char* title = N_("Displays");
inline constexpr const char* identify = N_("Identify");
// Said once the window closes where no tray icon is left to reach Orvane by.
inline constexpr const char* stillRunning =
    N_("Orvane is still running: open it again to quit it or to see how to get its icon.");
} // namespace DisplaysSectionText

// One display in the Settings window's Displays section.
struct DisplaysSectionRow {
    std::string name;
    // "Connected · 2560 × 1440", "Virtually disconnected", …
    std::string state;
    // The switch: on while the display is lit; choosing it runs the menu's toggle for `uuid`.
    bool on = false;
    bool enabled = true;
    // "Disconnect" or "Reconnect": what the switch does now.
    std::string action;
    std::string uuid;
    // Why the switch is off limits ("Your last active display must stay connected."); none.
    std::optional<std::string> reason;
    friend bool operator==(const DisplaysSectionRow&, const DisplaysSectionRow&) = default;
};

// The section of the Settings window that stands in for the status menu where no tray shows
// it: the displays with their switches, Reconnect All, About and Quit.
struct DisplaysSection {
    std::vector<DisplaysSectionRow> rows;
    // Lines shown in place of, or after, the rows ("Unable to read displays", …).
    std::vector<std::string> notes;
    bool reconnectAllEnabled = false;
    bool quitEnabled = false;
    friend bool operator==(const DisplaysSection&, const DisplaysSection&) = default;
};

// The section for the status menu `menu` (makeStatusMenu): the same rows, wording and enabled
// states, so that the window and the menu never disagree on what may be done.
DisplaysSection makeDisplaysSection(const StatusMenu& menu);

} // namespace orvane
