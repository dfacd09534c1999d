#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QVariantMap>

#include <functional>

namespace orvane {

// One tray application per user session. The first one owns the bus name io.orvane.Orvane
// and answers org.freedesktop.Application.Activate at /io/orvane/Orvane by calling `reopen`;
// a later one finds the name taken, asks the owner to activate, and learns that it should
// end. Without a session bus every start is the first one. The object exports its adaptors
// too, so that further interfaces of the application (PresetsService) share its path and name.
class SingleInstance final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")
public:
    static constexpr const char* serviceName = "io.orvane.Orvane";
    static constexpr const char* objectPath = "/io/orvane/Orvane";

    // `wakeTheOther` false: a later copy ends without asking the owner to reopen (a start at
    // login while a copy the bus started already runs).
    SingleInstance(QDBusConnection bus, std::function<void()> reopen, bool wakeTheOther = true);
    ~SingleInstance() override;

    // False when another copy owns the name; that copy has then been asked to reopen (unless
    // told otherwise).
    bool isFirst() const { return first_; }

public slots:
    // The desktop's activation of a running application (as on a second start).
    Q_SCRIPTABLE void Activate(const QVariantMap& platformData);
    Q_SCRIPTABLE void Open(const QStringList& uris, const QVariantMap& platformData);
    Q_SCRIPTABLE void ActivateAction(const QString& name, const QVariantList& parameters,
                                     const QVariantMap& platformData);

private:
    QDBusConnection bus_;
    std::function<void()> reopen_;
    bool first_ = true;
    bool owns_ = false;
};

} // namespace orvane
