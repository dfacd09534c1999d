#pragma once

#include <QDBusConnection>
#include <QString>

#include <functional>

class QObject;

namespace orvane {

// Shows `body` under `summary` in a desktop notification (org.freedesktop.Notifications on
// `session`), without waiting for an answer. With no notification server it does nothing.
void notifyDesktop(QDBusConnection session, const QString& summary, const QString& body);

// As above, in place of the notification `replaces` (0: none), and hands the server's number for
// it to `posted` from the event loop while `context` lives (never without a server).
void notifyDesktop(QDBusConnection session, const QString& summary, const QString& body,
                   quint32 replaces, QObject* context, std::function<void(quint32)> posted);

// Takes the notification numbered `id` off the desktop, without waiting for an answer.
void withdrawDesktopNotification(QDBusConnection session, quint32 id);

} // namespace orvane
