/*
 * Goes once through the application's visible top-level widgets: the one named settingsWindow ends
 * the search wherever it stands in the list, while the first other window or dialog is only
 * remembered as the fallback.
 */
#include "Platform/QtWidgets/QtDialogParent.hpp"

#include <QApplication>
#include <QWidget>

namespace orvane {

QWidget* dialogParent(const QWidget* except) {
    QWidget* other = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget == except || !widget->isVisible()) {
            continue;
        }
        if (widget->objectName() == QLatin1String("settingsWindow")) {
            return widget;
        }
        const Qt::WindowType type = widget->windowType();
        if (other == nullptr && (type == Qt::Window || type == Qt::Dialog)) {
            other = widget;
        }
    }
    return other;
}

} // namespace orvane
