#pragma once

#include <string>

namespace orvane {

// The one line that tells the user, on a desktop that shows no tray icon, how to get Orvane's
// icon there; chosen by XDG_CURRENT_DESKTOP (`currentDesktop`, a colon-separated list).
std::string trayHint(const std::string& currentDesktop);

} // namespace orvane
