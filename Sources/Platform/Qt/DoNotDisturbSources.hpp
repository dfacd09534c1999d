#pragma once

#include "Orvane/DoNotDisturb/FocusHostPorts.hpp"

#include <QDBusConnection>

#include <memory>
#include <string>

namespace orvane {

// The Do Not Disturb switch of the desktop `desktop` (XDG_CURRENT_DESKTOP: names separated by
// ':', compared without regard to case): GNOME's notification setting "show-banners" on GNOME,
// xfce4-notifyd's "/do-not-disturb" on Xfce, and otherwise (or when that one cannot be read)
// the freedesktop notifications server's "Inhibited" property (KDE Plasma and others) on
// `bus`. None when no source answers.
std::unique_ptr<DoNotDisturb> desktopDoNotDisturb(QDBusConnection bus, const std::string& desktop);

} // namespace orvane
