#include "Platform/Qt/NotificationsInhibited.hpp"

#include "OrvaneCore/Translation.hpp"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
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
    NotificationsInhibited* self = source.get();
    self->owner_ = new QDBusServiceWatcher(service, self->bus_,
                                           QDBusServiceWatcher::WatchForOwnerChange, self);
    QObject::connect(self->owner_, &QDBusServiceWatcher::serviceOwnerChanged, self,
                     [self](const QString&, const QString&, const QString& owner) {
                         self->ownerChanged(owner);
                     });
    self->bus_.connect(service, path, properties, QStringLiteral("PropertiesChanged"), self,
                       SLOT(propertiesChanged(QString, QVariantMap, QStringList)));
    self->read();
    return source;
}

void NotificationsInhibited::ownerChanged(const QString& owner) {
    if (owner.isEmpty()) {
        ++reads_;
        setAvailable(false);
    } else {
        read();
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

void NotificationsInhibited::read() {
    QDBusMessage get =
        QDBusMessage::createMethodCall(service, path, properties, QStringLiteral("Get"));
    get << service << inhibited;
    // Only a server that runs is asked: one the bus would start for the question (another
    // desktop's, installed here) may take long to answer or never answer at all, and the
    // watcher reads it once it takes its name.
    get.setAutoStartService(false);
    const unsigned int asked = ++reads_;
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(get, 5000), this);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, asked] {
        watcher->deleteLater();
        if (asked != reads_) {
            return; // a later question or owner change decides
        }
        const QDBusPendingReply<QDBusVariant> reply = *watcher;
        if (reply.isValid() && reply.value().variant().metaType().id() == QMetaType::Bool) {
            set(reply.value().variant().toBool());
        } else {
            setAvailable(false);
        }
    });
}

void NotificationsInhibited::propertiesChanged(const QString& interface, const QVariantMap& changed,
                                               const QStringList& invalidated) {
    if (interface != service) {
        return;
    }
    if (const auto value = changed.find(inhibited); value != changed.end()) {
        set(value->toBool());
    } else if (invalidated.contains(inhibited)) {
        read();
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
