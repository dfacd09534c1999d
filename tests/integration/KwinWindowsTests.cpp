#include "support/KwinRig.hpp"
#include "support/Processes.hpp"
#include "support/TemporaryFiles.hpp"
#include "support/TrayRig.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

// The tray application's windows as KWin shows them under Wayland: the real executable on
// Qt's Wayland platform on KDE Plasma's compositor headless, a stand-in tray host on the
// compositor's bus, and what KWin manages read by a KWin script.

namespace orvane {
namespace {

using test::eventually;

std::string describe(const std::vector<test::KwinRig::Window>& windows) {
    std::ostringstream out;
    for (const auto& w : windows) {
        out << "\"" << w.caption << "\" " << w.width << "x" << w.height << "+" << w.x << "+" << w.y
            << " on screen " << w.screen << (w.normal ? " (normal)" : "") << "\n";
    }
    return out.str();
}

class KWinWindows : public ::testing::Test {
protected:
    void SetUp() override {
        const auto defaults = home.path() / ".config/io.orvane.Orvane/defaults.json";
        std::filesystem::create_directories(defaults.parent_path());
        test::writeBytes(defaults, R"({"hasSeenSettings": true})");
        try {
            kwin = std::make_unique<test::KwinRig>(2);
        } catch (const std::exception& error) {
            FAIL() << error.what();
        }
    }
    void TearDown() override {
        for (auto* child : {&orvane, &watcher}) {
            if (*child) {
                (*child)->signal(SIGKILL);
                (*child)->wait();
            }
        }
    }
    std::map<std::string, std::string> environment() const {
        auto variables = kwin->environment();
        variables["QT_QPA_PLATFORM"] = "wayland";
        variables["XDG_CURRENT_DESKTOP"] = "";
        variables["HOME"] = home.path().string();
        variables["XDG_CONFIG_HOME"] = "";
        return variables;
    }
    test::Finished bus(const std::vector<std::string>& arguments) const {
        std::vector<std::string> command{"gdbus", "call", "--session"};
        command.insert(command.end(), arguments.begin(), arguments.end());
        return test::run(command, environment());
    }

    test::TemporaryHome home;
    std::unique_ptr<test::KwinRig> kwin;
    std::unique_ptr<test::Child> watcher;
    std::unique_ptr<test::Child> orvane;
};

// A left click reaches the application as Activate over the StatusNotifierItem interface;
// under Wayland a menu popped up from there would be a window of its own.
TEST_F(KWinWindows, ALeftClickOnTheTrayIconOpensNoMenuAsAWindow) {
    watcher = std::make_unique<test::Child>(
        std::vector<std::string>{"/usr/bin/python3", "-m", "dbusmock", "--session", "--template",
                                 test::sourceDir() + "/tests/support/status_notifier_watcher.py"},
        environment());
    ASSERT_TRUE(eventually([&] {
        return bus({"--dest", "org.freedesktop.DBus", "--object-path", "/org/freedesktop/DBus",
                    "--method", "org.freedesktop.DBus.NameHasOwner",
                    "org.kde.StatusNotifierWatcher"})
                   .out.find("true") != std::string::npos;
    })) << "the stand-in tray host did not come up";
    orvane = std::make_unique<test::Child>(
        std::vector<std::string>{test::binaryDir() + "/Sources/Orvane"}, environment());

    std::string item;
    ASSERT_TRUE(eventually([&] {
        const auto items =
            bus({"--dest", "org.kde.StatusNotifierWatcher", "--object-path",
                 "/StatusNotifierWatcher", "--method", "org.freedesktop.DBus.Properties.Get",
                 "org.kde.StatusNotifierWatcher", "RegisteredStatusNotifierItems"})
                .out;
        const auto start = items.find("':");
        if (start == std::string::npos) {
            return false;
        }
        item = items.substr(start + 1, items.find('\'', start + 1) - start - 1);
        return true;
    })) << "the application put no item in the tray";
    ASSERT_TRUE(kwin->windows().empty()) << describe(kwin->windows());

    const auto clicked = bus({"--dest", item, "--object-path", "/StatusNotifierItem", "--method",
                              "org.kde.StatusNotifierItem.Activate", "100", "10"});
    ASSERT_EQ(clicked.exitCode, 0) << clicked.err;
    std::vector<test::KwinRig::Window> windows;
    ASSERT_TRUE(eventually([&] {
        windows = kwin->windows();
        return !windows.empty();
    })) << "the click opened nothing";
    // Only the Settings window: the menu (about 190 px wide) is the host's to draw.
    ASSERT_EQ(windows.size(), 1U) << describe(windows);
    EXPECT_TRUE(windows[0].normal) << describe(windows);
    EXPECT_GE(windows[0].width, 400) << describe(windows);
}

// Under Wayland a window cannot place itself: each number must still be on its own monitor.
TEST_F(KWinWindows, IdentifyShowsEachNumberOnItsOwnOutput) {
    test::Child marks({test::binaryDir() + "/tests/OrvaneIdentifyMarks"}, environment());
    ASSERT_TRUE(test::printsWithin(marks, "shown", 10000));
    std::vector<test::KwinRig::Window> windows;
    ASSERT_TRUE(eventually([&] {
        windows = kwin->windows();
        return windows.size() == 2 && windows[0].width == 1920 && windows[1].width == 1920;
    })) << describe(windows);
    std::map<std::string, test::KwinRig::Window> byNumber;
    for (const auto& window : windows) {
        byNumber[window.caption] = window;
    }
    ASSERT_EQ(byNumber.count("1") + byNumber.count("2"), 2U) << describe(windows);
    // The outputs side by side, Virtual-0 first: each number covers its output.
    for (const auto& [number, x] : {std::pair{"1", 0}, std::pair{"2", 1920}}) {
        const auto& window = byNumber[number];
        EXPECT_EQ(window.x, x) << number << "\n" << describe(windows);
        EXPECT_EQ(window.y, 0) << number;
        EXPECT_EQ(window.height, 1080) << number;
    }
    EXPECT_NE(byNumber["1"].screen, byNumber["2"].screen) << describe(windows);
    marks.signal(SIGTERM);
    marks.wait();
}

} // namespace
} // namespace orvane
