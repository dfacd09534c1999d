/*
 * Sends a single Notify call and forgets it: the message is queued without waiting for a reply, so
 * the id that the server gives the notification is not kept.
 */
#include "Platform/Qt/DesktopNotification.hpp"

#include <QDBusMessage>
#include <QStringList>
#include <QVariantMap>

namespace orvane {

void notifyDesktop(QDBusConnection session, const QString& summary, const QString& body) {
    // The arguments must have the types that Notify declares, hence 0u for the unsigned
    // replaces_id; zero asks for a new notification instead of replacing one.
    QDBusMessage notify = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"),
        QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    // app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout (-1: the
    // server's default).
    notify << QStringLiteral("Orvane") << 0u << QStringLiteral("io.orvane.Orvane") << summary
           << body << QStringList() << QVariantMap() << -1;
    session.send(notify);
}

} // namespace orvane
