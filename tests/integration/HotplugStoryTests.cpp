#include "OrvaneCore/PresetRepository.hpp"
#include "OrvaneCore/Presets.hpp"
#include "support/MockNotifications.hpp"
#include "support/PluggableMonitors.hpp"
#include "support/Processes.hpp"
#include "support/TrayRig.hpp"
#include "support/tray/TrayClient.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <vector>

// The tray application following a display server's monitors as they are plugged in and
// pulled out, the same stories on each server that can plug one in the rig: its displays from
// that server, its tray and alerts on the dummy Xorg, its menu read over the bus as a host that
// keeps it open reads it, without asking the application to build it again. Each limit of a
// second runs from the moment the server itself reports the change.
namespace orvane {
namespace {

using namespace std::chrono_literals;
using test::eventually;
using Kind = test::PluggableMonitors::Kind;

class HotplugStory : public ::testing::TestWithParam<Kind>, protected test::TrayRig {
protected:
    // The server with `fixed` monitors attached from the start and one that comes and goes.
    void startServer(int fixed) {
        try {
            server = test::PluggableMonitors::start(GetParam(), *this, fixed);
        } catch (const std::exception& error) {
            FAIL() << error.what();
        }
    }
    // Starts the application with a tray host and returns its item ("" when it registered none).
    QString startTray() {
        client.startWatcher();
        startOrvane();
        return client.trayItem();
    }
    // Whether the menu as the host holds it has a row for monitor `index`.
    bool menuLists(const QString& item, int index) {
        return client.menuLayout(item).child(QString::fromStdString(server->menuName(index))) !=
               nullptr;
    }

    // A preset that switches `dark` off and applies itself when exactly `attached` are.
    static DisplayPreset automaticPreset(const std::string& name, const std::string& dark,
                                         std::set<std::string> attached) {
        DisplayPreset preset;
        preset.name = name;
        preset.disconnectedDisplays = {{dark, "Dark"}};
        preset.applyWhenAttached = std::move(attached);
        return preset;
    }
    static void writePresets(std::vector<DisplayPreset> presets) {
        PresetCollection collection;
        collection.presets = std::move(presets);
        PresetRepository::standard().write(collection);
    }
    static std::size_t count(const std::string& text, const std::string& part) {
        std::size_t found = 0;
        for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
            ++found;
        }
        return found;
    }

    std::unique_ptr<test::PluggableMonitors> server;
    test::TrayClient client{*this};
};

TEST_P(HotplugStory, AMonitorPluggedInOrUnpluggedShowsInTheOpenMenuWithinASecond) {
    startServer(2);
    ASSERT_TRUE(server);
    const QString item = startTray();
    ASSERT_FALSE(item.isEmpty()) << "Orvane's tray item never registered with the watcher";
    ASSERT_TRUE(eventually([&] { return menuLists(item, 0); }));
    ASSERT_FALSE(menuLists(item, 2));

    ASSERT_NO_THROW(server->plug());
    EXPECT_TRUE(eventually([&] { return menuLists(item, 2); }, 1s))
        << "the plugged monitor is not in the menu a second later";
    const std::string plugged = server->menuName(2);
    ASSERT_NO_THROW(server->unplug());
    EXPECT_TRUE(eventually(
        [&] { return client.menuLayout(item).child(QString::fromStdString(plugged)) == nullptr; },
        1s))
        << "the unplugged monitor is still in the menu a second later";
    EXPECT_TRUE(eventually([&] { return menuLists(item, 0) && menuLists(item, 1); }, 1s));
}

// The fixed monitor is switched off from the menu while the plugged one is lit; its question
// stays open while the plugged one, now the only lit monitor, is pulled out.
TEST_P(HotplugStory, UnpluggingTheOnlyLitMonitorLightsTheDarkOneWithinASecond) {
    startServer(1);
    ASSERT_TRUE(server);
    const QString item = startTray();
    ASSERT_FALSE(item.isEmpty()) << "Orvane's tray item never registered with the watcher";
    ASSERT_NO_THROW(server->plug());
    ASSERT_TRUE(eventually([&] { return menuLists(item, 0) && menuLists(item, 1); }));
    client.choose(item, QString::fromStdString(server->menuName(0)), QStringLiteral("Disconnect"));
    ASSERT_TRUE(eventually([&] { return !server->lit(0); }));
    ASSERT_TRUE(eventually([&] { return client.windowShown(test::keepQuestionTitle); }))
        << "the keep-disconnected question never opened";

    ASSERT_NO_THROW(server->unplug());
    EXPECT_TRUE(eventually([&] { return server->lit(0); }, 1s))
        << "no monitor was lit a second after the last lit one was unplugged";
    EXPECT_TRUE(eventually([&] { return recoveryRecord().empty(); }));
    // The question went away with a sentence that says why.
    EXPECT_TRUE(eventually([&] {
        return client.openMenu(item).child(QStringLiteral("View Last Error…")) != nullptr;
    }));
}

// A preset for {0, 1, 2} that switches monitor 1 off applies when monitor 2 is plugged in, says
// so in a notification whose "Undo" puts back the setup from before; unplugging monitor 2
// brings no preset, as none claims {0, 1}.
TEST_P(HotplugStory, APresetForTheScreensAttachedAppliesWhenTheLastIsPluggedAndUndoRestores) {
    startServer(2);
    ASSERT_TRUE(server);
    test::PluggableMonitors::Uuids uuids;
    ASSERT_NO_THROW(uuids = server->uuids());
    const auto& three = uuids.plugged;
    ASSERT_EQ(three.size(), 3u);
    writePresets({automaticPreset("Talk", three[1], {three[0], three[1], three[2]})});

    const test::MockNotifications notifications(environment());
    const auto notified = [&] { return notifications.calls(); };
    ASSERT_TRUE(notifications.ready()) << "the notifications server did not start";
    const QString item = startTray();
    ASSERT_FALSE(item.isEmpty()) << "Orvane's tray item never registered with the watcher";
    ASSERT_TRUE(eventually([&] { return menuLists(item, 0); }));
    EXPECT_TRUE(server->lit(1)) << "nothing applies to two monitors";

    ASSERT_NO_THROW(server->plug());
    ASSERT_TRUE(eventually([&] { return !server->lit(1); }))
        << "the preset did not apply when its last screen came";
    ASSERT_TRUE(eventually([&] { return notified().find("Applied Talk.") != std::string::npos; }))
        << notified();
    EXPECT_NE(notified().find("'Undo'"), std::string::npos) << notified();

    // The user picks "Undo" on the notification (the stand-in numbers every notification 1).
    ASSERT_EQ(test::run({"gdbus", "call", "--session", "--dest", "org.freedesktop.Notifications",
                         "--object-path", "/org/freedesktop/Notifications", "--method",
                         "org.freedesktop.DBus.Mock.EmitSignal", "org.freedesktop.Notifications",
                         "ActionInvoked", "us", "[<uint32 1>, <'orvane-action'>]"},
                        environment())
                  .exitCode,
              0);
    EXPECT_TRUE(eventually([&] { return server->lit(1); }))
        << "Undo did not put back the setup from before";
    EXPECT_TRUE(eventually([&] { return recoveryRecord().empty(); }));

    const std::string plugged = server->menuName(2);
    ASSERT_NO_THROW(server->unplug());
    EXPECT_TRUE(eventually(
        [&] { return client.menuLayout(item).child(QString::fromStdString(plugged)) == nullptr; }));
    EXPECT_TRUE(server->lit(0));
    EXPECT_TRUE(server->lit(1));
}

// With a preset for {0, 1} as well, each change of the attached screens brings the preset that
// claims the screens attached after it: {0, 1} at the start and again when monitor 2 goes.
TEST_P(HotplugStory, UnpluggingTheLastScreenBringsThePresetThatClaimsTheScreensLeft) {
    startServer(2);
    ASSERT_TRUE(server);
    test::PluggableMonitors::Uuids uuids;
    ASSERT_NO_THROW(uuids = server->uuids());
    const auto& two = uuids.unplugged;
    const auto& three = uuids.plugged;
    ASSERT_EQ(two.size(), 2u);
    ASSERT_EQ(three.size(), 3u);
    writePresets({automaticPreset("Desk", two[0], {two[0], two[1]}),
                  automaticPreset("Talk", three[1], {three[0], three[1], three[2]})});

    const test::MockNotifications notifications(environment());
    ASSERT_TRUE(notifications.ready()) << "the notifications server did not start";
    const QString item = startTray();
    ASSERT_FALSE(item.isEmpty()) << "Orvane's tray item never registered with the watcher";
    ASSERT_TRUE(eventually([&] { return !server->lit(0) && server->lit(1); }))
        << "the preset for two monitors did not apply at the start";
    // Its notification comes once the switch is verified: a monitor plugged in before that
    // would race with it (GNOME's compositor lights every monitor of a set it has no
    // configuration for).
    ASSERT_TRUE(eventually([&] { return count(notifications.calls(), "Applied Desk.") == 1; }))
        << notifications.calls();

    ASSERT_NO_THROW(server->plug());
    ASSERT_TRUE(eventually([&] { return server->lit(0) && !server->lit(1) && server->lit(2); }))
        << "the preset for three monitors did not apply when the third came";
    ASSERT_TRUE(eventually([&] { return count(notifications.calls(), "Applied Talk.") == 1; }))
        << notifications.calls();

    ASSERT_NO_THROW(server->unplug());
    EXPECT_TRUE(eventually([&] { return !server->lit(0) && server->lit(1); }))
        << "the preset for two monitors did not apply when the third went";
    EXPECT_TRUE(eventually([&] { return count(notifications.calls(), "Applied Desk.") == 2; }))
        << notifications.calls();
}

INSTANTIATE_TEST_SUITE_P(Servers, HotplugStory,
                         ::testing::Values(Kind::x11, Kind::gnome, Kind::wlroots),
                         [](const auto& info) {
                             return test::PluggableMonitors::name(info.param);
                         });

} // namespace
} // namespace orvane
