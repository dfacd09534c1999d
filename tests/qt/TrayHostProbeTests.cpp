/*
 * Checks how the probe finds a tray host on a private bus, where a python-dbusmock watcher run as
 * a child process plays the desktop's part. One test starts the watcher after the probe and waits
 * for the callback; the other starts it first, then ends it between two checks of one probe.
 */
#include "BusConnections.hpp"
#include "Platform/QtWidgets/TrayHostProbe.hpp"
#include "QtTestApplication.hpp"
#include "support/PrivateBus.hpp"
#include "support/Processes.hpp"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QElapsedTimer>

#include <csignal>

namespace orvane {
namespace {

TEST(TrayHostProbe, FindsAStatusNotifierHostWhenItComesAndNoXEmbedTrayOffX11) {
    test::qtTestApplication();
    test::PrivateBus bus;
    test::BusConnections connections;
    TrayHostProbe probe(connections.connect(bus, QStringLiteral("probe")));
    // The offscreen platform has no tray to embed into, whatever X11 interface it offers.
    EXPECT_FALSE(TrayHostProbe::xembedTray());
    // Asked while the bus has no watcher yet, so the true further down can only come from the
    // child's arrival.
    EXPECT_FALSE(probe.statusNotifierHost());
    EXPECT_FALSE(probe.available());

    int appeared = 0;
    // Registered before the child starts, so that its arrival can't come too early to be counted.
    probe.watch([&] { ++appeared; });
    test::Child watcher({"/usr/bin/python3", "-m", "dbusmock", "--session", "--template",
                         test::sourceDir() + "/tests/support/status_notifier_watcher.py"},
                        {{"DBUS_SESSION_BUS_ADDRESS", bus.address()}});
    QElapsedTimer timer;
    timer.start();
    // The callback needs events processed; after ten seconds without it the loop gives up and the
    // count of 0 fails below.
    while (appeared == 0 && timer.elapsed() < 10000) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    EXPECT_EQ(appeared, 1) << "the watcher's arrival went unnoticed";
    EXPECT_TRUE(probe.statusNotifierHost());
    watcher.signal(SIGTERM);
    watcher.wait();
}

TEST(TrayHostProbe, AQuestionAskedAheadAnswersTheFirstCheckOnlyAndLaterChecksAskAgain) {
    test::qtTestApplication();
    test::PrivateBus bus;
    test::BusConnections connections;
    const QDBusConnection session = connections.connect(bus, QStringLiteral("ahead"));
    test::Child watcher({"/usr/bin/python3", "-m", "dbusmock", "--session", "--template",
                         test::sourceDir() + "/tests/support/status_notifier_watcher.py"},
                        {{"DBUS_SESSION_BUS_ADDRESS", bus.address()}});
    // Each try makes a new probe with no answer in hand.
    ASSERT_TRUE(test::spinUntil([&] { return TrayHostProbe(session).statusNotifierHost(); }));

    auto asked = TrayHostProbe::ask(session);
    ASSERT_TRUE(asked.has_value());
    const TrayHostProbe probe(session, std::move(asked));
    // This check uses up the answer asked ahead; without it, the check after the watcher's exit
    // would be the first and get the old yes.
    EXPECT_TRUE(probe.statusNotifierHost());
    watcher.signal(SIGTERM);
    watcher.wait();
    EXPECT_FALSE(probe.statusNotifierHost()) << "the answer from before the watcher left";
}

} // namespace
} // namespace orvane
