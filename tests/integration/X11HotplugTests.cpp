#include "support/Processes.hpp"
#include "support/TrayRig.hpp"
#include "support/tray/TrayClient.hpp"

#include <gtest/gtest.h>

#include <chrono>

// The tray application following the dummy Xorg's outputs as they come and go. The dummy
// driver cannot plug a monitor in or pull one out: an output that is given a mode and probed
// reads connected, which stands in for a plug, and the rig's "unplug" makes an output read
// disconnected while its CRTC still drives it, as the X server leaves a pulled cable until the
// desktop switches the output off. The menu is read over the bus as a host that keeps it open
// reads it, without asking the application to build it again.
namespace orvane {
namespace {

using namespace std::chrono_literals;
using test::eventually;

class X11Hotplug : public ::testing::Test, protected test::TrayRig {
protected:
    bool menuLists(const QString& item, const QString& name) {
        return client.menuLayout(item).child(name) != nullptr;
    }
    // What the desktop does when a cable is pulled: the output reads disconnected, and its
    // CRTC is switched off.
    void pull(const std::string& output) {
        xorg.rig({"unplug", output});
        xorg.xrandr({"--output", output, "--off"});
    }

    test::TrayClient client{*this};
};

TEST_F(X11Hotplug, AnOutputThatComesAndGoesShowsInTheOpenMenuWithinASecond) {
    client.startWatcher();
    startOrvane();
    const QString item = client.trayItem();
    ASSERT_FALSE(item.isEmpty()) << "Orvane's tray item never registered with the watcher";
    ASSERT_TRUE(eventually([&] { return menuLists(item, QStringLiteral("DUMMY2")); }));
    ASSERT_FALSE(menuLists(item, QStringLiteral("DUMMY3")));

    xorg.rig({"light", "DUMMY3", "1024x768@60", "4880", "0"});
    EXPECT_TRUE(eventually([&] { return menuLists(item, QStringLiteral("DUMMY3")); }, 1s))
        << "the new output is not in the menu a second later";
    pull("DUMMY3");
    EXPECT_TRUE(eventually([&] { return !menuLists(item, QStringLiteral("DUMMY3")); }, 1s))
        << "the pulled output is still in the menu a second later";
}

TEST_F(X11Hotplug, PullingTheOnlyLitOutputLightsTheDarkOneWithinASecond) {
    client.startWatcher();
    startOrvane();
    const QString item = client.trayItem();
    ASSERT_FALSE(item.isEmpty()) << "Orvane's tray item never registered with the watcher";
    pull("DUMMY2");
    ASSERT_TRUE(eventually([&] { return !menuLists(item, QStringLiteral("DUMMY2")); }));
    // Switched off from the menu; its question stays open while the other is pulled.
    client.choose(item, QStringLiteral("DUMMY1"), QStringLiteral("Disconnect"));
    ASSERT_TRUE(eventually([&] { return !lit("DUMMY1"); }));
    ASSERT_TRUE(eventually([&] { return client.windowShown(test::keepQuestionTitle); }))
        << "the keep-disconnected question never opened";

    pull("DUMMY0");
    EXPECT_TRUE(eventually([&] { return lit("DUMMY1"); }, 1s))
        << "no output was lit a second after the last lit one was pulled";
    EXPECT_TRUE(eventually([&] { return recoveryRecord().empty(); }));
    EXPECT_TRUE(eventually([&] {
        return client.openMenu(item).child(QStringLiteral("View Last Error…")) != nullptr;
    }));
}

} // namespace
} // namespace orvane
