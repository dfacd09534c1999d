// A process of its own on a D-Bus bus, for the test of the Focus notification: each time the
// selection signal arrives it reads the selection file at once and prints "<n>:+" when the
// file already held the n-th selection (changedAt == n), "<n>:-" when not.
//
//     OrvaneFocusListener BUS-ADDRESS COUNT
//
// Prints "ready" once it listens; exits 0 after COUNT signals, non-zero when it cannot get on
// the bus or a signal does not come within ten seconds.

#include "OrvaneCore/FocusBridge.hpp"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QEventLoop>
#include <QTimer>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "Usage: OrvaneFocusListener BUS-ADDRESS COUNT\n");
        return 2;
    }
    const QString address = QString::fromLocal8Bit(argv[1]);
    const int count = std::stoi(argv[2]);
    int qtArgc = 1;
    QCoreApplication application(qtArgc, argv);
    QDBusConnection bus = QDBusConnection::connectToBus(address, "listener");
    if (!bus.isConnected()) {
        std::fprintf(stderr, "The listener could not connect to the bus.\n");
        return 3;
    }
    QEventLoop loop;
    if (!bus.connect(QString(), "/", "io.orvane.Orvane", "focusSelectionChanged", &loop,
                     SLOT(quit()))) {
        std::fprintf(stderr, "The listener could not subscribe to the signal.\n");
        return 4;
    }
    // The match rule is in place once the bus has answered a later call.
    bus.call(QDBusMessage::createMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                            "org.freedesktop.DBus.Peer", "Ping"));
    std::printf("ready\n");
    std::fflush(stdout);

    const orvane::FocusBridge bridge = orvane::FocusBridge::standard(nullptr);
    for (int expected = 1; expected <= count; ++expected) {
        bool timedOut = false;
        QTimer timer;
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
            timedOut = true;
            loop.quit();
        });
        timer.start(10000);
        loop.exec();
        if (timedOut) {
            std::fprintf(stderr, "No signal came for selection %d.\n", expected);
            return 5;
        }
        const auto seen = bridge.selection();
        std::printf("%d:%c\n", expected, seen && seen->changedAt == expected ? '+' : '-');
        std::fflush(stdout);
    }
    return 0;
}
