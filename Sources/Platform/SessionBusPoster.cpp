#include "Platform/Qt/DBusNotificationPoster.hpp"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QString>

namespace orvane {
namespace {

QDBusConnection connection(const std::optional<std::string>& address) {
    if (!address) {
        return QDBusConnection::sessionBus();
    }
    const QString text = QString::fromStdString(*address);
    return QDBusConnection::connectToBus(text, QStringLiteral("orvane-poster:") + text);
}

} // namespace

void DBusNotificationPoster::post(const std::string& name) {
    const auto split = name.rfind('.');
    if (split == std::string::npos || split == 0 || split + 1 == name.size()) {
        return;
    }
    QDBusConnection bus = connection(address_);
    if (!bus.isConnected()) {
        return;
    }
    const QDBusMessage signal = QDBusMessage::createSignal(
        QStringLiteral("/"), QString::fromStdString(name.substr(0, split)),
        QString::fromStdString(name.substr(split + 1)));
    if (!bus.send(signal)) {
        return;
    }
    // Messages on one connection reach the bus in order: once the bus answers this ping, it
    // has the signal, even if the process ends right away.
    const QDBusMessage ping = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping"));
    bus.call(ping, QDBus::Block, 2000);
}

} // namespace orvane
