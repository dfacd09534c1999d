// The yardstick of bench/tray.sh: the least a Qt tray application does, with a static menu
// about the size of Orvane's (three displays with their submenus, fifteen items in all).
#include <QApplication>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QSystemTrayIcon>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    QPixmap pixmap(22, 22);
    pixmap.fill(Qt::transparent);
    QPainter(&pixmap).drawRect(2, 4, 18, 13);
    QMenu menu;
    menu.addAction(QStringLiteral("Header"))->setEnabled(false);
    menu.addSeparator();
    for (const char* name : {"DUMMY0", "DUMMY1", "DUMMY2"}) {
        QMenu* display = menu.addMenu(QString::fromLatin1(name));
        display->addAction(QStringLiteral("Connected"));
        display->addAction(QStringLiteral("External display"));
        display->addSeparator();
        display->addAction(QStringLiteral("Disconnect"));
    }
    menu.addSeparator();
    for (const char* item : {"Reconnect All Displays", "Display Settings…", "Custom Presets",
                             "Manage Presets…", "Launch at Login", "About…", "Quit"}) {
        menu.addAction(QString::fromUtf8(item));
    }
    QSystemTrayIcon tray{QIcon(pixmap)};
    tray.setContextMenu(&menu);
    tray.show();
    return QApplication::exec();
}
