#include "Platform/QtWidgets/QtWindowKeys.hpp"

#include "Platform/QtWidgets/QtSwitch.hpp"

#include <QAbstractButton>
#include <QCheckBox>
#include <QRadioButton>
#include <QShortcut>
#include <QToolButton>
#include <QWidget>

namespace orvane {

void giveWindowKeys(QWidget& window) {
    // Window shortcuts: a sheet or question over the window has its own Escape.
    for (const QKeySequence& keys :
         {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)}) {
        auto* close = new QShortcut(keys, &window);
        close->setContext(Qt::WindowShortcut);
        QObject::connect(close, &QShortcut::activated, &window, [&window] { window.close(); });
    }
    // Buttons outside a dialog ignore Return, so the window answers it for the focused one.
    for (const auto key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* press = new QShortcut(QKeySequence(key), &window);
        press->setContext(Qt::WindowShortcut);
        QObject::connect(press, &QShortcut::activated, &window, [&window] {
            auto* button = qobject_cast<QAbstractButton*>(window.focusWidget());
            // An on/off setting (a check box, a switch) is not pressed by Return.
            if (button == nullptr || qobject_cast<QCheckBox*>(button) != nullptr ||
                qobject_cast<QRadioButton*>(button) != nullptr ||
                dynamic_cast<QtSwitch*>(button) != nullptr || !button->isEnabled()) {
                return;
            }
            auto* tool = qobject_cast<QToolButton*>(button);
            if (tool != nullptr && tool->menu() != nullptr) {
                tool->showMenu();
            } else {
                button->click();
            }
        });
    }
}

void focusFirst(const std::vector<QWidget*>& controls) {
    for (QWidget* control : controls) {
        // isVisibleTo() tells whether the control will show along with its window, so this also
        // works before the window is shown.
        if (control != nullptr && control->isVisibleTo(control->window()) && control->isEnabled() &&
            (control->focusPolicy() & Qt::TabFocus) != 0) {
            control->setFocus(Qt::TabFocusReason);
            return;
        }
    }
}

} // namespace orvane
