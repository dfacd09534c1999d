#include "support/Processes.hpp"
#include "support/TrayRig.hpp"
#include "support/tray/TrayClient.hpp"

#include <gtest/gtest.h>

#include <chrono>

// The tray application following KWin's output devices on a connection it keeps open: its
// displays from KWin headless, its tray on the dummy Xorg, its menu read over the bus as a host
// that keeps it open reads it. KWin 5.27 cannot plug a monitor in here: its screen cast's
// virtual output (stream_virtual_output) fails on the virtual backend ("Could not find output":
// the backend makes none), and on the nested Wayland backend the stream is made but the output
// is never announced as an output device or wl_output; only the DRM backend announces it, and
// this machine has no DRM device (scripts/kwin-virtual-output-probe.sh). What comes here is a
// change by another program (an output switched off and on again) and the compositor ending and
// starting again.
namespace orvane {
namespace {

using namespace std::chrono_literals;
using test::eventually;

class KWinHotplug : public ::testing::Test, protected test::TrayRig {
protected:
    // The status line of `name`'s row in the menu as the host holds it; "" when not listed.
    QString status(const QString& item, const QString& name) {
        const test::MenuNode menu = client.menuLayout(item);
        const test::MenuNode* row = menu.child(name);
        return row == nullptr || row->children.empty() ? QString() : row->children.front().label();
    }

    test::TrayClient client{*this};
};

TEST_F(KWinHotplug, AnOutputSwitchedOffAndOnByAnotherProgramShowsInTheOpenMenuWithinASecond) {
    ASSERT_NO_THROW(useKwin(3));
    client.startWatcher();
    startOrvane();
    const QString item = client.trayItem();
    ASSERT_FALSE(item.isEmpty()) << "Orvane's tray item never registered with the watcher";
    ASSERT_TRUE(eventually([&] {
        return status(item, QStringLiteral("Virtual-2")).startsWith(QStringLiteral("Connected"));
    }));

    kwin->switchOff("Virtual-2");
    EXPECT_TRUE(eventually(
        [&] {
            const QString line = status(item, QStringLiteral("Virtual-2"));
            return !line.isEmpty() && !line.startsWith(QStringLiteral("Connected"));
        },
        1s))
        << "the menu still shows Virtual-2 lit a second later";
    kwin->switchOn("Virtual-2");
    EXPECT_TRUE(eventually(
        [&] {
            return status(item, QStringLiteral("Virtual-2"))
                .startsWith(QStringLiteral("Connected"));
        },
        1s))
        << "the menu still shows Virtual-2 dark a second later";
}

// KWin ends and starts again (its connection to the tray closes): the tray falls back to its
// poll and listing on opening, and watches the new compositor once its poll reads it, so that a
// change on the new one shows in the open menu without its being opened again.
TEST_F(KWinHotplug, AfterTheCompositorRestartsTheOpenMenuFollowsTheNewOne) {
    ASSERT_NO_THROW(useKwin(2));
    client.startWatcher();
    startOrvane();
    const QString item = client.trayItem();
    ASSERT_FALSE(item.isEmpty()) << "Orvane's tray item never registered with the watcher";
    ASSERT_TRUE(eventually([&] {
        return status(item, QStringLiteral("Virtual-1")).startsWith(QStringLiteral("Connected"));
    }));

    ASSERT_NO_THROW(kwin->killCompositor());
    ASSERT_NO_THROW(kwin->start());
    // Switched off on the new compositor before the tray has looked at it: shown once the
    // tray's poll (every 3 s) has read it and watches it again, and the settled change is in.
    ASSERT_NO_THROW(kwin->switchOff("Virtual-1"));
    EXPECT_TRUE(eventually(
        [&] {
            const QString line = status(item, QStringLiteral("Virtual-1"));
            return !line.isEmpty() && !line.startsWith(QStringLiteral("Connected"));
        },
        5s))
        << "the open menu never showed the new compositor's Virtual-1 dark";
    // From then on each change shows within a second again.
    ASSERT_NO_THROW(kwin->switchOn("Virtual-1"));
    EXPECT_TRUE(eventually(
        [&] {
            return status(item, QStringLiteral("Virtual-1"))
                .startsWith(QStringLiteral("Connected"));
        },
        1s))
        << "the menu still shows Virtual-1 dark a second later";
    EXPECT_FALSE(orvaneEnded(0ms)) << "the tray ended with the compositor";
}

} // namespace
} // namespace orvane
