/*
 * Checks that D-Bus traffic reaches the callbacks of WakeSignals, DBusNotificationListener and
 * SingleInstance, and that traffic meant for others does not. Each test first makes sure of the Qt
 * application, then starts its own buses, then BusConnections, then the object under test, so
 * destruction runs in the reverse order. Messages go out on a connection separate from the
 * listening one and are delivered only while the event loop runs. Expected callbacks are therefore
 * awaited with spinUntil, and unwanted ones are ruled out by calling drain and comparing the
 * counter.
 */
#include "BusConnections.hpp"
#include "Platform/Linux/SessionBusPoster.hpp"
#include "Platform/Qt/DBusNotificationListener.hpp"
#include "Platform/Qt/SingleInstance.hpp"
#include "Platform/Qt/WakeSignals.hpp"
#include "QtTestApplication.hpp"
#include "support/PrivateBus.hpp"
#include "support/Processes.hpp"

#include "OrvaneCore/FocusBridge.hpp"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QElapsedTimer>

#include <csignal>
#include <functional>
#include <future>
#include <thread>

namespace orvane {
namespace {

using test::drain;
using test::spinUntil;

// The signal names no destination, so the bus hands it to whichever connections have a matching
// subscription. A failed ASSERT_TRUE returns from this helper only: the calling test is marked as
// failed but carries on.
void emitSignal(QDBusConnection& sender, const char* path, const char* interface,
                const char* member, const QVariantList& arguments) {
    QDBusMessage message = QDBusMessage::createSignal(
        QString::fromLatin1(path), QString::fromLatin1(interface), QString::fromLatin1(member));
    message.setArguments(arguments);
    ASSERT_TRUE(sender.send(message));
}

// The sending connections claim no well-known name such as org.freedesktop.login1, so a wake here
// shows that the subscription is not tied to the owner of that name.
TEST(WakeSignals, ResumeAndUnlockFromAnySenderCallWokeAndTheirOppositesDoNot) {
    test::qtTestApplication();
    test::PrivateBus sessionBus;
    test::PrivateBus systemBus;
    test::BusConnections connections;
    QDBusConnection session = connections.connect(sessionBus, QStringLiteral("wake-session"));
    QDBusConnection system = connections.connect(systemBus, QStringLiteral("wake-system"));
    QDBusConnection sessionSender =
        connections.connect(sessionBus, QStringLiteral("wake-session-sender"));
    QDBusConnection systemSender =
        connections.connect(systemBus, QStringLiteral("wake-system-sender"));
    // Without both listening ends, the cases that expect no wake would prove nothing.
    ASSERT_TRUE(session.isConnected() && system.isConnected());

    int woke = 0;
    WakeSignals wake(session, system, [&] { ++woke; });
    struct Case {
        QDBusConnection* sender;
        const char* path;
        const char* interface;
        const char* member;
        QVariantList arguments;
        bool wakes;
    };
    // Both signals carry one boolean: PrepareForSleep sends true before sleep and false after it,
    // ActiveChanged sends true when the screen saver comes on and false when it goes off. False is
    // thus the waking value for both.
    const std::vector<Case> cases = {
        {&systemSender,
         "/org/freedesktop/login1",
         "org.freedesktop.login1.Manager",
         "PrepareForSleep",
         {true},
         false},
        {&systemSender,
         "/org/freedesktop/login1",
         "org.freedesktop.login1.Manager",
         "PrepareForSleep",
         {false},
         true},
        {&sessionSender,
         "/org/gnome/ScreenSaver",
         "org.gnome.ScreenSaver",
         "ActiveChanged",
         {true},
         false},
        {&sessionSender,
         "/org/gnome/ScreenSaver",
         "org.gnome.ScreenSaver",
         "ActiveChanged",
         {false},
         true},
        {&sessionSender,
         "/ScreenSaver",
         "org.freedesktop.ScreenSaver",
         "ActiveChanged",
         {false},
         true},
        {&sessionSender,
         "/org/freedesktop/ScreenSaver",
         "org.freedesktop.ScreenSaver",
         "ActiveChanged",
         {false},
         true},
        // Sleep on the session bus is nobody's business; the system bus has no screen saver.
        {&sessionSender,
         "/org/freedesktop/login1",
         "org.freedesktop.login1.Manager",
         "PrepareForSleep",
         {false},
         false},
        {&systemSender,
         "/org/gnome/ScreenSaver",
         "org.gnome.ScreenSaver",
         "ActiveChanged",
         {false},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.interface) + "." + c.member + " on " + c.path);
        // The counter runs on through the cases, so each is measured against its own start. Four
        // of the eight wake, so the last one must find 4 and leave 4.
        const int before = woke;
        emitSignal(*c.sender, c.path, c.interface, c.member, c.arguments);
        if (c.wakes) {
            EXPECT_TRUE(spinUntil([&] { return woke == before + 1; }));
        } else {
            // An ignored signal gives no condition to wait for. Without draining, the count could
            // be unchanged merely because nothing had been delivered yet.
            drain();
            EXPECT_EQ(woke, before);
        }
    }
}

TEST(WakeSignals, ThisSessionsLockedHintTurningFalseCallsWoke) {
    test::qtTestApplication();
    test::PrivateBus sessionBus;
    test::PrivateBus systemBus;
    // logind's stand-in answers which object is session "c7".
    test::Child logind({"/usr/bin/python3", "-m", "dbusmock", "--system", "--template", "logind"},
                       {{"DBUS_SYSTEM_BUS_ADDRESS", systemBus.address()}});
    test::BusConnections connections;
    QDBusConnection system = connections.connect(systemBus, QStringLiteral("locked-system"));
    ASSERT_TRUE(spinUntil([&] {
        return system.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.login1"));
    })) << "python3-dbusmock's logind did not start";
    QDBusConnection systemSender =
        connections.connect(systemBus, QStringLiteral("locked-system-sender"));

    // The variable is set only around the constructor, so the session id has to be read there.
    // Removing it keeps "c7" from leaking into later tests in this process.
    qputenv("XDG_SESSION_ID", "c7");
    int woke = 0;
    WakeSignals wake(connections.connect(sessionBus, QStringLiteral("locked-session")), system,
                     [&] { ++woke; });
    qunsetenv("XDG_SESSION_ID");
    // The session's path comes back asynchronously; give the subscription time to be made.
    drain();

    struct Case {
        const char* path;
        const char* interface;
        bool locked;
        bool wakes;
    };
    // After the locked and unlocked pair, each remaining row changes one thing from the waking
    // row: first the path, then the interface. The count goes from 0 to 1 at the second row and
    // must stay at 1.
    const std::vector<Case> cases = {
        {"/org/freedesktop/login1/session/c7", "org.freedesktop.login1.Session", true, false},
        {"/org/freedesktop/login1/session/c7", "org.freedesktop.login1.Session", false, true},
        // Another user's session, and another interface's property of the same name.
        {"/org/freedesktop/login1/session/c8", "org.freedesktop.login1.Session", false, false},
        {"/org/freedesktop/login1/session/c7", "org.freedesktop.login1.Seat", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " " + c.interface +
                     (c.locked ? " locked" : " unlocked"));
        const int before = woke;
        // The signal's own interface is the same in every row; the interface whose property
        // changed travels as the first argument, followed by the changed values and the names of
        // invalidated properties.
        emitSignal(systemSender, c.path, "org.freedesktop.DBus.Properties", "PropertiesChanged",
                   {QString::fromLatin1(c.interface),
                    QVariantMap{{QStringLiteral("LockedHint"), c.locked}}, QStringList()});
        if (c.wakes) {
            EXPECT_TRUE(spinUntil([&] { return woke == before + 1; }));
        } else {
            drain();
            EXPECT_EQ(woke, before);
        }
    }
    logind.signal(SIGTERM);
    logind.wait();
}

TEST(DBusNotificationListener, HearsWhatThePosterSendsForItsNameOnly) {
    test::qtTestApplication();
    test::PrivateBus bus;
    test::BusConnections connections;
    int heard = 0;
    DBusNotificationListener listener(connections.connect(bus, QStringLiteral("listener")),
                                      FocusBridge::notificationName(), [&] { ++heard; });
    SessionBusPoster(bus.address()).post(FocusBridge::notificationName());
    EXPECT_TRUE(spinUntil([&] { return heard == 1; }));
    // The count already stands at 1, so a listener that ignored the name would raise it to 2.
    SessionBusPoster(bus.address()).post("io.orvane.Orvane.somethingElse");
    drain();
    EXPECT_EQ(heard, 1);
}

TEST(SingleInstance, ASecondCopyAsksTheFirstToReopenAndLearnsToEnd) {
    test::qtTestApplication();
    test::PrivateBus bus;
    test::BusConnections connections;
    int reopened = 0;
    SingleInstance first(connections.connect(bus, QStringLiteral("first")), [&] { ++reopened; });
    EXPECT_TRUE(first.isFirst());

    // The second copy is another process in real life: its blocking call must not need this
    // thread, which answers for the first.
    const QDBusConnection second = connections.connect(bus, QStringLiteral("second"));
    // The copy is built, queried and destroyed on the worker thread, leaving this thread free to
    // run the event loop.
    auto answered = std::async(std::launch::async, [&] {
        int secondReopened = 0;
        SingleInstance copy(second, [&] { ++secondReopened; });
        return std::make_pair(copy.isFirst(), secondReopened);
    });
    // A zero wait only polls the future. Calling get() straight away would block this thread while
    // the copy may still be waiting for its answer.
    ASSERT_TRUE(spinUntil(
        [&] { return answered.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    const auto [secondIsFirst, secondReopened] = answered.get();
    EXPECT_FALSE(secondIsFirst);
    EXPECT_EQ(secondReopened, 0);
    // The reopen request may still be queued when the copy has finished, so it is awaited too.
    EXPECT_TRUE(spinUntil([&] { return reopened == 1; }));
}

// The connection named "gone" stays open until the test ends, since BusConnections closes it only
// then. The name must therefore be given up when the first object is destroyed, not by a
// disconnect.
TEST(SingleInstance, TheNameIsFreeAgainOnceTheFirstHasEnded) {
    test::qtTestApplication();
    test::PrivateBus bus;
    test::BusConnections connections;
    {
        SingleInstance first(connections.connect(bus, QStringLiteral("gone")), [] {});
        ASSERT_TRUE(first.isFirst());
    }
    SingleInstance next(connections.connect(bus, QStringLiteral("next")), [] {});
    EXPECT_TRUE(next.isFirst());
}

} // namespace
} // namespace orvane
