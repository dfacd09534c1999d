#pragma once

#include "Orvane/DoNotDisturb/FocusHostPorts.hpp"

#include <QDBusConnection>
#include <QDBusServiceWatcher>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

#include <memory>

namespace orvane {

// The Do Not Disturb of a freedesktop notifications server that offers the "Inhibited"
// property (KDE Plasma and others): read at first, then followed through PropertiesChanged on
// /org/freedesktop/Notifications. A server that appears later (started after the application,
// or restarted) is read when its name is taken on the bus. Every read is asked without waiting
// and without starting a server, so that no peer on the bus ever holds up the caller.
class NotificationsInhibited final : public QObject, public DoNotDisturb {
    Q_OBJECT
public:
    // The source, or none without a bus. Until a server answers with the property it is not
    // available(); the answer comes through the event loop.
    static std::unique_ptr<NotificationsInhibited> open(QDBusConnection bus);
    ~NotificationsInhibited() override;

    std::string description() const override;
    bool available() const override { return available_; }
    bool isOn() const override { return on_; }
    void watch(std::function<void(bool)> changed) override { changed_ = std::move(changed); }
    void watchAvailability(std::function<void()> changed) override {
        availabilityChanged_ = std::move(changed);
    }

private slots:
    void propertiesChanged(const QString& interface, const QVariantMap& changed,
                           const QStringList& invalidated);

private:
    explicit NotificationsInhibited(QDBusConnection bus) : bus_(std::move(bus)) {}
    // Asks for the property; the answer sets it, or makes the source unavailable when there is
    // none. Only the answer to the last question counts.
    void read();
    void set(bool on);
    // The server's name was taken (read again) or given up.
    void ownerChanged(const QString& owner);
    void setAvailable(bool available);

    QDBusConnection bus_;
    QDBusServiceWatcher* owner_ = nullptr;
    unsigned int reads_ = 0;
    bool available_ = false;
    bool on_ = false;
    std::function<void(bool)> changed_;
    std::function<void()> availabilityChanged_;
};

} // namespace orvane
