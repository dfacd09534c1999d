#include "support/Processes.hpp"
#include "support/TrayRig.hpp"
#include "support/tray/TrayClient.hpp"

#include <gtest/gtest.h>

#include <chrono>

// The tray application following KWin's output devices on a connection it keeps open: its
// displays from KWin headless, its tray on the dummy Xorg, its menu read over the bus as a host
// that keeps it open reads it. KWin headless makes its virtual outputs at start only (a monitor
// of its own made later would come through its screen cast, which needs PipeWire), so what
// comes here is a change by another program: an output switched off and on again.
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

} // namespace
} // namespace orvane
