/*
 * Shows a square window with a number on each screen that a mark matches, replacing the set shown
 * before. The windows delete themselves when closed, so windows_ holds guarded pointers and each
 * must be tested before use.
 */
#include "Platform/QtWidgets/QtIdentifyOverlays.hpp"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

namespace orvane {

namespace {

// The connector is tried on all screens before any position is compared. The result is null when
// neither matches, and show() then skips that mark.
QScreen* screenOf(const IdentifyMark& mark) {
    const auto screens = QGuiApplication::screens();
    for (QScreen* screen : screens) {
        if (!mark.connector.empty() && screen->name() == QString::fromStdString(mark.connector)) {
            return screen;
        }
    }
    for (QScreen* screen : screens) {
        // The fractions of the mark's origin are cut off, then both coordinates must match
        // exactly.
        if (screen->geometry().topLeft() ==
            QPoint(static_cast<int>(mark.origin.x), static_cast<int>(mark.origin.y))) {
            return screen;
        }
    }
    return nullptr;
}

} // namespace

QtIdentifyOverlays::~QtIdentifyOverlays() {
    // The windows have no parent and would otherwise stay on screen after this object is gone.
    hide();
}

void QtIdentifyOverlays::show(const std::vector<IdentifyMark>& marks) {
    hide();
    for (const IdentifyMark& mark : marks) {
        QScreen* screen = screenOf(mark);
        if (screen == nullptr) {
            continue;
        }
        auto* window = new QWidget(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                                                Qt::Tool | Qt::WindowDoesNotAcceptFocus);
        window->setObjectName(QStringLiteral("identifyMark"));
        window->setAttribute(Qt::WA_ShowWithoutActivating);
        window->setAttribute(Qt::WA_DeleteOnClose);
        const QString number = QString::number(mark.number);
        window->setWindowTitle(number);
        auto* layout = new QVBoxLayout(window);
        auto* label = new QLabel(number, window);
        label->setAlignment(Qt::AlignCenter);
        QFont font = label->font();
        // A fifth of the monitor's height: readable from across the room.
        const int side = std::max(120, screen->geometry().height() / 5);
        // A screen 1080 high gives a side of 216 and digits of 144 pixels; below a height of 600
        // the side stays at 120 and the digits at 80.
        font.setPixelSize(side * 2 / 3);
        font.setBold(true);
        label->setFont(font);
        layout->addWidget(label);
        window->resize(side, side);
        window->move(screen->geometry().center() - QPoint(side / 2, side / 2));
        window->show();
        windows_.emplace_back(window);
    }
}

void QtIdentifyOverlays::hide() {
    for (auto& window : windows_) {
        if (window) {
            // Closing also leads to deletion, through WA_DeleteOnClose, so the list can be emptied
            // without deleting anything itself.
            window->close();
        }
    }
    windows_.clear();
}

std::vector<QWidget*> QtIdentifyOverlays::windows() const {
    std::vector<QWidget*> result;
    for (const auto& window : windows_) {
        if (window) {
            result.push_back(window);
        }
    }
    return result;
}

} // namespace orvane
