#include "support/MockNotifications.hpp"
#include "support/Processes.hpp"
#include "support/PseudoText.hpp"
#include "support/TrayRig.hpp"
#include "support/tray/TrayClient.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QStringList>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <signal.h>

// The tray application as a user meets it: the real executable on a dummy Xorg with three
// monitors, its menu read and clicked over the session bus as a desktop's tray host does,
// its alert answered with a real key press, the screens checked with xrandr.

namespace orvane {
namespace {

using namespace std::chrono_literals;

using test::eventually;

class TrayApplication : public ::testing::Test, protected test::TrayRig {
protected:
    void startWatcher() { client.startWatcher(); }
    QStringList registeredItems() { return client.registeredItems(); }
    QString trayItem() { return client.trayItem(); }
    std::vector<std::pair<int, QByteArray>> iconPixmaps(const QString& item) {
        return client.iconPixmaps(item);
    }
    test::MenuNode openMenu(const QString& item) { return client.openMenu(item); }
    void choose(const QString& item, const QString& display, const QString& action) {
        client.choose(item, display, action);
    }

    std::string focusedWindowName() { return client.focusedWindowName(); }
    bool windowShown(const std::string& title) { return client.windowShown(title); }

    test::TrayClient client{*this};
};

TEST_F(TrayApplication, DisconnectFromTheMenuReturnAnswersTheAlertAndAWakeEndsTheCountdown) {
    startWatcher();
    startOrvane();
    const QString item = trayItem();
    ASSERT_FALSE(item.isEmpty()) << "Orvane's tray item never registered with the watcher";

    const test::MenuNode menu = openMenu(item);
    ASSERT_NE(menu.child(QStringLiteral("DUMMY1")), nullptr);
    EXPECT_EQ(menu.children.front().label(), QStringLiteral("Orvane  ·  1.1.0"));
    EXPECT_FALSE(menu.children.front().enabled());
    ASSERT_NE(menu.child(QStringLiteral("Quit Orvane")), nullptr);
    // The tray host owns the keyboard while its menu is open: no key is shown that would not
    // work there.
    for (const auto* node : {menu.child(QStringLiteral("Quit Orvane")),
                             menu.child(QStringLiteral("Reconnect All Displays"))}) {
        ASSERT_NE(node, nullptr);
        EXPECT_FALSE(node->properties.contains(QStringLiteral("shortcut")))
            << node->label().toStdString();
    }

    // The icon, as the host gets it, is drawn in the light text colour of GNOME's dark top bar,
    // at several sizes.
    const auto pixmaps = iconPixmaps(item);
    ASSERT_GE(pixmaps.size(), 5u);
    for (const auto& [width, bytes] : pixmaps) {
        int opaque = 0;
        for (int i = 0; i + 3 < bytes.size(); i += 4) { // ARGB, big-endian
            if (static_cast<unsigned char>(bytes[i]) == 255) {
                ++opaque;
                EXPECT_GE(static_cast<unsigned char>(bytes[i + 1]), 0xe0) << width << " px";
            }
        }
        EXPECT_GT(opaque, width) << width << " px";
    }

    // The host is given the symbolic icon's name, to draw it in its own colours.
    EXPECT_EQ(client.iconName(item), QStringLiteral("io.orvane.Orvane-symbolic"));
    EXPECT_EQ(client.toolTipTitle(item), QStringLiteral("Orvane — manage your displays"));

    // Disconnect, then Return on the keep-disconnected alert: "Reconnect Now". While the
    // display is dark, the icon and its tool tip say so.
    choose(item, QStringLiteral("DUMMY1"), QStringLiteral("Disconnect"));
    ASSERT_TRUE(eventually([&] { return !lit("DUMMY1"); })) << xorg.xrandr();
    ASSERT_TRUE(eventually([&] { return focusedWindowName() == test::keepQuestionTitle; }))
        << "the alert never took the keyboard focus";
    EXPECT_TRUE(lit("DUMMY0") && lit("DUMMY2"));
    EXPECT_EQ(client.iconName(item), QStringLiteral("io.orvane.Orvane-display-off-symbolic"));
    EXPECT_EQ(client.toolTipTitle(item), QStringLiteral("Orvane — 1 display switched off"));
    ASSERT_EQ(test::run({"xdotool", "key", "Return"}, {{"DISPLAY", xorg.display()}}).exitCode, 0);
    ASSERT_TRUE(eventually([&] { return lit("DUMMY1"); })) << xorg.xrandr();
    EXPECT_TRUE(eventually([&] { return !windowShown(test::keepQuestionTitle); }));
    EXPECT_TRUE(eventually([&] {
        return client.iconName(item) == QStringLiteral("io.orvane.Orvane-symbolic") &&
               client.toolTipTitle(item) == QStringLiteral("Orvane — manage your displays");
    })) << client.iconName(item).toStdString();
    const test::MenuNode after = openMenu(item);
    EXPECT_NE(
        after.child(QStringLiteral("DUMMY1"))->child(QStringLiteral("Connected · 1280 × 1024")),
        nullptr);

    // Disconnect again; while the countdown runs the machine resumes from sleep: the alert
    // goes at once and the display comes back, long before the 20 seconds are up.
    ASSERT_TRUE(eventually([&] {
        const test::MenuNode m = openMenu(item);
        const test::MenuNode* row = m.child(QStringLiteral("DUMMY1"));
        return row != nullptr && row->child(QStringLiteral("Disconnect")) != nullptr &&
               row->child(QStringLiteral("Disconnect"))->enabled();
    }));
    choose(item, QStringLiteral("DUMMY1"), QStringLiteral("Disconnect"));
    ASSERT_TRUE(eventually([&] { return !lit("DUMMY1"); }));
    ASSERT_TRUE(eventually([&] { return windowShown(test::keepQuestionTitle); }));
    const auto resumed = std::chrono::steady_clock::now();
    QDBusMessage wake = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/login1"),
                                                   QStringLiteral("org.freedesktop.login1.Manager"),
                                                   QStringLiteral("PrepareForSleep"));
    wake << false;
    ASSERT_TRUE(client.systemBus().send(wake));
    ASSERT_TRUE(eventually([&] { return lit("DUMMY1"); }, 8s)) << xorg.xrandr();
    EXPECT_LT(std::chrono::steady_clock::now() - resumed, 8s);
    EXPECT_TRUE(eventually([&] { return !windowShown(test::keepQuestionTitle); }, 2s));

    // Another copy's quit request ends the application, with nothing left in the record.
    const auto quitter = test::run({executable(), "--quit-running-copies"}, environment());
    EXPECT_EQ(quitter.exitCode, 0) << quitter.err;
    EXPECT_EQ(quitter.out, "Running copies quit normally; no process was forcibly stopped.\n");
    const auto finished = orvane->wait();
    orvane.reset();
    EXPECT_EQ(finished.exitCode, 0) << finished.err;
    EXPECT_TRUE(recoveryRecord().empty());
    EXPECT_TRUE(lit("DUMMY0") && lit("DUMMY1") && lit("DUMMY2"));
}

// The same on KDE Plasma's compositor: the displays come from KWin while the application's tray
// and alert stay on the dummy Xorg. Disconnect from the menu, Return on the alert: lit again, in
// its place and its priority.
TEST_F(TrayApplication, OnKWinDisconnectFromTheMenuAndReturnBringTheOutputBack) {
    ASSERT_NO_THROW(useKwin(3));
    const auto before = kwin->outputs();
    startWatcher();
    startOrvane();
    const QString item = trayItem();
    ASSERT_FALSE(item.isEmpty()) << "Orvane's tray item never registered with the watcher";
    const test::MenuNode menu = openMenu(item);
    const test::MenuNode* row = menu.child(QStringLiteral("Virtual-1"));
    ASSERT_NE(row, nullptr);
    EXPECT_NE(row->child(QStringLiteral("Connected · 1920 × 1080")), nullptr);

    choose(item, QStringLiteral("Virtual-1"), QStringLiteral("Disconnect"));
    ASSERT_TRUE(eventually([&] { return !lit("Virtual-1"); }));
    ASSERT_TRUE(eventually([&] { return focusedWindowName() == test::keepQuestionTitle; }))
        << "the alert never took the keyboard focus";
    EXPECT_TRUE(lit("Virtual-0") && lit("Virtual-2"));
    EXPECT_EQ(recoveryRecord(), std::vector<std::string>{displayUUID("Virtual-1")});
    ASSERT_EQ(test::run({"xdotool", "key", "Return"}, {{"DISPLAY", xorg.display()}}).exitCode, 0);
    ASSERT_TRUE(eventually([&] { return lit("Virtual-1"); }));
    EXPECT_TRUE(eventually([&] { return !windowShown(test::keepQuestionTitle); }));
    EXPECT_EQ(kwin->outputs(), before);
    // Written once the display is verified lit again.
    EXPECT_TRUE(eventually([&] { return recoveryRecord().empty(); }));
}

// "Display Settings…" is in the menu only where the desktop has a program for it, and choosing
// it runs that program: on an Xfce desktop without xfce4-display-settings there is no item that
// would do nothing, and with it (a stand-in that leaves a mark) the item opens it.
// The menu as the tray host gets it, in the pseudo-translation: every entry but the displays'
// own names and the version line, and the tool tip, come from the catalogue.
TEST_F(TrayApplication, InAnotherLanguageEveryMenuEntryAndTheToolTipComeFromTheCatalogue) {
    language = test::pseudoLanguage;
    startWatcher();
    startOrvane();
    const QString item = trayItem();
    ASSERT_FALSE(item.isEmpty()) << "Orvane's tray item never registered with the watcher";
    const test::MenuNode menu = openMenu(item);
    ASSERT_NE(menu.child(QStringLiteral("DUMMY1")), nullptr);
    int checked = 0;
    const std::function<void(const test::MenuNode&)> walk = [&](const test::MenuNode& node) {
        for (const auto& child : node.children) {
            const std::string label = child.label().toStdString();
            if (!label.empty() && !label.starts_with("DUMMY") &&
                !label.starts_with("Orvane  ·  ")) {
                EXPECT_EQ(test::unmarkedParts(label), "") << label;
                ++checked;
            }
            walk(child);
        }
    };
    walk(menu);
    EXPECT_GE(checked, 10);
    const std::string toolTip = client.toolTipTitle(item).toStdString();
    EXPECT_EQ(test::unmarkedParts(toolTip), "") << toolTip;
}

// Sizes in the menu are written in the digits of the user's locale: Persian here, generated
// for the test from the C library's locale sources, as a Persian system has it.
TEST_F(TrayApplication, SizesInTheMenuAreWrittenInTheLocalesDigits) {
    const std::string locales = home.path().string() + "/locales";
    std::filesystem::create_directories(locales);
    const auto made =
        test::run({"localedef", "-i", "fa_IR", "-f", "UTF-8", locales + "/fa_IR.UTF-8"});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    startWatcher();
    std::vector<std::string> command{executable()};
    auto environment = this->environment();
    environment["LOCPATH"] = locales;
    environment["LC_ALL"] = "fa_IR.UTF-8";
    orvane = std::make_unique<test::Child>(command, environment);
    const QString item = trayItem();
    ASSERT_FALSE(item.isEmpty()) << "Orvane's tray item never registered with the watcher";
    const test::MenuNode menu = openMenu(item);
    const test::MenuNode* display = menu.child(QStringLiteral("DUMMY1"));
    ASSERT_NE(display, nullptr);
    ASSERT_FALSE(display->children.empty());
    EXPECT_EQ(display->children.front().label(),
              QStringLiteral("Connected · \u06F1\u06F2\u06F8\u06F0 × \u06F1\u06F0\u06F2\u06F4"));
}

TEST_F(TrayApplication, DisplaySettingsIsOfferedOnlyWhereTheDesktopHasAProgramForIt) {
    startWatcher();
    const std::filesystem::path programs = home.path() / "programs";
    std::filesystem::create_directories(programs);
    auto environment = this->environment();
    environment["XDG_CURRENT_DESKTOP"] = "XFCE";
    environment["PATH"] = programs.string();
    const QString label = QStringLiteral("Display Settings…");

    for (const bool installed : {false, true}) {
        SCOPED_TRACE(installed ? "with xfce4-display-settings" : "without a settings program");
        const std::filesystem::path mark = programs / "opened";
        if (installed) {
            const std::filesystem::path program = programs / "xfce4-display-settings";
            std::ofstream(program) << "#!/bin/sh\n: > \"" << mark.string() << "\"\n";
            std::filesystem::permissions(program, std::filesystem::perms::owner_all);
        }
        orvane = std::make_unique<test::Child>(std::vector<std::string>{executable()}, environment);
        const QString item = client.trayItemOf(orvane->pid());
        ASSERT_FALSE(item.isEmpty()) << "Orvane's tray item never registered with the watcher";
        const test::MenuNode menu = openMenu(item);
        ASSERT_NE(menu.child(QStringLiteral("DUMMY1")), nullptr);
        const test::MenuNode* settings = menu.child(label);
        ASSERT_EQ(settings != nullptr, installed);
        if (installed) {
            client.click(item, settings->id);
            EXPECT_TRUE(eventually([&] { return std::filesystem::exists(mark); }))
                << "Display Settings… did not run the desktop's display settings";
        }
        orvane->signal(SIGTERM);
        const test::Finished ended = orvane->wait();
        orvane.reset();
        EXPECT_EQ(ended.exitCode, 0) << ended.err;
    }
}

TEST_F(TrayApplication, ADisplayLeftDarkByAKilledRunComesBackAtTheNextLaunch) {
    startWatcher();
    startOrvane();
    const QString item = trayItem();
    ASSERT_FALSE(item.isEmpty());
    choose(item, QStringLiteral("DUMMY2"), QStringLiteral("Disconnect"));
    ASSERT_TRUE(eventually([&] { return !lit("DUMMY2"); }));
    ASSERT_TRUE(eventually([&] { return windowShown(test::keepQuestionTitle); }));
    orvane->signal(SIGKILL);
    EXPECT_EQ(orvane->wait().signal, SIGKILL);
    orvane.reset();
    EXPECT_FALSE(lit("DUMMY2"));
    EXPECT_EQ(recoveryRecord().size(), 1u);

    startOrvane();
    EXPECT_TRUE(eventually([&] { return lit("DUMMY2"); })) << xorg.xrandr();
    EXPECT_TRUE(eventually([&] { return recoveryRecord().empty(); }));
}

TEST_F(TrayApplication, ASigtermDuringAChangeIsRefusedAndLaterBringsTheKeptScreenBackFirst) {
    startWatcher();
    startOrvane();
    const QString item = trayItem();
    ASSERT_FALSE(item.isEmpty());
    choose(item, QStringLiteral("DUMMY1"), QStringLiteral("Disconnect"));
    ASSERT_TRUE(eventually([&] { return windowShown(test::keepQuestionTitle); }));

    // The change is still in progress (its question is open): the quit guard refuses
    // silently and the application stays.
    orvane->signal(SIGTERM);
    std::this_thread::sleep_for(2s);
    EXPECT_EQ(::kill(orvane->pid(), 0), 0) << "a refused SIGTERM ended the application";
    EXPECT_TRUE(windowShown(test::keepQuestionTitle));
    // "Keep Disconnected": Tab moves to the second button, space presses it.
    ASSERT_TRUE(eventually([&] { return focusedWindowName() == test::keepQuestionTitle; }));
    test::run({"xdotool", "key", "Tab", "space"}, {{"DISPLAY", xorg.display()}});
    ASSERT_TRUE(eventually([&] { return !windowShown(test::keepQuestionTitle); }));
    ASSERT_FALSE(lit("DUMMY1"));

    // SIGTERM goes to the quit guard, which brings the screen back before it lets go.
    orvane->signal(SIGTERM);
    const auto finished = orvane->wait();
    orvane.reset();
    EXPECT_EQ(finished.exitCode, 0) << finished.err;
    EXPECT_TRUE(lit("DUMMY1")) << xorg.xrandr();
    EXPECT_TRUE(recoveryRecord().empty());
}

// A change asked for over the bus (by a keyboard binding's command, whose output nobody reads)
// that fails is also told in a desktop notification.
TEST_F(TrayApplication, AChangeAskedOverTheBusThatFailsIsAlsoADesktopNotification) {
    const test::MockNotifications notifications(environment());
    const auto calls = [&] { return notifications.calls(); };
    ASSERT_TRUE(notifications.ready()) << "the notifications server did not start";
    startWatcher();
    startOrvane();
    ASSERT_FALSE(trayItem().isEmpty());

    const auto refused = test::run({"gdbus", "call", "--session", "--timeout", "60", "--dest",
                                    "io.orvane.Orvane", "--object-path", "/io/orvane/Orvane",
                                    "--method", "io.orvane.Orvane.Presets.DisconnectDisplay",
                                    "00000000-0000-4000-8000-000000000009"},
                                   environment());
    ASSERT_NE(refused.exitCode, 0) << refused.out;
    const std::string prefix = "io.orvane.Orvane.Error: ";
    const auto at = refused.err.find(prefix);
    ASSERT_NE(at, std::string::npos) << refused.err;
    std::string sentence = refused.err.substr(at + prefix.size());
    sentence = sentence.substr(0, sentence.find('\n'));
    ASSERT_FALSE(sentence.empty());
    EXPECT_TRUE(eventually([&] { return calls().find("'" + sentence + "'") != std::string::npos; }))
        << "\"" << sentence << "\" was not posted: " << calls();
}

// SIGTERM while the start still waits on the desktop (here a notification server slow to say
// whether Do Not Disturb is on): the signal is not lost and does not end the process before the
// launch has brought back the display a previous run left dark; then the quit guard lets go.
TEST_F(TrayApplication, ASigtermDuringTheStartEndsItOnlyAfterTheLaunchRestore) {
    const auto off = test::run({executable(), "--disconnect", "DUMMY2"}, environment());
    ASSERT_EQ(off.exitCode, 0) << off.err;
    ASSERT_FALSE(lit("DUMMY2"));
    ASSERT_EQ(recoveryRecord().size(), 1u);

    const std::filesystem::path asked = home.path() / "notifications-asked";
    test::Child notifications({"/usr/bin/python3",
                               test::sourceDir() + "/tests/support/slow_notification_server.py",
                               asked.string(), "3"},
                              environment());
    ASSERT_TRUE(eventually([&] {
        return test::run({"gdbus", "call", "--session", "--dest", "org.freedesktop.DBus",
                          "--object-path", "/org/freedesktop/DBus", "--method",
                          "org.freedesktop.DBus.NameHasOwner", "org.freedesktop.Notifications"},
                         environment())
                   .out.find("true") != std::string::npos;
    })) << "the notification server never took its name";
    auto environment = this->environment();
    // Where the freedesktop notification server tells Do Not Disturb.
    environment["XDG_CURRENT_DESKTOP"] = "LXQt";
    orvane = std::make_unique<test::Child>(std::vector<std::string>{executable()}, environment);
    ASSERT_TRUE(eventually([&] { return std::filesystem::exists(asked); }, 20s))
        << "the start never asked the notification server";
    orvane->signal(SIGTERM);
    const auto ended = orvaneEnded(20s);
    ASSERT_TRUE(ended) << "the application did not end after SIGTERM";
    EXPECT_EQ(ended->signal, 0) << "ended by the signal itself";
    EXPECT_EQ(ended->exitCode, 0) << ended->err;
    EXPECT_TRUE(lit("DUMMY2")) << xorg.xrandr();
    EXPECT_TRUE(recoveryRecord().empty());
}

TEST_F(TrayApplication, OneCopyPerSessionAndWithoutATrayHostTheWindowSaysHowToGetOne) {
    // No tray host yet: the window comes up with the hint instead of a silent start.
    startOrvane();
    ASSERT_TRUE(eventually([&] { return windowShown("Orvane"); }))
        << "no window without a tray host";
    EXPECT_TRUE(registeredItems().isEmpty());

    // A second start asks the first to reopen and ends at once.
    const auto second = test::run({executable()}, environment());
    EXPECT_EQ(second.exitCode, 0) << second.err;

    // The host shows up later; the icon follows.
    startWatcher();
    EXPECT_FALSE(trayItem().isEmpty()) << "the tray icon did not follow the host";
    EXPECT_EQ(registeredItems().size(), 1);

    // Ctrl+Q in the window asks the quit guard, which lets the application end.
    ASSERT_TRUE(eventually([&] { return focusedWindowName() == "Orvane"; }));
    test::run({"xdotool", "key", "ctrl+q"}, {{"DISPLAY", xorg.display()}});
    const auto finished = orvane->wait();
    orvane.reset();
    EXPECT_EQ(finished.exitCode, 0) << finished.err;
}

TEST_F(TrayApplication, APresetMadeInTheSettingsWindowDisconnectsItsScreenWhenAppliedThere) {
    const std::string dummy1 = displayUUID("DUMMY1");
    ASSERT_FALSE(dummy1.empty());
    startWatcher();
    startOrvane({"--settings"});
    const auto keys = [&](const std::vector<std::string>& arguments) {
        std::vector<std::string> command{"xdotool"};
        command.insert(command.end(), arguments.begin(), arguments.end());
        const auto done = test::run(command, {{"DISPLAY", xorg.display()}});
        ASSERT_EQ(done.exitCode, 0) << done.err;
    };
    ASSERT_TRUE(eventually([&] { return focusedWindowName() == "Orvane"; }))
        << "the Settings window did not come up with the keyboard focus";

    // The window opens on its first control, "Create Preset 1": space opens the editor.
    keys({"key", "space"});
    ASSERT_TRUE(eventually([&] { return focusedWindowName() == "Custom Preset"; }))
        << "the editor did not open";
    // The name field has the focus; the screens follow in name order: DUMMY0, DUMMY1, DUMMY2.
    keys({"type", "--delay", "20", "Dark one"});
    keys({"key", "Tab", "Tab", "space", "Return"});
    ASSERT_TRUE(eventually([&] { return focusedWindowName() == "Orvane"; }))
        << "the editor did not close after Return";

    const auto presets = home.path() / ".local/share/Orvane/presets.json";
    ASSERT_TRUE(eventually([&] { return std::filesystem::exists(presets); }));
    const auto document = nlohmann::json::parse(test::readBytes(presets));
    ASSERT_EQ(document["presets"].size(), 1u) << document.dump();
    const auto& preset = document["presets"][0];
    EXPECT_EQ(preset["name"], "Dark one");
    EXPECT_EQ(preset["disconnectedDisplays"], nlohmann::json({{dummy1, "DUMMY1"}}));
    EXPECT_TRUE(lit("DUMMY1"));

    // The focus is back on the first free slot, now "Create Preset 2"; before it come the new
    // row's manage menu and its "Apply".
    keys({"key", "shift+Tab", "shift+Tab", "space"});
    EXPECT_TRUE(eventually([&] { return !lit("DUMMY1"); })) << xorg.xrandr();
    EXPECT_TRUE(lit("DUMMY0") && lit("DUMMY2")) << xorg.xrandr();
    EXPECT_EQ(recoveryRecord(), std::vector<std::string>{dummy1});
}

// With a window manager, as users have one: a preset that leaves only DUMMY2 lit must not leave
// the Settings window in a region no monitor shows, and Reconnect All puts every output and the
// primary back where they were.
TEST_F(TrayApplication,
       APresetOfTwoDarkScreensKeepsTheWindowOnTheLitOneAndReconnectAllPutsAllBack) {
    const std::map<std::string, std::string> onDisplay{{"DISPLAY", xorg.display()}};
    test::Child openbox({"openbox"}, onDisplay);
    const std::string dummy0 = displayUUID("DUMMY0");
    const std::string dummy1 = displayUUID("DUMMY1");
    const std::vector<std::string> outputs{"DUMMY0", "DUMMY1", "DUMMY2"};
    std::vector<std::string> before;
    for (const auto& output : outputs) {
        before.push_back(xorg.geometry(output));
    }
    ASSERT_TRUE(xorg.primary("DUMMY0"));
    const auto presets = home.path() / ".local/share/Orvane/presets.json";
    std::filesystem::create_directories(presets.parent_path());
    test::writeBytes(presets, R"({"presets": [{"id": "6F0D2D6B-3C1B-4F0E-9E59-2C7A5F1B8A10", )"
                              R"("name": "Only the right", "disconnectedDisplays": {")" +
                                  dummy0 + R"(": "DUMMY0", ")" + dummy1 + R"(": "DUMMY1"}}]})");
    startWatcher();
    startOrvane({"--settings"});
    const QString item = trayItem();
    ASSERT_FALSE(item.isEmpty());
    ASSERT_TRUE(eventually([&] { return windowShown("Orvane"); }));

    const test::MenuNode menu = openMenu(item);
    const test::MenuNode* preset = menu.child(QStringLiteral("Only the right"));
    ASSERT_NE(preset, nullptr);
    client.click(item, preset->id);
    ASSERT_TRUE(eventually([&] { return !lit("DUMMY0") && !lit("DUMMY1"); })) << xorg.xrandr();
    // The rig lights DUMMY2 at 1680×1050: it moves to the origin, and the screen shrinks to it.
    EXPECT_TRUE(eventually([&] { return xorg.geometry("DUMMY2") == "1680x1050+0+0"; }))
        << xorg.xrandr();
    EXPECT_TRUE(eventually([&] {
        return xorg.xrandr().find("current 1680 x 1050") != std::string::npos;
    })) << xorg.xrandr();
    // The whole window on the lit monitor.
    const auto geometry = [&] {
        const auto found = test::run({"xdotool", "search", "--onlyvisible", "--name", "^Orvane$",
                                      "getwindowgeometry", "--shell"},
                                     onDisplay);
        std::map<std::string, int> values;
        std::istringstream lines(found.out);
        std::string line;
        while (std::getline(lines, line)) {
            const auto equals = line.find('=');
            if (equals != std::string::npos && line.substr(0, equals) != "WINDOW" &&
                line.substr(0, equals) != "SCREEN") {
                values[line.substr(0, equals)] = std::stoi(line.substr(equals + 1));
            }
        }
        return values;
    };
    EXPECT_TRUE(eventually([&] {
        auto g = geometry();
        return g.size() == 4 && g["X"] >= 0 && g["Y"] >= 0 && g["X"] + g["WIDTH"] <= 1680 &&
               g["Y"] + g["HEIGHT"] <= 1050;
    })) << "X="
        << geometry()["X"] << " WIDTH=" << geometry()["WIDTH"];

    // Once the preset's change is over, the menu offers Reconnect All again.
    int reconnect = 0;
    ASSERT_TRUE(eventually([&] {
        const test::MenuNode after = openMenu(item);
        const test::MenuNode* entry = after.child(QStringLiteral("Reconnect All Displays"));
        reconnect = entry != nullptr && entry->enabled() ? entry->id : 0;
        return reconnect != 0;
    }));
    client.click(item, reconnect);
    EXPECT_TRUE(eventually([&] {
        std::vector<std::string> now;
        for (const auto& output : outputs) {
            now.push_back(xorg.geometry(output));
        }
        return now == before;
    })) << xorg.xrandr();
    EXPECT_TRUE(xorg.primary("DUMMY0")) << xorg.xrandr();
    EXPECT_TRUE(eventually([&] { return recoveryRecord().empty(); }));
}

TEST_F(TrayApplication, FilesItCannotReadNeverStopItAndStayAsTheyWere) {
    const auto presets = home.path() / ".local/share/Orvane/presets.json";
    const auto selection = home.path() / ".local/share/io.orvane.Orvane/selection.json";
    std::filesystem::create_directories(presets.parent_path());
    std::filesystem::create_directories(selection.parent_path());
    const std::vector<std::pair<std::filesystem::path, std::string>> damaged = {
        {presets, R"({"presets": [{"id": "not a uuid")"},
        {selection, "\x01\x02 not JSON"},
        {defaultsFile(), R"({"hasSeenSettings": tru)"},
    };
    for (const auto& [path, bytes] : damaged) {
        test::writeBytes(path, bytes);
    }

    startWatcher();
    startOrvane();
    const QString item = trayItem();
    ASSERT_FALSE(item.isEmpty()) << "Orvane did not come up with damaged files";
    const test::MenuNode menu = openMenu(item);
    EXPECT_NE(menu.child(QStringLiteral("DUMMY1")), nullptr);
    EXPECT_NE(menu.child(QStringLiteral("Custom Presets · 0/3")), nullptr);

    // A switch-off cannot be recorded in a defaults file that cannot be read, so it is refused
    // and the display stays lit.
    choose(item, QStringLiteral("DUMMY1"), QStringLiteral("Disconnect"));
    // Past the first poll of the Focus selection (every 3 seconds), which reads the damaged
    // selection file again.
    std::this_thread::sleep_for(4s);
    EXPECT_EQ(::kill(orvane->pid(), 0), 0) << "the application ended";
    EXPECT_TRUE(lit("DUMMY1")) << xorg.xrandr();
    EXPECT_NE(openMenu(item).child(QStringLiteral("DUMMY1")), nullptr);
    for (const auto& [path, bytes] : damaged) {
        EXPECT_EQ(test::readBytes(path), bytes) << path << " was changed";
    }
}

// The executable carries a C++ runtime of its own and the module brings the shared one: this
// holds only while the executable exports none of it and exceptions stay inside the module.
TEST(TrayModuleBoundary, TheExecutableSharesNoRuntimeSymbolAndTheModuleExportsOnlyItsEntry) {
    const auto lines = [](const std::vector<std::string>& command) {
        const auto listed = test::run(command);
        EXPECT_EQ(listed.exitCode, 0) << listed.err;
        std::vector<std::string> result;
        std::istringstream stream(listed.out);
        for (std::string line; std::getline(stream, line);) {
            result.push_back(line);
        }
        return result;
    };
    const std::string executable = test::binaryDir() + "/Sources/Orvane";
    const std::string module = test::binaryDir() + "/Sources/libOrvaneTray.so";
    if (ORVANE_EXECUTABLE_OWN_RUNTIME) {
        // Its own copy: none of it may be visible to the module.
        for (const auto& name :
             lines({"nm", "-D", "--defined-only", "--format=just-symbols", executable})) {
            EXPECT_NE(name.rfind("_Z", 0), 0u) << "the executable exports " << name;
        }
        for (const auto& line : lines({"readelf", "-d", executable})) {
            EXPECT_EQ(line.find("libstdc++"), std::string::npos) << line;
        }
    } else {
        // The sanitizer build: one shared runtime for both, so nothing can be mixed.
        bool shared = false;
        for (const auto& line : lines({"readelf", "-d", executable})) {
            shared = shared || line.find("[libstdc++.so.6]") != std::string::npos;
        }
        EXPECT_TRUE(shared) << "the executable neither carries nor shares the C++ runtime";
    }
    std::vector<std::string> moduleExports;
    for (const auto& name :
         lines({"nm", "-D", "--defined-only", "--format=just-symbols", module})) {
        if (name != "__bss_start" && name != "_edata" && name != "_end") {
            moduleExports.push_back(name);
        }
    }
    EXPECT_EQ(moduleExports, std::vector<std::string>{"orvaneTrayMain"});
}

TEST(TrayModuleBoundary, AFailureInsideTheModuleIsCaughtThereAndSaidInASentence) {
    // Without a desktop the module raises its error before Qt starts, and its entry catches it.
    const auto result =
        test::run({test::binaryDir() + "/Sources/Orvane"},
                  {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"QT_QPA_PLATFORM", ""}});
    EXPECT_EQ(result.signal, 0) << "ended by signal " << result.signal;
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err, "Orvane needs a desktop session for its tray icon, but neither DISPLAY "
                          "nor WAYLAND_DISPLAY is set.\n");
}

// The module binds what it calls as it loads: a library it links that lacks a function fails the
// load with a sentence, where a binding at the first call would end the application there.
TEST(TrayModuleBoundary, ALibraryWithoutAFunctionTheModuleCallsFailsTheLoadInASentence) {
    const auto result = test::run({test::binaryDir() + "/Sources/Orvane"},
                                  {{"LD_LIBRARY_PATH", ORVANE_EMPTY_XCB_DIR},
                                   {"DISPLAY", ":1"},
                                   {"WAYLAND_DISPLAY", ""},
                                   {"QT_QPA_PLATFORM", ""}});
    EXPECT_EQ(result.signal, 0) << "ended by signal " << result.signal;
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_THAT(result.err, ::testing::StartsWith("Orvane could not load its tray application ("));
    EXPECT_THAT(result.err, ::testing::HasSubstr("undefined symbol: xcb_"));
}

TEST(TrayModuleBoundary, ADisplayNoQtPlatformCanReachIsSaidInASentenceNotAnAbort) {
    // A Wayland session whose compositor is not there, and no X server.
    test::TemporaryHome home;
    const auto result = test::run({test::binaryDir() + "/Sources/Orvane"},
                                  {{"DISPLAY", ""},
                                   {"WAYLAND_DISPLAY", "orvane-no-compositor"},
                                   {"XDG_SESSION_TYPE", "wayland"},
                                   {"XDG_RUNTIME_DIR", home.path().string()},
                                   {"QT_QPA_PLATFORM", ""}});
    EXPECT_EQ(result.signal, 0) << "ended by signal " << result.signal;
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err,
              "Orvane could not start its tray application because no Qt platform could connect "
              "to this desktop session (WAYLAND_DISPLAY “orvane-no-compositor”, DISPLAY not set, "
              "QT_QPA_PLATFORM not set); on a Wayland session without XWayland, install "
              "qt6-wayland.\n");
}

} // namespace
} // namespace orvane
