#include "support/EdidFixtures.hpp"
#include "support/MockNotifications.hpp"
#include "support/Processes.hpp"
#include "support/TrayRig.hpp"
#include "support/tray/TrayClient.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

// The real application on a dummy Xorg where no tray host shows its icon: the Settings window
// is all the user has, driven with real key presses; and two monitors of one model, which every
// view must tell apart.

namespace orvane {
namespace {

using namespace std::chrono_literals;

using test::eventually;

class WindowWithoutTray : public ::testing::Test, protected test::TrayRig {
protected:
    void keys(const std::vector<std::string>& names) {
        std::vector<std::string> command{"xdotool", "key", "--delay", "50"};
        command.insert(command.end(), names.begin(), names.end());
        const auto done = test::run(command, {{"DISPLAY", xorg.display()}});
        ASSERT_EQ(done.exitCode, 0) << done.err;
    }
    // How many windows titled `title` are shown.
    std::size_t windowsTitled(const std::string& title) {
        const auto found = test::run(
            {"xdotool", "search", "--onlyvisible", "--name", test::exactTitlePattern(title)},
            {{"DISPLAY", xorg.display()}});
        return static_cast<std::size_t>(std::count(found.out.begin(), found.out.end(), '\n'));
    }
    // How many windows titled "Orvane" are shown: the Settings window (its question has a title
    // of its own).
    std::size_t orvaneWindows() { return windowsTitled("Orvane"); }
    // The shown windows of Identify's numbers: number → the middle of the window.
    std::map<std::string, std::pair<int, int>> marks() {
        std::map<std::string, std::pair<int, int>> found;
        const auto ids = test::run({"xdotool", "search", "--onlyvisible", "--name", "^[0-9]+$"},
                                   {{"DISPLAY", xorg.display()}});
        std::istringstream lines(ids.out);
        for (std::string id; std::getline(lines, id);) {
            const auto shown =
                test::run({"xdotool", "getwindowname", id, "getwindowgeometry", "--shell", id},
                          {{"DISPLAY", xorg.display()}});
            std::istringstream fields(shown.out);
            std::string name;
            std::getline(fields, name);
            std::map<std::string, int> geometry;
            for (std::string entry; std::getline(fields, entry);) {
                const auto equals = entry.find('=');
                if (equals != std::string::npos && entry.substr(0, equals) != "WINDOW") {
                    geometry[entry.substr(0, equals)] = std::stoi(entry.substr(equals + 1));
                }
            }
            found[name] = {geometry["X"] + geometry["WIDTH"] / 2,
                           geometry["Y"] + geometry["HEIGHT"] / 2};
        }
        return found;
    }
    // Both monitors right of DUMMY0 become one model with one EDID.
    void twins() {
        const std::string same(test::edid::acmeView24);
        xorg.rig({"edid", "DUMMY1", same});
        xorg.rig({"edid", "DUMMY2", same});
    }

    test::TrayClient client{*this};
};

TEST_F(WindowWithoutTray, ItsDisplaysSectionSwitchesADisplayAndItsQuitEndsOrvane) {
    // A notifications server that keeps what it is sent.
    const test::MockNotifications notifications(environment());
    const auto notified = [&] { return notifications.calls(); };
    ASSERT_TRUE(notifications.ready()) << "the notifications server did not start";

    startOrvane();
    ASSERT_TRUE(eventually([&] { return client.focusedWindowName() == "Orvane"; }))
        << "no window with the focus without a tray host";
    ASSERT_EQ(orvaneWindows(), 1u);

    // The window opens on DUMMY0's switch, even when the displays are listed after it opened;
    // the next is DUMMY1's.
    keys({"Tab", "space"});
    ASSERT_TRUE(eventually([&] { return !lit("DUMMY1"); })) << xorg.xrandr();
    EXPECT_TRUE(lit("DUMMY0") && lit("DUMMY2"));
    // The countdown question comes over the window, and Return is "Reconnect Now".
    ASSERT_TRUE(eventually([&] { return windowsTitled(test::keepQuestionTitle) == 1u; }))
        << "the keep-disconnected question did not appear";
    EXPECT_EQ(orvaneWindows(), 1u);
    ASSERT_TRUE(eventually([&] { return client.focusedWindowName() == test::keepQuestionTitle; }));
    keys({"Return"});
    ASSERT_TRUE(eventually([&] { return lit("DUMMY1"); })) << xorg.xrandr();
    ASSERT_TRUE(eventually([&] { return windowsTitled(test::keepQuestionTitle) == 0u; }));
    EXPECT_EQ(orvaneWindows(), 1u);
    ASSERT_TRUE(eventually([&] { return recoveryRecord().empty(); }));
    // The rig has no window manager to give the window the focus back; starting Orvane again
    // brings it to the front with the focus.
    ASSERT_EQ(test::run({executable()}, environment()).exitCode, 0);
    ASSERT_TRUE(eventually([&] { return client.focusedWindowName() == "Orvane"; }));

    // Closed, the window says how to come back; starting Orvane again brings it back.
    keys({"Escape"});
    ASSERT_TRUE(eventually([&] { return orvaneWindows() == 0u; }));
    EXPECT_TRUE(eventually([&] {
        return notified().find("Orvane is still running: open it again to quit it or to see how "
                               "to get its icon.") != std::string::npos;
    })) << notified();
    ASSERT_EQ(test::run({executable()}, environment()).exitCode, 0);
    ASSERT_TRUE(eventually([&] { return client.focusedWindowName() == "Orvane"; }));

    // Identify, past the three switches and Reconnect All, puts each display's number in the
    // middle of that display, left to right, for a moment.
    keys({"Tab", "Tab", "Tab", "Tab", "space"});
    ASSERT_TRUE(eventually([&] { return marks().size() == 3u; })) << marks().size();
    const std::map<std::string, std::string> outputOf = {
        {"1", "DUMMY0"}, {"2", "DUMMY1"}, {"3", "DUMMY2"}};
    for (const auto& [number, centre] : marks()) {
        SCOPED_TRACE(number);
        ASSERT_TRUE(outputOf.count(number));
        int w = 0, h = 0, x = 0, y = 0;
        const std::string lit = xorg.geometry(outputOf.at(number));
        ASSERT_EQ(std::sscanf(lit.c_str(), "%dx%d+%d+%d", &w, &h, &x, &y), 4) << lit;
        EXPECT_NEAR(centre.first, x + w / 2, 2);
        EXPECT_NEAR(centre.second, y + h / 2, 2);
    }
    EXPECT_TRUE(eventually([&] { return marks().empty(); })) << "the numbers stayed";

    // "Quit Orvane" is the section's last control, past About; Identify kept the focus.
    keys({"Tab", "Tab", "space"});
    std::optional<test::Finished> finished = orvaneEnded(5s);
    ASSERT_TRUE(finished) << "Quit in the window did not end Orvane";
    EXPECT_EQ(finished->exitCode, 0) << finished->err;
    EXPECT_TRUE(lit("DUMMY0") && lit("DUMMY1") && lit("DUMMY2"));
}

// A search in the overview starts Orvane through D-Bus activation; that start, and one at
// login, opens no window, even at the very first launch. A start by the user opens it.
TEST_F(WindowWithoutTray, AStartByTheBusOrAtLoginOpensNoWindowAndTheUsersStartDoes) {
    test::writeBytes(defaultsFile(), "{}"); // the very first launch
    allowActivation();
    const auto searched =
        test::run({"gdbus", "call", "--session", "--timeout", "60", "--dest", "io.orvane.Orvane",
                   "--object-path", "/io/orvane/Orvane/SearchProvider", "--method",
                   "org.gnome.Shell.SearchProvider2.GetInitialResultSet", "['files']"},
                  environment());
    ASSERT_EQ(searched.exitCode, 0) << searched.err;
    const pid_t activated = busOwner();
    ASSERT_GT(activated, 0) << "the search started no application";
    const struct Kill {
        pid_t pid;
        ~Kill() { ::kill(pid, SIGKILL); }
    } kill{activated};
    // The search was answered from the event loop, after the start had shown what it shows.
    EXPECT_FALSE(eventually([&] { return orvaneWindows() > 0; }, 2s))
        << "a start by the bus opened the window";

    // A start at login of a second copy ends it quietly.
    startOrvane({"--at-login"});
    const auto ended = orvaneEnded(10s);
    ASSERT_TRUE(ended) << "the second copy kept running";
    EXPECT_EQ(ended->exitCode, 0) << ended->err;
    EXPECT_FALSE(eventually([&] { return orvaneWindows() > 0; }, 1s))
        << "a start at login opened the window";

    // The user's own start opens it, in the copy that runs.
    startOrvane();
    EXPECT_TRUE(eventually([&] { return orvaneWindows() == 1; }))
        << "the user's start opened nothing";
}

TEST_F(WindowWithoutTray, TheStillRunningNoticeIsTakenOffTheDesktopWhenTheIconComes) {
    const test::MockNotifications notifications(environment());
    const auto notified = [&] { return notifications.calls(); };
    ASSERT_TRUE(notifications.ready()) << "the notifications server did not start";
    startOrvane();
    ASSERT_TRUE(eventually([&] { return client.focusedWindowName() == "Orvane"; }))
        << "no window with the focus without a tray host";
    keys({"Escape"});
    ASSERT_TRUE(eventually([&] {
        return notified().find("Orvane is still running") != std::string::npos;
    })) << notified();
    EXPECT_EQ(notified().find("CloseNotification"), std::string::npos);

    // A tray host comes: the icon shows, and the notice that said to open Orvane again goes.
    client.startWatcher();
    ASSERT_FALSE(client.trayItem().isEmpty()) << "the icon did not follow the host";
    // The stand-in server numbers every notification 1.
    EXPECT_TRUE(eventually([&] {
        return notified().find("'CloseNotification', [<uint32 1>]") != std::string::npos;
    })) << notified();
}

TEST_F(WindowWithoutTray, TwoMonitorsOfOneModelAreToldApartInTheListAndTheMenu) {
    twins();
    const auto listed = test::run({executable(), "--list"}, environment());
    ASSERT_EQ(listed.exitCode, 0) << listed.err;
    std::vector<std::string> names;
    std::istringstream lines(listed.out);
    std::string line;
    std::getline(lines, line); // the header
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string number, name;
        std::getline(fields, number, '\t');
        std::getline(fields, name, '\t');
        names.push_back(name);
    }
    // Left to right; a name no other monitor has stays as it is.
    EXPECT_EQ(names, (std::vector<std::string>{"DUMMY0", "Acme View 24 (DUMMY1)",
                                               "Acme View 24 (DUMMY2)"}))
        << listed.out;

    client.startWatcher();
    startOrvane();
    const QString item = client.trayItem();
    ASSERT_FALSE(item.isEmpty());
    const test::MenuNode menu = client.openMenu(item);
    std::vector<QString> rows;
    for (const auto& node : menu.children) {
        if (!node.children.empty()) {
            rows.push_back(node.label());
        }
    }
    EXPECT_EQ(rows, (std::vector<QString>{QStringLiteral("DUMMY0"),
                                          QStringLiteral("Acme View 24 (DUMMY1)"),
                                          QStringLiteral("Acme View 24 (DUMMY2)")}));
}

} // namespace
} // namespace orvane
