#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>

namespace orvane {

// Calls `woke` when the machine has resumed or the screen has been unlocked:
// - logind's Manager.PrepareForSleep(false) on the system bus (after resume);
// - a screen locker's ActiveChanged(false) on the session bus (org.gnome.ScreenSaver at
//   /org/gnome/ScreenSaver; org.freedesktop.ScreenSaver at /ScreenSaver and
//   /org/freedesktop/ScreenSaver);
// - this login session's LockedHint turning false (logind, PropertiesChanged on the session
//   object, whose path is asked of logind once at start).
// Every subscription has an empty sender, so signals from any connection count (a private bus
// in tests has no logind). A bus that is not connected is simply not listened to.
class WakeSignals final : public QObject {
    Q_OBJECT
public:
    WakeSignals(QDBusConnection session, QDBusConnection system, std::function<void()> woke);
    ~WakeSignals() override;

private slots:
    void prepareForSleep(bool sleeping);
    void screenSaverActiveChanged(bool active);
    void sessionPropertiesChanged(const QString& interface, const QVariantMap& changed,
                                  const QStringList& invalidated);

private:
    void watchSession(const QString& path);

    QDBusConnection session_;
    QDBusConnection system_;
    std::function<void()> woke_;
    QString sessionPath_;
};

} // namespace orvane
