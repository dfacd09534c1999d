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
    ASSERT_TRUE(eventually([&] { return client.windowShown("Orvane"); }))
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

} // namespace
} // namespace orvane
