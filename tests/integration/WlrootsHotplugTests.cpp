#include "OrvaneCore/PresetRepository.hpp"
#include "OrvaneCore/Presets.hpp"
#include "support/ListedDisplays.hpp"
#include "support/MockNotifications.hpp"
#include "support/Processes.hpp"
#include "support/TrayRig.hpp"
#include "support/WlrootsRig.hpp"
#include "support/tray/TrayClient.hpp"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

// The tray application following a wlroots compositor's monitors as they are plugged in and
// unplugged (the test compositor's command pipe): its displays from the compositor, its tray
// and alerts on the dummy Xorg, its menu read over the bus as a host that keeps it open reads
// it, without asking the application to build it again.
namespace orvane {
namespace {

using namespace std::chrono_literals;
using test::eventually;

class WlrootsHotplug : public ::testing::Test, protected test::TrayRig {
protected:
    void SetUp() override {
        // The rig points this process at the compositor alone; the tray rig's own variables
        // decide what the application sees, and this process keeps its display and buses.
        std::map<std::string, std::optional<std::string>> saved;
        for (const char* name : {"DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "WAYLAND_DISPLAY"}) {
            const char* value = std::getenv(name);
            saved[name] = value != nullptr ? std::optional<std::string>(value) : std::nullopt;
        }
        try {
            wlroots = std::make_unique<test::WlrootsRig>(
                test::WlrootsRig::Compositor::test,
                std::vector<std::string>{"--output", "1920x1080:ACM:Left:S0", "--output",
                                         "1680x1050:ACM:Right:S1"});
        } catch (const std::exception& error) {
            FAIL() << error.what();
        }
        for (const auto& [name, value] : saved) {
            if (value) {
                setenv(name.c_str(), value->c_str(), 1);
            } else {
                unsetenv(name.c_str());
            }
        }
        waylandDisplay = wlroots->socket();
    }

    // Whether the menu as the host holds it has a row titled `name`.
    bool menuLists(const QString& item, const QString& name) {
        return client.menuLayout(item).child(name) != nullptr;
    }

    std::unique_ptr<test::WlrootsRig> wlroots;
    test::TrayClient client{*this};
};

TEST_F(WlrootsHotplug, AMonitorPluggedInOrUnpluggedShowsInTheOpenMenuWithinASecond) {
    client.startWatcher();
    startOrvane();
    const QString item = client.trayItem();
    ASSERT_FALSE(item.isEmpty()) << "Orvane's tray item never registered with the watcher";
    ASSERT_TRUE(eventually([&] { return menuLists(item, QStringLiteral("Left")); }));
    ASSERT_FALSE(menuLists(item, QStringLiteral("Projector")));

    wlroots->plug("1280x1024:ACM:Projector:S2");
    EXPECT_TRUE(eventually([&] { return menuLists(item, QStringLiteral("Projector")); }, 1s))
        << "the plugged monitor is not in the menu a second later";
    wlroots->unplug("HEADLESS-3");
    EXPECT_TRUE(eventually([&] { return !menuLists(item, QStringLiteral("Projector")); }, 1s))
        << "the unplugged monitor is still in the menu a second later";
    EXPECT_TRUE(menuLists(item, QStringLiteral("Left")));
}

TEST_F(WlrootsHotplug, UnpluggingTheOnlyLitMonitorLightsTheDarkOneWithinASecond) {
    client.startWatcher();
    startOrvane();
    const QString item = client.trayItem();
    ASSERT_FALSE(item.isEmpty()) << "Orvane's tray item never registered with the watcher";
    ASSERT_TRUE(eventually([&] { return menuLists(item, QStringLiteral("Left")); }));
    // Switched off from the menu; its question stays open while the other is unplugged.
    client.choose(item, QStringLiteral("Left"), QStringLiteral("Disconnect"));
    ASSERT_TRUE(eventually([&] { return wlroots->placement("HEADLESS-1").empty(); }));
    ASSERT_TRUE(eventually([&] { return client.windowShown(test::keepQuestionTitle); }))
        << "the keep-disconnected question never opened";

    wlroots->unplug("HEADLESS-2");
    EXPECT_TRUE(eventually([&] { return !wlroots->placement("HEADLESS-1").empty(); }, 1s))
        << "no screen was lit a second after the last lit one was unplugged";
    EXPECT_TRUE(eventually([&] { return recoveryRecord().empty(); }));
    // The question went away with a sentence that says why.
    EXPECT_TRUE(eventually([&] {
        return client.openMenu(item).child(QStringLiteral("View Last Error…")) != nullptr;
    }));
}

// A preset for {Left, Right, Projector} applies when the projector is plugged in, says so in a
// notification whose "Undo" puts back the setup from before; unplugging the projector brings no
// preset, as none claims {Left, Right}.
TEST_F(WlrootsHotplug, APresetForTheScreensAttachedAppliesWhenTheLastIsPluggedAndUndoRestores) {
    const std::string projectorOutput = "1280x1024:ACM:Projector:S2";
    // The projector's UUID, read while it is attached once before the tray runs.
    wlroots->plug(projectorOutput);
    std::map<std::string, std::string> uuids;
    ASSERT_TRUE(eventually([&] {
        const auto listing = test::listDisplays(test::binaryDir() + "/Sources/Orvane",
                                                {{"WAYLAND_DISPLAY", wlroots->socket()},
                                                 {"DISPLAY", ""},
                                                 {"DBUS_SESSION_BUS_ADDRESS", "disabled:"}});
        for (const auto& name : {"Left", "Right", "Projector"}) {
            if (const auto display = listing.named(name)) {
                uuids[name] = display->uuid;
            }
        }
        return uuids.size() == 3;
    })) << "the three monitors were not listed";
    wlroots->unplug("HEADLESS-3");

    DisplayPreset preset;
    preset.name = "Talk";
    preset.disconnectedDisplays = {{uuids["Right"], "Right"}};
    preset.applyWhenAttached =
        std::set<std::string>{uuids["Left"], uuids["Right"], uuids["Projector"]};
    PresetCollection collection;
    collection.presets = {preset};
    PresetRepository::standard().write(collection);

    const test::MockNotifications notifications(environment());
    const auto notified = [&] { return notifications.calls(); };
    ASSERT_TRUE(notifications.ready()) << "the notifications server did not start";
    client.startWatcher();
    startOrvane();
    const QString item = client.trayItem();
    ASSERT_FALSE(item.isEmpty()) << "Orvane's tray item never registered with the watcher";
    ASSERT_TRUE(eventually([&] { return menuLists(item, QStringLiteral("Left")); }));
    EXPECT_FALSE(wlroots->placement("HEADLESS-2").empty()) << "nothing applies to {Left, Right}";

    wlroots->plug(projectorOutput);
    ASSERT_TRUE(eventually([&] { return wlroots->placement("HEADLESS-2").empty(); }))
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
    EXPECT_TRUE(eventually([&] { return !wlroots->placement("HEADLESS-2").empty(); }))
        << "Undo did not put back the setup from before";
    EXPECT_TRUE(eventually([&] { return recoveryRecord().empty(); }));

    wlroots->unplug("HEADLESS-4");
    EXPECT_TRUE(eventually([&] { return !menuLists(item, QStringLiteral("Projector")); }));
    EXPECT_FALSE(wlroots->placement("HEADLESS-1").empty());
    EXPECT_FALSE(wlroots->placement("HEADLESS-2").empty());
}

} // namespace
} // namespace orvane
