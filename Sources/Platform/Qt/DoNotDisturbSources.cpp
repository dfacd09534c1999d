/*
 * Chooses one Do Not Disturb source from the desktop's names, trying the desktop's own source
 * first and the notification server's property after it.
 */
#include "Platform/Qt/DoNotDisturbSources.hpp"

#include "Platform/Qt/GnomeDoNotDisturb.hpp"
#include "Platform/Qt/NotificationsInhibited.hpp"
#include "Platform/Qt/XfceDoNotDisturb.hpp"

#include <QString>
#include <QStringList>

namespace orvane {

std::unique_ptr<DoNotDisturb> desktopDoNotDisturb(QDBusConnection bus, const std::string& desktop) {
    // "ubuntu:GNOME" becomes "ubuntu" and "gnome". Whole names are compared, so "gnome-classic"
    // alone does not count as "gnome".
    const QStringList names = QString::fromStdString(desktop).toLower().split(QLatin1Char(':'));
    std::unique_ptr<DoNotDisturb> source;
    if (names.contains(QStringLiteral("gnome"))) {
        source = GnomeDoNotDisturb::open();
    } else if (names.contains(QStringLiteral("xfce"))) {
        source = XfceDoNotDisturb::open(bus);
    }
    if (!source) {
        source = NotificationsInhibited::open(bus);
    }
    return source;
}

} // namespace orvane
