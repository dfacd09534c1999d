#pragma once

#include "Orvane/FocusHostPorts.hpp"

#include <QDBusConnection>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

#include <memory>

namespace orvane {

// The Do Not Disturb of a freedesktop notifications server that offers the "Inhibited"
// property (KDE Plasma and others): read at first, then followed through PropertiesChanged on
// /org/freedesktop/Notifications.
class NotificationsInhibited final : public QObject, public DoNotDisturb {
    Q_OBJECT
public:
    // The source, or none when no server on `bus` answers with the property.
    static std::unique_ptr<NotificationsInhibited> open(QDBusConnection bus);
    ~NotificationsInhibited() override;

    std::string description() const override;
    bool isOn() const override { return on_; }
    void watch(std::function<void(bool)> changed) override { changed_ = std::move(changed); }

private slots:
    void propertiesChanged(const QString& interface, const QVariantMap& changed,
                           const QStringList& invalidated);

private:
    explicit NotificationsInhibited(QDBusConnection bus) : bus_(std::move(bus)) {}
    // The property now; none when it cannot be read.
    std::optional<bool> read() const;
    void set(bool on);

    QDBusConnection bus_;
    bool on_ = false;
    std::function<void(bool)> changed_;
};

} // namespace orvane
