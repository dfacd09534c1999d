#include "support/PrivateBus.hpp"
#include "support/Processes.hpp"

#include <gtest/gtest.h>

#include <string>

// The tests' own buses start only what a test gives them (and the settings stores): a call to a
// name the machine's desktop would serve, such as its notification server or desktop portal,
// fails at once instead of starting that desktop's program and waiting for it.
namespace orvane {
namespace {

TEST(PrivateBus, StartsOnlyTheServicesItIsGivenAndTheSettingsStores) {
    test::PrivateBus bus;
    const std::map<std::string, std::string> environment{
        {"DBUS_SESSION_BUS_ADDRESS", bus.address()}};
    const test::Finished names = test::run(
        {"gdbus", "call", "--session", "--dest", "org.freedesktop.DBus", "--object-path",
         "/org/freedesktop/DBus", "--method", "org.freedesktop.DBus.ListActivatableNames"},
        environment);
    ASSERT_EQ(names.exitCode, 0) << names.err;
    for (const char* desktop : {"org.freedesktop.Notifications", "org.freedesktop.portal.Desktop",
                                "org.kde.kglobalaccel", "org.a11y.Bus"}) {
        EXPECT_EQ(names.out.find(std::string("'") + desktop + "'"), std::string::npos)
            << desktop << " in " << names.out;
    }
    EXPECT_NE(names.out.find("'ca.desrt.dconf'"), std::string::npos) << names.out;

    const test::Finished notify =
        test::run({"gdbus", "call", "--session", "--dest", "org.freedesktop.Notifications",
                   "--object-path", "/org/freedesktop/Notifications", "--method",
                   "org.freedesktop.Notifications.GetServerInformation"},
                  environment);
    EXPECT_NE(notify.exitCode, 0);
    EXPECT_NE(notify.err.find("ServiceUnknown"), std::string::npos) << notify.err;
}

} // namespace
} // namespace orvane
