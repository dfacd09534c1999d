#pragma once

#include <QIcon>
#include <QString>

namespace orvane {

// An icon of the desktop's icon theme, named at once and looked up only when drawn. A tray
// host that draws the menu itself takes the name and looks it up in its own theme; Qt's first
// lookup (the theme's index and caches, its image plugins) is paid only by a menu that Qt
// draws.
QIcon themeIcon(const QString& name);

} // namespace orvane
