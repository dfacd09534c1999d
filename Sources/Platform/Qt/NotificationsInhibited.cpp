#include "Platform/Qt/NotificationsInhibited.hpp"

#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>

namespace orvane {

namespace {

const QString service = QStringLiteral("org.freedesktop.Notifications");
const QString path = QStringLiteral("/org/freedesktop/Notifications");
const QString properties = QStringLiteral("org.freedesktop.DBus.Properties");
const QString inhibited = QStringLiteral("Inhibited");

} // namespace

std::unique_ptr<NotificationsInhibited> NotificationsInhibited::open(QDBusConnection bus) {
    if (!bus.isConnected()) {
        return nullptr;
    }
    std::unique_ptr<NotificationsInhibited> source(new NotificationsInhibited(std::move(bus)));
    // Following first, then reading: a change in between is not lost.
    source->bus_.connect(service, path, properties, QStringLiteral("PropertiesChanged"),
                         source.get(), SLOT(propertiesChanged(QString, QVariantMap, QStringList)));
    const auto now = source->read();
    if (!now) {
        return nullptr;
    }
    source->on_ = *now;
    return source;
}

NotificationsInhibited::~NotificationsInhibited() {
    bus_.disconnect(service, path, properties, QStringLiteral("PropertiesChanged"), this,
                    SLOT(propertiesChanged(QString, QVariantMap, QStringList)));
}

std::string NotificationsInhibited::description() const {
    return "the notification server’s “Inhibited” property";
}

std::optional<bool> NotificationsInhibited::read() const {
    QDBusMessage get =
        QDBusMessage::createMethodCall(service, path, properties, QStringLiteral("Get"));
    get << service << inhibited;
    const QDBusReply<QDBusVariant> reply = bus_.call(get, QDBus::Block, 5000);
    if (!reply.isValid() || reply.value().variant().metaType().id() != QMetaType::Bool) {
        return std::nullopt;
    }
    return reply.value().variant().toBool();
}

void NotificationsInhibited::propertiesChanged(const QString& interface, const QVariantMap& changed,
                                               const QStringList& invalidated) {
    if (interface != service) {
        return;
    }
    if (const auto value = changed.find(inhibited); value != changed.end()) {
        set(value->toBool());
    } else if (invalidated.contains(inhibited)) {
        if (const auto now = read()) {
            set(*now);
        }
    }
}

void NotificationsInhibited::set(bool on) {
    on_ = on;
    if (changed_) {
        changed_(on);
    }
}

} // namespace orvane
