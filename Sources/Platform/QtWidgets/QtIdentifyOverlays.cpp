#include "Platform/QtWidgets/QtIdentifyOverlays.hpp"

#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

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
    // Under Wayland a window cannot place itself: each number is a full-screen window on its
    // monitor, clear but for the number and letting every click through. On X11 the window is
    // the number's square alone, moved to the monitor's middle (a clear window there would be
    // black without a compositing manager).
    const bool wayland = QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
    for (const IdentifyMark& mark : marks) {
        QScreen* screen = screenOf(mark);
        if (screen == nullptr) {
            continue;
        }
        auto* window =
            new QWidget(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool |
                                     Qt::WindowDoesNotAcceptFocus | Qt::WindowTransparentForInput);
        window->setObjectName(QStringLiteral("identifyMark"));
        window->setAttribute(Qt::WA_ShowWithoutActivating);
        window->setAttribute(Qt::WA_DeleteOnClose);
        const QString number = QString::number(mark.number);
        window->setWindowTitle(number);
        // A fifth of the monitor's height: readable from across the room.
        const int side = std::max(120, screen->geometry().height() / 5);
        auto* card = wayland ? new QWidget(window) : window;
        card->setAutoFillBackground(true);
        auto* layout = new QVBoxLayout(card);
        auto* label = new QLabel(number, card);
        label->setAlignment(Qt::AlignCenter);
        QFont font = label->font();
        font.setPixelSize(side * 2 / 3);
        font.setBold(true);
        label->setFont(font);
        layout->addWidget(label);
        if (wayland) {
            window->setAttribute(Qt::WA_TranslucentBackground);
            auto* around = new QGridLayout(window);
            card->setFixedSize(side, side);
            around->addWidget(card, 0, 0, Qt::AlignCenter);
            window->winId();
            window->windowHandle()->setScreen(screen);
            window->setGeometry(screen->geometry());
            window->showFullScreen();
        } else {
            window->resize(side, side);
            window->move(screen->geometry().center() - QPoint(side / 2, side / 2));
            window->show();
        }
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
