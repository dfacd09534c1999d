#include "Platform/Linux/BusAddress.hpp"

#include <gtest/gtest.h>

#include <string>

namespace orvane {
namespace {

// Two addresses of one session bus, as the user's session and a copy the bus started see it,
// meet; addresses of other buses do not, and text that is no D-Bus address meets only itself.
TEST(BusAddress, AddressesAreComparedAsTheBusComparesThem) {
    const std::string session = "unix:path=/run/user/1000/bus";
    const std::string guid = "0123456789abcdef0123456789abcdef";
    struct Case {
        std::string first;
        std::string second;
        bool same;
    };
    const Case cases[] = {
        {session, session, true},
        // A copy started by D-Bus activation gets the address with the bus's guid.
        {session, session + ",guid=" + guid, true},
        {session + ",guid=" + guid, session + ",guid=" + guid, true},
        // Another daemon at the same path since (the first one ended): not the same bus.
        {session + ",guid=" + guid, session + ",guid=fedcba9876543210fedcba9876543210", false},
        {session, "unix:path=/run/user/1001/bus", false},
        // Escaped bytes and a path written another way name the same socket.
        {session, "unix:path=%2frun%2Fuser/1000/bus", true},
        {session, "unix:path=/run/user//1000/./bus", true},
        {"unix:abstract=/tmp/dbus-Q8mXZ2,guid=" + guid, "unix:abstract=/tmp/dbus-Q8mXZ2", true},
        {"unix:abstract=/tmp/dbus-Q8mXZ2", "unix:path=/tmp/dbus-Q8mXZ2", false},
        {"unix:abstract=/tmp/dbus-Q8mXZ2", "unix:abstract=/tmp/dbus-other", false},
        // A list of places meets another address in any of them.
        {"unix:path=/tmp/gone;" + session, session + ",guid=" + guid, true},
        {"tcp:host=localhost,port=4711", "tcp:port=4711,host=localhost,family=ipv4", true},
        {"tcp:host=localhost,port=4711", "tcp:host=localhost,port=4712", false},
        {"unix:runtime=yes", "unix:runtime=yes,guid=" + guid, true},
        // Not D-Bus addresses: equal text only.
        {"unix:path=/tmp/%zz", "unix:path=/tmp/%zz", true},
        {"unix:path=/tmp/%zz", "unix:path=/tmp/%ZZ", false},
        {"nonsense", "nonsense", true},
        {"nonsense", session, false},
        {"", session, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sameBus(c.first, c.second), c.same) << c.first << " | " << c.second;
        EXPECT_EQ(sameBus(c.second, c.first), c.same) << c.second << " | " << c.first;
    }
}

} // namespace
} // namespace orvane
