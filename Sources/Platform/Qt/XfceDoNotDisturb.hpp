#pragma once

#include "Orvane/FocusHostPorts.hpp"

#include <QDBusConnection>
#include <QDBusVariant>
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
    void propertyChanged(const QString& channel, const QString& property,
                         const QDBusVariant& value);
    void propertyRemoved(const QString& channel, const QString& property);

private:
    explicit XfceDoNotDisturb(QDBusConnection bus) : bus_(std::move(bus)) {}
    void connectSignals(bool connect);
    void set(bool on);

    QDBusConnection bus_;
    bool on_ = false;
    std::function<void(bool)> changed_;
};

} // namespace orvane
