#pragma once

#include <QDBusConnection>
#include <QObject>

#include <functional>
#include <string>

namespace orvane {

// The receiving side of SessionBusPoster: calls `received` on the Qt event loop for
// every signal that a poster sends for `name` on `bus` (object path "/", the name split at its
// last point into interface and member), whoever sends it. Without a connected bus it never
// calls.
class DBusNotificationListener final : public QObject {
    Q_OBJECT
public:
    DBusNotificationListener(QDBusConnection bus, const std::string& name,
                             std::function<void()> received);
    ~DBusNotificationListener() override;

private slots:
    void receive();

private:
    QDBusConnection bus_;
    QString interface_;
    QString member_;
    std::function<void()> received_;
};

} // namespace orvane
