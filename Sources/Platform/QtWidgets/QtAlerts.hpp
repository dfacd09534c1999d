#pragma once

#include "Orvane/Tray/ShellPorts.hpp"

#include <QPointer>

class QMessageBox;

namespace orvane {

// Alerts as application-modal QMessageBoxes shown without a nested loop (not exec()),
// so that the logic's timers keep running while one is shown. Answers are delivered from the
// event loop after the box has closed. Every box and button has an object name, for tests and
// accessibility: "errorAlert", "keepDisconnectedAlert", "reconnectNowButton",
// "keepDisconnectedButton".
class QtAlerts final : public Alerts {
public:
    void showError(const ErrorAlert& alert, std::function<void()> dismissed) override;
    std::unique_ptr<OpenAlert>
    showKeepDisconnected(const KeepDisconnectedAlert& alert,
                         std::function<void(KeepAnswer)> answered) override;

    // The open alert boxes, newest last (for tests and screenshots).
    static QList<QMessageBox*> openBoxes();
};

} // namespace orvane
