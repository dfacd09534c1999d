#include "OrvaneCore/PresetRepository.hpp"
#include "OrvaneCore/Presets.hpp"
#include "support/Processes.hpp"
#include "support/TrayRig.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

// Do Not Disturb switching presets: the real application on a dummy Xorg, each desktop's Do Not
// Disturb served on the private session bus by the program a desktop uses (dconf through
// gsettings for GNOME, xfconfd for Xfce) or by a stand-in notification server with the
// "Inhibited" property, the screens checked with xrandr.

namespace orvane {
namespace {

using test::eventually;

// One desktop's Do Not Disturb on the rig's bus.
struct Desktop {
    const char* name;
    // XDG_CURRENT_DESKTOP.
    const char* currentDesktop;
    // Starts what serves the setting; empty when the bus starts it on demand.
    std::vector<std::string> server;
    // The command that switches Do Not Disturb on (true) or off (false).
    std::function<std::vector<std::string>(bool)> switchCommand;
};

// Test listings name the desktop rather than dump the structure's bytes.
void PrintTo(const Desktop& desktop, std::ostream* out) {
    *out << desktop.name;
}

std::vector<Desktop> desktops() {
    return {
        {"GNOME",
         "ubuntu:GNOME",
         {},
         [](bool on) {
             return std::vector<std::string>{"gsettings", "set", "org.gnome.desktop.notifications",
                                             "show-banners", on ? "false" : "true"};
         }},
        {"Xfce",
         "XFCE",
         {},
         [](bool on) {
             return std::vector<std::string>{
                 "xfconf-query", "-c", "xfce4-notifyd", "-p", "/do-not-disturb",
                 "-n",           "-t", "bool",          "-s", on ? "true" : "false"};
         }},
        {"Plasma",
         "KDE",
         {"/usr/bin/python3", "-m", "dbusmock", "--session", "--template",
          test::sourceDir() + "/tests/support/notification_server.py"},
         [](bool on) {
             return std::vector<std::string>{"gdbus",
                                             "call",
                                             "--session",
                                             "--dest",
                                             "org.freedesktop.Notifications",
                                             "--object-path",
                                             "/org/freedesktop/Notifications",
                                             "--method",
                                             "org.freedesktop.DBus.Mock.UpdateProperties",
                                             "org.freedesktop.Notifications",
                                             std::string("{'Inhibited': <") +
                                                 (on ? "true" : "false") + ">}"};
         }},
    };
}

class FocusHostOnTheDesktop : public ::testing::TestWithParam<Desktop>, protected test::TrayRig {
protected:
    ~FocusHostOnTheDesktop() override {
        if (server) {
            server->signal(SIGTERM);
            server->wait();
        }
    }

    std::map<std::string, std::string> desktopEnvironment() const {
        auto variables = environment();
        variables["XDG_CURRENT_DESKTOP"] = GetParam().currentDesktop;
        variables["GSETTINGS_BACKEND"] = "dconf";
        return variables;
    }
    void startServer() {
        if (!GetParam().server.empty()) {
            server = std::make_unique<test::Child>(GetParam().server, desktopEnvironment());
        }
    }
    void doNotDisturb(bool on) {
        const auto finished = test::run(GetParam().switchCommand(on), desktopEnvironment());
        ASSERT_EQ(finished.exitCode, 0) << finished.err;
    }
    // Starts the application and waits until it has finished launching: it answers on the bus
    // only once its event loop turns, after the Focus host has started.
    void start(const std::string& program = executable()) {
        orvane =
            std::make_unique<test::Child>(std::vector<std::string>{program}, desktopEnvironment());
        ASSERT_TRUE(eventually([&] {
            return test::run({"gdbus", "call", "--session", "--dest", "io.orvane.Orvane",
                              "--object-path", "/io/orvane/Orvane", "--method",
                              "io.orvane.Orvane.Presets.SuggestedEntities"},
                             desktopEnvironment())
                       .exitCode == 0;
        })) << "Orvane did not come up";
    }
    // Ends the application without its quit guard, as a crash or a logout does.
    void kill() {
        orvane->signal(SIGKILL);
        orvane->wait();
        orvane.reset();
    }
    // Desk switches DUMMY1 off; Do Not Disturb turns it on, restoring afterwards.
    void configureDesk() {
        const std::string dummy1 = displayUUID("DUMMY1");
        ASSERT_FALSE(dummy1.empty());
        DisplayPreset desk;
        desk.name = "Desk";
        desk.disconnectedDisplays = {{dummy1, "DUMMY1"}};
        PresetCollection collection;
        collection.presets = {desk};
        PresetRepository::standard().write(collection);
        test::writeBytes(defaultsFile().parent_path() / "focus-filter.json",
                         R"({"presetID":")" + desk.id.string() + R"(","restorePrevious":true})");
    }

    std::unique_ptr<test::Child> server;
};

TEST_P(FocusHostOnTheDesktop, DoNotDisturbAppliesTheChosenPresetAndItsEndRestoresTheScreens) {
    startServer();
    configureDesk();
    start();
    ASSERT_TRUE(lit("DUMMY0") && lit("DUMMY1") && lit("DUMMY2")) << xorg.xrandr();

    doNotDisturb(true);
    EXPECT_TRUE(eventually([&] { return !lit("DUMMY1"); })) << xorg.xrandr();
    EXPECT_TRUE(lit("DUMMY0") && lit("DUMMY2"));

    doNotDisturb(false);
    EXPECT_TRUE(eventually([&] { return lit("DUMMY1"); })) << xorg.xrandr();

    // Turned on while Orvane is not running: caught up at the next launch, and its end still
    // brings the screen back.
    kill();
    doNotDisturb(true);
    ASSERT_TRUE(lit("DUMMY1"));
    start();
    EXPECT_TRUE(eventually([&] { return !lit("DUMMY1"); })) << xorg.xrandr();
    doNotDisturb(false);
    EXPECT_TRUE(eventually([&] { return lit("DUMMY1"); })) << xorg.xrandr();
}

INSTANTIATE_TEST_SUITE_P(Desktops, FocusHostOnTheDesktop, ::testing::ValuesIn(desktops()),
                         [](const auto& info) { return std::string(info.param.name); });

// The application copied into a folder of its own beside a Focus filter that hangs: the tray
// stays responsive while Do Not Disturb waits for the filter (the Plasma stand-in).
class FocusFilterThatHangs : public FocusHostOnTheDesktop {
protected:
    std::string installWithHangingFilter() {
        const auto folder = home.path() / "bin";
        std::filesystem::create_directories(folder);
        const auto built = std::filesystem::path(executable());
        for (const auto& file : {built, built.parent_path() / "libOrvaneTray.so"}) {
            std::filesystem::copy_file(file, folder / file.filename());
        }
        test::writeBytes(folder / "OrvaneFocus",
                         "#!/bin/sh\ntouch \"$HOME/filter-started\"\nexec sleep 15\n");
        std::filesystem::permissions(folder / "OrvaneFocus", std::filesystem::perms::owner_all);
        return (folder / built.filename()).string();
    }
};

TEST_P(FocusFilterThatHangs, TheBusServiceAnswersWhileTheFilterRuns) {
    startServer();
    configureDesk();
    start(installWithHangingFilter());
    doNotDisturb(true);
    ASSERT_TRUE(eventually([&] { return std::filesystem::exists(home.path() / "filter-started"); }))
        << "Do Not Disturb did not run the filter";
    const auto answer = test::run({"gdbus", "call", "--session", "--timeout", "3", "--dest",
                                   "io.orvane.Orvane", "--object-path", "/io/orvane/Orvane",
                                   "--method", "io.orvane.Orvane.Presets.SuggestedEntities"},
                                  desktopEnvironment());
    EXPECT_EQ(answer.exitCode, 0) << "no answer while the filter runs: " << answer.err;
    EXPECT_NE(answer.out.find("Desk"), std::string::npos) << answer.out;
}

INSTANTIATE_TEST_SUITE_P(Plasma, FocusFilterThatHangs, ::testing::Values(desktops().back()),
                         [](const auto& info) { return std::string(info.param.name); });

// A notification server that comes after the application, as at a login where both start on
// their own, and one that is restarted (the Plasma stand-in).
using LateNotificationServer = FocusHostOnTheDesktop;

TEST_P(LateNotificationServer, IsFollowedFromWhenItAppears) {
    configureDesk();
    start();
    startServer();
    const auto switched = [&](bool on) {
        return test::run(GetParam().switchCommand(on), desktopEnvironment()).exitCode == 0;
    };
    ASSERT_TRUE(eventually([&] { return switched(true); })) << "the stand-in did not come up";
    EXPECT_TRUE(eventually([&] { return !lit("DUMMY1"); })) << xorg.xrandr();

    // Restarted: it comes back with Do Not Disturb off, which ends the Focus.
    server->signal(SIGTERM);
    server->wait();
    startServer();
    ASSERT_TRUE(eventually([&] { return switched(false); })) << "the stand-in did not come back";
    EXPECT_TRUE(eventually([&] { return lit("DUMMY1"); })) << xorg.xrandr();
}

INSTANTIATE_TEST_SUITE_P(Plasma, LateNotificationServer, ::testing::Values(desktops().back()),
                         [](const auto& info) { return std::string(info.param.name); });

// A Focus run by hand with the filter's command while the desktop's Do Not Disturb stays off
// (the Plasma stand-in), then SIGTERM at two moments. Whenever it comes, the request is not
// lost: the application ends within a few seconds, with every screen lit and nothing left in
// the record.
class FocusRunByHand : public FocusHostOnTheDesktop {
protected:
    void perform(const std::vector<std::string>& options) {
        std::vector<std::string> command{test::binaryDir() + "/Sources/OrvaneFocus", "perform"};
        command.insert(command.end(), options.begin(), options.end());
        const auto finished = test::run(command, desktopEnvironment());
        ASSERT_EQ(finished.exitCode, 0) << finished.err;
    }
    void expectEndsLit() {
        orvane->signal(SIGTERM);
        // A running change takes up to about 5 s to verify, the quit guard's re-check 1.2 s.
        const auto finished = orvaneEnded(std::chrono::seconds(10));
        ASSERT_TRUE(finished) << "the application did not end within 10 s of SIGTERM";
        EXPECT_EQ(finished->exitCode, 0) << finished->err;
        EXPECT_TRUE(lit("DUMMY0") && lit("DUMMY1") && lit("DUMMY2")) << xorg.xrandr();
        EXPECT_TRUE(recoveryRecord().empty());
    }
    std::string deskID() { return PresetRepository::standard().load().presets.at(0).id.string(); }
};

TEST_P(FocusRunByHand, SigtermAsTheFocusEndLightsTheScreenEndsTheApplication) {
    startServer();
    configureDesk();
    start();
    perform({"--preset", deskID()});
    ASSERT_TRUE(eventually([&] { return !lit("DUMMY1"); })) << xorg.xrandr();
    EXPECT_EQ(recoveryRecord().size(), 1u);
    perform({});
    // At once, while the application may still be checking that the screen is back.
    ASSERT_TRUE(eventually([&] { return lit("DUMMY1"); })) << xorg.xrandr();
    expectEndsLit();
}

TEST_P(FocusRunByHand, SigtermWhileTheFocusPresetIsAppliedEndsTheApplication) {
    startServer();
    configureDesk();
    start();
    perform({"--preset", deskID()});
    // The switch-off is recorded before it is made: the change is under way.
    ASSERT_TRUE(eventually([&] { return !recoveryRecord().empty(); }, std::chrono::seconds(5)));
    expectEndsLit();
}

INSTANTIATE_TEST_SUITE_P(Plasma, FocusRunByHand, ::testing::Values(desktops().back()),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace orvane
