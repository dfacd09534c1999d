#pragma once

#include <string>

#include <sys/types.h>

namespace orvane::test {

// A session-bus address where no bus listens: a program run with it finds no session bus, as
// on a machine without one, instead of the bus of whoever runs the tests.
inline constexpr const char* noSessionBus = "unix:path=/nonexistent/orvane-no-session-bus";

// A private D-Bus daemon (session configuration) for the life of the object. The constructor
// throws when dbus-daemon cannot be started, so that a test that needs a bus fails. The bus
// starts services from a folder of its own only, which holds the machine's settings stores
// (dconf, xfconfd) at first and which a test fills to check activation.
class PrivateBus {
public:
    PrivateBus();
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;
    ~PrivateBus();

    // The bus address, for DBUS_SESSION_BUS_ADDRESS.
    const std::string& address() const { return address_; }
    // Ends the daemon at once with SIGKILL, as a crashed bus ends, and waits for it.
    void kill();

    // Where the bus looks for activation files (NAME.service) of its own.
    const std::string& servicesDir() const { return services_; }

private:
    pid_t pid_ = -1;
    std::string address_;
    std::string dir_;
    std::string services_;
};

} // namespace orvane::test
