#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QByteArray>
#include <QElapsedTimer>

#include <functional>

namespace orvane::test {

// The one QApplication of a Qt test program, made on first use on the offscreen platform
// (unless QT_QPA_PLATFORM says otherwise). Tests run on the thread that calls this first.
inline QApplication& qtTestApplication() {
    if (auto* existing = qobject_cast<QApplication*>(QCoreApplication::instance())) {
        return *existing;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", QByteArray("offscreen"));
    }
    static int argc = 1;
    static char name[] = "OrvaneQtTests";
    static char* argv[] = {name, nullptr};
    // Destroyed when the tests are over but before the program's static objects: Qt's own
    // caches (icons, fonts) are among those, and a static application's destructor, run after
    // them, would crash cleaning them up.
    static QApplication* application = new QApplication(argc, argv);
    struct Teardown : ::testing::Environment {
        void TearDown() override {
            delete application;
            application = nullptr;
        }
    };
    static const bool registered = [] {
        ::testing::AddGlobalTestEnvironment(new Teardown);
        return true;
    }();
    (void)registered;
    return *application;
}

// Turns the event loop until `done` or five seconds have passed; whether it is done.
inline bool spinUntil(const std::function<bool()>& done) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 5000) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    return done();
}

// Turns the event loop for a while, so that queued signals arrive: for checks that something
// did NOT happen.
inline void drain() {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 300) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
}

} // namespace orvane::test
