#pragma once

#include "Orvane/Tray/ShellPorts.hpp"

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <functional>
#include <map>

namespace orvane {

// Desktop notifications through org.freedesktop.Notifications on `session`, with at most one
// action each; the server's ActionInvoked for it calls the action's callback once. With no
// notification server nothing is shown and no action comes.
class QtNotices final : public QObject, public Notices {
    Q_OBJECT
public:
    explicit QtNotices(QDBusConnection session);
    ~QtNotices() override;

    void show(const std::string& summary, const std::string& body, const std::string& action,
              std::function<void()> chosen) override;

    // The key of the one action a notification offers.
    static constexpr const char* actionKey = "orvane-action";

private slots:
    void actionInvoked(uint id, const QString& key);
    void notificationClosed(uint id, uint reason);

private:
    // Follows the server's ActionInvoked and NotificationClosed, from the first call on.
    void listen();

    QDBusConnection bus_;
    bool listening_ = false;
    // The callbacks of the notifications shown and not yet closed, by the server's number.
    std::map<uint, std::function<void()>> actions_;
};

} // namespace orvane
