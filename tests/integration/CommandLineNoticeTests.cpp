#include "support/MockNotifications.hpp"
#include "support/PrivateBus.hpp"
#include "support/Processes.hpp"
#include "support/TemporaryFiles.hpp"
#include "support/TrayRig.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>

// A command-line run started by a keyboard binding has no terminal and its standard error goes
// nowhere: its failure also shows as a desktop notification, on a private bus whose stand-in
// notification server keeps what it is sent.

namespace orvane {
namespace {

TEST(CommandLineNotice, AFailureWithoutATerminalIsAlsoADesktopNotification) {
    const test::TemporaryHome home;
    const test::PrivateBus bus;
    // No display server to reach: the run fails with the backend's sentence.
    const std::map<std::string, std::string> environment{
        {"DBUS_SESSION_BUS_ADDRESS", bus.address()},
        {"DISPLAY", ""},
        {"WAYLAND_DISPLAY", ""},
        {"XDG_RUNTIME_DIR", home.path().string()},
        {"XDG_CURRENT_DESKTOP", ""},
        {"LANGUAGE", "en"}};
    const test::MockNotifications notifications(environment);
    const auto calls = [&] { return notifications.calls(); };
    ASSERT_TRUE(notifications.ready()) << "the notifications server did not start";
    const std::string program = test::binaryDir() + "/Sources/Orvane";

    // With a terminal the sentence is read there, and nothing is posted.
    const auto seen =
        test::run({"script", "-qefc", program + " --reconnect 1", "/dev/null"}, environment);
    EXPECT_EQ(seen.exitCode, 1) << seen.out;
    EXPECT_NE(seen.out.find("display"), std::string::npos) << seen.out;
    EXPECT_EQ(calls().find("Notify"), std::string::npos) << calls();

    const auto unseen = test::run({program, "--reconnect", "1"}, environment);
    ASSERT_EQ(unseen.exitCode, 1);
    ASSERT_FALSE(unseen.err.empty());
    const std::string sentence = unseen.err.substr(0, unseen.err.find('\n'));
    const std::string posted = calls();
    EXPECT_NE(posted.find("'Notify'"), std::string::npos) << posted;
    EXPECT_NE(posted.find("'" + sentence + "'"), std::string::npos)
        << "the sentence \"" << sentence << "\" is not the notification's body: " << posted;
}

} // namespace
} // namespace orvane
