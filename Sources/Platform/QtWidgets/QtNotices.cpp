/*
 * Sends desktop notifications over D-Bus without waiting for the server, and brings the user's
 * choice back to a callback. Only a notification with an action makes `show` subscribe to the
 * server's signals and keep the callback, filed under the id that the reply to Notify carries. The
 * two signal slots take that entry out again, so a callback runs at most once.
 */
#include "Platform/QtWidgets/QtNotices.hpp"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>
#include <QVariantMap>

#include <utility>

namespace orvane {
namespace {

const QString service = QStringLiteral("org.freedesktop.Notifications");
const QString path = QStringLiteral("/org/freedesktop/Notifications");
const QString interface = QStringLiteral("org.freedesktop.Notifications");

} // namespace

QtNotices::QtNotices(QDBusConnection session) : bus_(std::move(session)) {}

void QtNotices::listen() {
    // Before the first notification with an action is sent, so that its answer cannot come
    // first; not at start, where subscribing to the server's signals costs a round trip to
    // find its owner.
    if (std::exchange(listening_, true)) {
        return;
    }
    bus_.connect(service, path, interface, QStringLiteral("ActionInvoked"), this,
                 SLOT(actionInvoked(uint, QString)));
    bus_.connect(service, path, interface, QStringLiteral("NotificationClosed"), this,
                 SLOT(notificationClosed(uint, uint)));
}

QtNotices::~QtNotices() {
    if (listening_ && bus_.isConnected()) {
        bus_.disconnect(service, path, interface, QStringLiteral("ActionInvoked"), this,
                        SLOT(actionInvoked(uint, QString)));
        bus_.disconnect(service, path, interface, QStringLiteral("NotificationClosed"), this,
                        SLOT(notificationClosed(uint, uint)));
    }
}

void QtNotices::show(const std::string& summary, const std::string& body, const std::string& action,
                     std::function<void()> chosen) {
    if (!bus_.isConnected()) {
        return;
    }
    QDBusMessage notify =
        QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("Notify"));
    // The list alternates key and label: an action "Open" gives {"orvane-action", "Open"}, an
    // empty one an empty list.
    QStringList actions;
    if (!action.empty()) {
        actions << QString::fromLatin1(actionKey) << QString::fromStdString(action);
    }
    // app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout (-1: the
    // server's default).
    notify << QStringLiteral("Orvane") << 0u << QStringLiteral("io.orvane.Orvane")
           << QString::fromStdString(summary) << QString::fromStdString(body) << actions
           << QVariantMap() << -1;
    // With no callback to file, the id in the reply is not needed, so nothing is awaited or
    // subscribed to.
    if (action.empty()) {
        bus_.send(notify);
        return;
    }
    listen();
    // Owned by this object, so a reply still pending when it is destroyed never reaches the
    // lambda.
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(notify), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, chosen = std::move(chosen)](QDBusPendingCallWatcher* call) mutable {
                const QDBusPendingReply<uint> reply = *call;
                // On an error there is no id to file under, and the callback is dropped unrun.
                if (!reply.isError()) {
                    actions_[reply.value()] = std::move(chosen);
                }
                call->deleteLater();
            });
}

void QtNotices::actionInvoked(uint id, const QString& key) {
    const auto found = actions_.find(id);
    // The signal may concern another program's notification, whose id is not in the map.
    if (found == actions_.end() || key != QLatin1String(actionKey)) {
        return;
    }
    // Taken out before the call, so that the callback may itself change `actions_`, and a repeated
    // signal finds nothing.
    auto chosen = std::move(found->second);
    actions_.erase(found);
    if (chosen) {
        chosen();
    }
}

// Whatever the reason, the callback is dropped; after `actionInvoked` has taken the entry, the
// erase does nothing.
void QtNotices::notificationClosed(uint id, uint) {
    actions_.erase(id);
}

} // namespace orvane
