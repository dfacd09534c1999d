#pragma once

#include <QDBusConnection>
#include <QString>

namespace orvane {

// Shows `body` under `summary` in a desktop notification (org.freedesktop.Notifications on
// `session`), without waiting for an answer. With no notification server it does nothing.
void notifyDesktop(QDBusConnection session, const QString& summary, const QString& body);

} // namespace orvane
