#pragma once

#include "Orvane/DoNotDisturb/FocusHostPorts.hpp"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>

#include <memory>

namespace orvane {

// Xfce's Do Not Disturb: the xfconf property "/do-not-disturb" of the channel
// "xfce4-notifyd" (absent: off), read over the bus from xfconfd and followed through its
// PropertyChanged and PropertyRemoved signals.
class XfceDoNotDisturb final : public QObject, public DoNotDisturb {
    Q_OBJECT
public:
    // The source, or none when xfconfd does not answer on `bus`.
    static std::unique_ptr<XfceDoNotDisturb> open(QDBusConnection bus);
    ~XfceDoNotDisturb() override;

    std::string description() const override;
    bool isOn() const override { return on_; }
    void watch(std::function<void(bool)> changed) override { changed_ = std::move(changed); }

private slots:
    // The message's arguments are read by hand: a slot with a QDBusVariant parameter is
    // refused by QtDBus's connect.
    void propertyChanged(const QDBusMessage& message);
    void propertyRemoved(const QDBusMessage& message);

private:
    explicit XfceDoNotDisturb(QDBusConnection bus) : bus_(std::move(bus)) {}
    void connectSignals(bool connect);
    void set(bool on);

    QDBusConnection bus_;
    bool on_ = false;
    std::function<void(bool)> changed_;
};

} // namespace orvane
