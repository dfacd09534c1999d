#pragma once

#include "OrvaneCore/Notifications.hpp"

#include <optional>
#include <string>

namespace orvane {

// Posts a notification as a D-Bus signal without arguments on the session bus: object path
// "/", the name split at its last point into interface and member
// ("io.orvane.Orvane.focusSelectionChanged" -> interface "io.orvane.Orvane", member
// "focusSelectionChanged"). Without a reachable bus, posting does nothing.
//
// Each post opens a connection of its own through sd-bus (sdbus::openUserBus), which is loaded
// only then: the Focus filter's command line posts once per run at most, and links no Qt.
class SessionBusPoster : public NotificationPoster {
public:
    // Posts on the session bus of the process.
    SessionBusPoster() = default;
    // Posts on the bus at `address` (a D-Bus address such as "unix:path=/run/…").
    explicit SessionBusPoster(std::string address) : address_(std::move(address)) {}

    // Returns once the signal is written to the bus (or the bus could not be reached), so that
    // a short-lived process may end right after posting.
    void post(const std::string& name) override;

private:
    std::optional<std::string> address_;
};

} // namespace orvane
