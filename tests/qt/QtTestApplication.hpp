#pragma once

#include <QApplication>
#include <QByteArray>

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
    static QApplication application(argc, argv);
    return application;
}

} // namespace orvane::test
