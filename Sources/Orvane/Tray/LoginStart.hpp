#pragma once

#include <optional>
#include <string>

namespace orvane {

// How this desktop starts programs with the user's session, decided here once for the tray
// menu and the Settings window alike. Most desktops run the XDG autostart entries, which the
// login item writes and removes. sway runs only what its own configuration says and never reads
// the autostart folder: there the user adds a line to that configuration, and a switch that
// wrote an entry would promise a start that never comes.
struct LoginDesktop {
    // XDG_CURRENT_DESKTOP, names separated by ':'.
    std::string currentDesktop;
    // Whether SWAYSOCK is set: sway names itself by its socket, not always in the list.
    bool swaySocket = false;
};

// The line of the desktop's own configuration that starts `program` at login, its program
// quoted as a shell needs it; none where the login item does it.
std::optional<std::string> loginConfigurationLine(const LoginDesktop& desktop,
                                                  const std::string& program);

} // namespace orvane
