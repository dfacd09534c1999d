#pragma once

#include "support/Processes.hpp"

#include <map>
#include <string>

namespace orvane::test {

// python3-dbusmock's stand-in for the freedesktop notification server
// (tests/support/notification_server.py), on the session bus `environment` names, for the life
// of the object. It keeps every call it is sent.
class MockNotifications {
public:
    explicit MockNotifications(std::map<std::string, std::string> environment);

    // Whether the server answers on the bus within a few seconds.
    bool ready() const;
    // Every call it was sent so far, as gdbus prints them.
    std::string calls() const;

private:
    std::map<std::string, std::string> environment_;
    Child server_;
};

} // namespace orvane::test
