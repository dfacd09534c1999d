/*
 * Builds calls to the desktop's notification server and sends them without blocking. The short
 * form of notifyDesktop() drops the answer; the long one watches the pending call to learn the
 * number the server gave, which is what a later replacement or withdrawal needs.
 */
#include "Platform/Qt/DesktopNotification.hpp"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>
#include <QVariantMap>

namespace orvane {
namespace {

QDBusMessage notificationsCall(const QString& method) {
    return QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.Notifications"),
                                          QStringLiteral("/org/freedesktop/Notifications"),
                                          QStringLiteral("org.freedesktop.Notifications"), method);
}

// The order and types of the arguments form the call's D-Bus signature: replaces has to stay a
// quint32 and the timeout an int, or the call no longer matches Notify.
QDBusMessage notifyCall(const QString& summary, const QString& body, quint32 replaces) {
    QDBusMessage notify = notificationsCall(QStringLiteral("Notify"));
    // app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout (-1: the
    // server's default).
    notify << QStringLiteral("Orvane") << replaces << QStringLiteral("io.orvane.Orvane") << summary
           << body << QStringList() << QVariantMap() << -1;
    return notify;
}

} // namespace

void notifyDesktop(QDBusConnection session, const QString& summary, const QString& body) {
    session.send(notifyCall(summary, body, 0u));
}

void notifyDesktop(QDBusConnection session, const QString& summary, const QString& body,
                   quint32 replaces, QObject* context, std::function<void(quint32)> posted) {
    auto* watcher = new QDBusPendingCallWatcher(
        session.asyncCall(notifyCall(summary, body, replaces)), context);
    // With context as both parent and receiver, its destruction ends the watch and posted is not
    // called.
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context,
                     [posted = std::move(posted)](QDBusPendingCallWatcher* done) {
                         const QDBusPendingReply<quint32> reply = *done;
                         if (!reply.isError()) {
                             posted(reply.value());
                         }
                         // Reached after an error as well; deferred because the watcher is still
                         // emitting this signal.
                         done->deleteLater();
                     });
}

void withdrawDesktopNotification(QDBusConnection session, quint32 id) {
    QDBusMessage close = notificationsCall(QStringLiteral("CloseNotification"));
    close << id;
    session.send(close);
}

} // namespace orvane
