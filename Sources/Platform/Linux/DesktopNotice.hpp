#pragma once

#include <string>

namespace orvane {

// Shows `body` under the summary "Orvane" as a desktop notification
// (org.freedesktop.Notifications on the session bus), for a run whose standard error nobody
// reads: a command started by a keyboard binding or a launcher. It waits for the notification
// server's answer a few seconds at most, so that the process may end right after; without a bus
// or a server it does nothing.
//
// Through sd-bus (loaded only when a notice is posted), as the command line links no Qt.
void postDesktopNotice(const std::string& body);

} // namespace orvane
