#pragma once

#include "Orvane/Presets/PresetController.hpp"
#include "Orvane/Tray/ShellPorts.hpp"

#include <QDBusConnection>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

namespace orvane {
class AppDelegate;
class QtDisplaysSection;
class QtSettingsWindow;
} // namespace orvane

namespace orvane::tray {

// Where no tray shows Orvane's icon the Settings window is all of Orvane: it takes the tray
// menu's displays with their switches, Reconnect All, About and Quit (running the delegate's
// own flows), and on closing says in one line how to come back to it. As the status item of
// the delegate it hands every menu to the tray icon and, while it stands in, to the window.
class TrayStandIn final : public QObject, public StatusItem {
public:
    struct Parts {
        StatusItem& tray;
        QtSettingsWindow& settings;
        PresetController& controller;
        QDBusConnection session;
        // "Identify".
        std::function<void()> identify;
    };

    explicit TrayStandIn(Parts parts);
    ~TrayStandIn() override;

    // The window stands in for the tray: it shows the section and `hint` (how to get the
    // icon), and opens when `open` (not at a start the user did not make). `delegate` runs
    // what its controls start and must outlive this.
    void standIn(AppDelegate& delegate, const QString& hint, bool open);
    // A tray host came: the window goes back to presets only.
    void stepDown();

    void setMenu(const StatusMenu& menu) override;
    void setIcon(const MenuBarIcon::Image& icon) override { parts_.tray.setIcon(icon); }
    void setToolTip(const std::string& text) override { parts_.tray.setToolTip(text); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Parts parts_;
    AppDelegate* delegate_ = nullptr;
    QPointer<QtDisplaysSection> section_;
    PresetController::Observers::Subscription watch_;
    // The server's number for the "still running" notice on the desktop (0: none), and whether
    // one still on its way is taken off as soon as it is posted.
    quint32 stillRunning_ = 0;
    bool withdrawStillRunning_ = false;
};

} // namespace orvane::tray
