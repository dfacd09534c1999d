/*
 * Keeps a local copy of a boolean D-Bus property and passes its changes on to the registered
 * callbacks. News comes in two ways: the PropertiesChanged signal, and a new or lost owner of the
 * service's bus name, which leads to a fresh read(). A value from either goes through set(), while
 * a failed read after an owner change ends in setAvailable(false). The first read in open() writes
 * the fields directly, as no callback can be registered yet.
 */
#include "Platform/Qt/NotificationsInhibited.hpp"

#include "OrvaneCore/Translation.hpp"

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
    // The constructor is private, so std::make_unique could not reach it.
    std::unique_ptr<NotificationsInhibited> source(new NotificationsInhibited(std::move(bus)));
    // Following first, then reading: a change in between is not lost.
    NotificationsInhibited* self = source.get();
    self->owner_ = new QDBusServiceWatcher(service, self->bus_,
                                           QDBusServiceWatcher::WatchForOwnerChange, self);
    QObject::connect(self->owner_, &QDBusServiceWatcher::serviceOwnerChanged, self,
                     [self] { self->ownerChanged(); });
    self->bus_.connect(service, path, properties, QStringLiteral("PropertiesChanged"), self,
                       SLOT(propertiesChanged(QString, QVariantMap, QStringList)));
    if (const auto now = self->read()) {
        self->available_ = true;
        self->on_ = *now;
    }
    return source;
}

void NotificationsInhibited::ownerChanged() {
    const auto now = read();
    if (now) {
        set(*now);
    } else {
        // on_ keeps its last value here, so isOn() means something only while available() is true.
        setAvailable(false);
    }
}

void NotificationsInhibited::setAvailable(bool available) {
    if (available != available_) {
        available_ = available;
        if (availabilityChanged_) {
            availabilityChanged_();
        }
    }
}

NotificationsInhibited::~NotificationsInhibited() {
    bus_.disconnect(service, path, properties, QStringLiteral("PropertiesChanged"), this,
                    SLOT(propertiesChanged(QString, QVariantMap, QStringList)));
}

std::string NotificationsInhibited::description() const {
    return _("the notification server’s “Inhibited” property");
}

std::optional<bool> NotificationsInhibited::read() const {
    QDBusMessage get =
        QDBusMessage::createMethodCall(service, path, properties, QStringLiteral("Get"));
    get << service << inhibited;
    // Blocks the calling thread for up to 5 s.
    const QDBusReply<QDBusVariant> reply = bus_.call(get, QDBus::Block, 5000);
    // The type is checked because toBool() converts other types too: the string "no" would come
    // out as true.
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
        // An invalidated property is announced without its value, so it has to be fetched. If that
        // fails, the state stays as it was, unlike in ownerChanged().
        if (const auto now = read()) {
            set(*now);
        }
    }
}

void NotificationsInhibited::set(bool on) {
    // Stored before the callbacks run, so isOn() already gives the new value inside them.
    on_ = on;
    // A server that announces the property is there, even if it was not ready when its name
    // was taken.
    setAvailable(true);
    if (changed_) {
        changed_(on);
    }
}

} // namespace orvane
