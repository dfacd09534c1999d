/*
 * Runs a mock notification server as a child process and reads back its recorded calls through
 * gdbus, on the same bus.
 */
#include "support/MockNotifications.hpp"

#include "support/TrayRig.hpp"

namespace orvane::test {

// The server is given the member, since the parameter has already been moved from.
MockNotifications::MockNotifications(std::map<std::string, std::string> environment)
    : environment_(std::move(environment)),
      server_({"/usr/bin/python3", "-m", "dbusmock", "--session", "--template",
               sourceDir() + "/tests/support/notification_server.py"},
              environment_) {}

bool MockNotifications::ready() const {
    // An empty call list shows "[]", so ask before anything is sent.
    return eventually([&] { return calls().find("[]") != std::string::npos; });
}

std::string MockNotifications::calls() const {
    return run({"gdbus", "call", "--session", "--dest", "org.freedesktop.Notifications",
                "--object-path", "/org/freedesktop/Notifications", "--method",
                "org.freedesktop.DBus.Mock.GetCalls"},
               environment_)
        .out;
}

} // namespace orvane::test
