#include "Platform/QtWidgets/QtDesktopLinks.hpp"

#include <QProcess>
#include <QStringList>

namespace orvane {

void QtDesktopLinks::openDisplaySettings() {
    const auto command = displaySettingsCommand(environment_);
    if (!command) {
        return;
    }
    QStringList arguments;
    for (auto it = command->begin() + 1; it != command->end(); ++it) {
        arguments << QString::fromStdString(*it);
    }
    QProcess::startDetached(QString::fromStdString(command->front()), arguments);
}

} // namespace orvane
