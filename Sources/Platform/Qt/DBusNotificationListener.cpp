/*
 * Turns a D-Bus signal into a plain callback: the constructor splits the name and subscribes, the
 * slot forwards, and the destructor unsubscribes with the same arguments. An empty member_ marks a
 * listener that never subscribed.
 */
#include "Platform/Qt/DBusNotificationListener.hpp"

namespace orvane {

DBusNotificationListener::DBusNotificationListener(QDBusConnection bus, const std::string& name,
                                                   std::function<void()> received)
    : bus_(std::move(bus)), received_(std::move(received)) {
    // "a.b.Changed" gives interface "a.b" and member "Changed". A name without a point, or whose
    // last point is its first or last character, has no such halves and subscribes to nothing.
    const auto split = name.rfind('.');
    if (split == std::string::npos || split == 0 || split + 1 == name.size() ||
        !bus_.isConnected()) {
        return;
    }
    interface_ = QString::fromStdString(name.substr(0, split));
    member_ = QString::fromStdString(name.substr(split + 1));
    bus_.connect(QString(), QStringLiteral("/"), interface_, member_, this, SLOT(receive()));
}

DBusNotificationListener::~DBusNotificationListener() {
    if (!member_.isEmpty()) {
        bus_.disconnect(QString(), QStringLiteral("/"), interface_, member_, this, SLOT(receive()));
    }
}

void DBusNotificationListener::receive() {
    received_();
}

} // namespace orvane
