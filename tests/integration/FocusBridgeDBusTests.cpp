#include "OrvaneCore/FocusBridge.hpp"
#include "Platform/Qt/DBusNotificationPoster.hpp"

#include "support/ChildProcess.hpp"
#include "support/PrivateBus.hpp"
#include "support/TemporaryFiles.hpp"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QEventLoop>
#include <QTimer>

#include <unistd.h>

namespace orvane {
namespace {

constexpr int selections = 5;

// The listener: another process on the bus that, each time the signal arrives, reads the
// selection file at once and reports over `report` whether it already held the selection that
// the signal announces ('+') or not ('-').
int listen(const std::string& address, int ready, int report, int go) {
    int argc = 1;
    char name[] = "listener";
    char* argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);
    QDBusConnection bus =
        QDBusConnection::connectToBus(QString::fromStdString(address), "listener");
    if (!bus.isConnected()) {
        return 2;
    }
    QEventLoop loop;
    if (!bus.connect(QString(), "/", "io.orvane.Orvane", "focusSelectionChanged", &loop,
                     SLOT(quit()))) {
        return 3;
    }
    // The match rule is in place once the bus has answered a later call.
    bus.call(QDBusMessage::createMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                            "org.freedesktop.DBus.Peer", "Ping"));
    if (::write(ready, "R", 1) != 1) {
        return 4;
    }
    const FocusBridge bridge = FocusBridge::standard(nullptr);
    for (int expected = 1; expected <= selections; ++expected) {
        bool timedOut = false;
        QTimer::singleShot(10000, &loop, [&] {
            timedOut = true;
            loop.quit();
        });
        loop.exec();
        if (timedOut) {
            return 5;
        }
        const auto seen = bridge.selection();
        const char verdict = seen && seen->changedAt == expected ? '+' : '-';
        if (::write(report, &verdict, 1) != 1) {
            return 6;
        }
        // Wait until the poster sends the next selection.
        char next = 0;
        if (expected < selections && ::read(go, &next, 1) != 1) {
            return 7;
        }
    }
    return 0;
}

TEST(FocusBridgeDBus, TheListenerReceivesTheSignalWithTheNewSelectionAlreadyInPlace) {
    test::TemporaryHome home;
    test::PrivateBus bus; // throws, failing the test, when dbus-daemon cannot start
    ::setenv("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str(), 1);

    int ready[2], report[2], go[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(report), 0);
    ASSERT_EQ(::pipe(go), 0);
    const pid_t listener =
        test::startChild([&] { return listen(bus.address(), ready[1], report[1], go[0]); });
    // Only the listener writes these ends (and reads the other), so that its end shows here.
    for (int fd : {ready[1], report[1], go[0]}) {
        ::close(fd);
    }
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1) << "the listener did not get onto the bus";

    DBusNotificationPoster poster; // the session bus of this process: the private bus
    const FocusBridge bridge = FocusBridge::standard(&poster);
    std::string verdicts;
    for (int i = 1; i <= selections; ++i) {
        bridge.select({Uuid::random(), i % 2 == 0, static_cast<double>(i)});
        char verdict = 0;
        ASSERT_EQ(::read(report[0], &verdict, 1), 1) << "no signal for selection " << i;
        verdicts += verdict;
        if (i < selections) {
            ASSERT_EQ(::write(go[1], "G", 1), 1);
        }
    }
    EXPECT_EQ(verdicts, std::string(selections, '+'));
    EXPECT_EQ(test::waitForChild(listener), 0);
    for (int fd : {ready[0], report[0], go[1]}) {
        ::close(fd);
    }
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

TEST(FocusBridgeDBus, WithoutABusPostingQuietlyDoesNothing) {
    test::TemporaryHome home;
    DBusNotificationPoster poster("unix:path=" + (home.path() / "no-bus").string());
    const FocusBridge bridge = FocusBridge::standard(&poster);
    bridge.select({std::nullopt, true, 1});
    EXPECT_EQ(bridge.selection(), (FocusBridge::Selection{std::nullopt, true, 1}));
}

} // namespace
} // namespace orvane
