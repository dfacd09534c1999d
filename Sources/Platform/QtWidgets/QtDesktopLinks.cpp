/*
 * Launches the desktop's settings programs from a command looked up for the environment at each
 * call; without a command, the call does nothing.
 */
#include "Platform/QtWidgets/QtDesktopLinks.hpp"

#include <QProcess>
#include <QStringList>

namespace orvane {
namespace {

void startDetached(const std::optional<std::vector<std::string>>& command) {
    if (!command) {
        return;
    }
    QStringList arguments;
    // The first element is the program, the rest its arguments, so a present command needs at
    // least one element.
    for (auto it = command->begin() + 1; it != command->end(); ++it) {
        arguments << QString::fromStdString(*it);
    }
    QProcess::startDetached(QString::fromStdString(command->front()), arguments);
}

} // namespace

void QtDesktopLinks::openDisplaySettings() {
    startDetached(displaySettingsCommand(environment_));
}

void QtDesktopLinks::openNotificationSettings() {
    startDetached(notificationSettingsCommand(environment_));
}

} // namespace orvane
