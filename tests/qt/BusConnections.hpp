#pragma once

#include "support/PrivateBus.hpp"

#include <QDBusConnection>
#include <QString>
#include <QStringList>

namespace orvane::test {

// A test's own connections to its private buses. Qt keeps a named connection for the life of
// the process, so a name used again by a later test (or by the same test run again) would hand
// back the connection to an earlier bus that is long gone. Each connection made here gets a
// name no other has had, and all are closed when this goes: declare it after the buses and
// before whatever uses the connections.
class BusConnections {
public:
    BusConnections() = default;
    ~BusConnections() {
        for (const QString& name : names_) {
            QDBusConnection::disconnectFromBus(name);
        }
    }
    BusConnections(const BusConnections&) = delete;
    BusConnections& operator=(const BusConnections&) = delete;

    // A new connection to `bus`; `purpose` shows in its name.
    QDBusConnection connect(const PrivateBus& bus, const QString& purpose) {
        static int made = 0;
        const QString name = purpose + QLatin1Char('-') + QString::number(++made);
        names_ << name;
        return QDBusConnection::connectToBus(QString::fromStdString(bus.address()), name);
    }

private:
    QStringList names_;
};

} // namespace orvane::test
