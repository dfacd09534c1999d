/*
 * Moves windows when the set of screens changes, and limits a window's size to the free area of
 * its screen. Screen signals lead to placeSoon(), which gathers them into one run of placeAll();
 * that hands visible windows to keepOnLitScreen(), where window_placement::onLitScreen() works out
 * the new position from plain rectangles. The connections are made on qApp, so the application
 * object must exist first.
 */
#include "Platform/QtWidgets/QtWindowPlacement.hpp"

#include "Orvane/Displays/WindowPlacement.hpp"

#include <QApplication>
#include <QCursor>
#include <QScreen>
#include <QTimer>
#include <QWidget>

namespace orvane {
namespace {

layout::Rect rectOf(const QRect& rect) {
    return {rect.x(), rect.y(), rect.width(), rect.height()};
}

void placeAll() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible() && widget->isWindow() &&
            !widget->windowFlags().testFlag(Qt::Popup) &&
            !widget->windowFlags().testFlag(Qt::ToolTip)) {
            keepOnLitScreen(*widget);
        }
    }
}

// The screens settle in several signals; the windows move once, after the last.
void placeSoon() {
    // Made on the first call and reused after that; qApp is its parent and deletes it.
    static QTimer* timer = [] {
        auto* t = new QTimer(qApp);
        t->setSingleShot(true);
        t->setInterval(0);
        QObject::connect(t, &QTimer::timeout, qApp, placeAll);
        return t;
    }();
    // Starting a running timer restarts it, so a removed screen and a new primary reported
    // together cause one placeAll().
    timer->start();
}

void watch(QScreen* screen) {
    QObject::connect(screen, &QScreen::geometryChanged, qApp, placeSoon);
}

} // namespace

void keepOnLitScreen(QWidget& window) {
    const QList<QScreen*> screens = QGuiApplication::screens();
    std::vector<layout::Rect> rects;
    std::optional<std::size_t> primary;
    for (qsizetype i = 0; i < screens.size(); ++i) {
        rects.push_back(rectOf(screens[i]->geometry()));
        if (screens[i] == QGuiApplication::primaryScreen()) {
            // An index into rects, which keeps the order of screens; it stays empty when no listed
            // screen is the primary one.
            primary = static_cast<std::size_t>(i);
        }
    }
    const QPoint pointer = QCursor::pos();
    const QRect frame = window.frameGeometry();
    const auto placed = window_placement::onLitScreen(
        rectOf(frame), rects, window_placement::Point{pointer.x(), pointer.y()}, primary);
    if (placed) {
        // move() places the frame's top-left corner of a window that has one.
        window.move(placed->x, placed->y);
    }
}

QSize availableRoom(const QWidget& window) {
    const QScreen* screen = window.screen();
    if (screen == nullptr) {
        screen = QGuiApplication::primaryScreen();
    }
    if (screen == nullptr) {
        return {};
    }
    // The frame the window manager adds is known once the window is shown; until then none.
    const QSize frame = window.frameGeometry().size() - window.size();
    // With 1920 × 1040 available and a frame adding 2 × 38, the content may take 1918 × 1002.
    return screen->availableGeometry().size() - frame;
}

void fitInAvailableArea(QWidget& window) {
    const QSize available = availableRoom(window);
    if (!available.isValid()) {
        return;
    }
    // The window's minimum size wins over the screen: with 700 pixels of height available and a
    // minimum of 800, the limit is 800.
    const QSize room = available.expandedTo(window.minimumSize());
    window.setMaximumSize(room);
    // boundedTo() can just shrink, so a window that already fits keeps its size.
    window.resize(window.size().boundedTo(room));
}

void keepWindowsOnLitScreens() {
    for (QScreen* screen : QGuiApplication::screens()) {
        watch(screen);
    }
    QObject::connect(qApp, &QGuiApplication::screenAdded, qApp, [](QScreen* screen) {
        // A screen added later has no geometryChanged connection yet, so it gets one here.
        watch(screen);
        placeSoon();
    });
    QObject::connect(qApp, &QGuiApplication::screenRemoved, qApp, placeSoon);
    QObject::connect(qApp, &QGuiApplication::primaryScreenChanged, qApp, placeSoon);
}

} // namespace orvane
