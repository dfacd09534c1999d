// Shows Identify's numbers on every screen of the Qt platform it runs on, the first screen's
// number 1, and prints "shown" once they are up; it runs until it is ended. For the tests of
// where a compositor puts each number.

#include "Platform/QtWidgets/QtIdentifyOverlays.hpp"

#include <QApplication>
#include <QScreen>
#include <QTimer>

#include <cstdio>
#include <vector>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    std::vector<orvane::IdentifyMark> marks;
    int number = 0;
    for (QScreen* screen : QGuiApplication::screens()) {
        orvane::IdentifyMark mark;
        mark.number = ++number;
        mark.connector = screen->name().toStdString();
        mark.origin = {screen->geometry().x(), screen->geometry().y()};
        mark.width = screen->geometry().width();
        mark.height = screen->geometry().height();
        marks.push_back(mark);
    }
    orvane::QtIdentifyOverlays overlays;
    overlays.show(marks);
    QTimer::singleShot(0, [] {
        std::puts("shown");
        std::fflush(stdout);
    });
    return QApplication::exec();
}
