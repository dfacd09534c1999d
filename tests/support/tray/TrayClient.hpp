#pragma once

#include "support/TrayRig.hpp"

#include <QDBusConnection>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace orvane::test {

// The keep-disconnected question's window title (the Settings window's is "Orvane").
inline const std::string keepQuestionTitle = "Keep Display Disconnected?";

// The pattern that xdotool's --name matches to `title` exactly (its characters are not regex).
std::string exactTitlePattern(const std::string& title);

// One node of a com.canonical.dbusmenu layout: (ia{sv}av).
struct MenuNode {
    int id = 0;
    QVariantMap properties;
    std::vector<MenuNode> children;

    QString label() const;
    bool enabled() const;
    // The child labelled `text`; none when there is no such child.
    const MenuNode* child(const QString& text) const;
};

// What a desktop's tray host does with the tray application of a TrayRig (or of a desktop
// shell's session), over the session bus: a stand-in StatusNotifierWatcher, the registered item,
// its icon, its menu opened and clicked through dbusmenu. Starts a QCoreApplication for the process
// when there is none.
class TrayClient {
public:
    explicit TrayClient(TrayRig& rig);
    // A client of whatever tray host serves the buses at these addresses (a desktop shell's own):
    // startWatcher, focusedWindowName and windowShown need a TrayRig and fail the test here.
    TrayClient(const std::string& sessionAddress, const std::string& systemAddress);
    ~TrayClient();
    TrayClient(const TrayClient&) = delete;
    TrayClient& operator=(const TrayClient&) = delete;

    // Starts the stand-in watcher (into the rig's `watcher`); fails the test when it does not
    // come up.
    void startWatcher();
    QStringList registeredItems();
    // The bus name of Orvane's tray item once it has registered within `limit`; "" otherwise.
    QString trayItem(std::chrono::milliseconds limit = std::chrono::seconds(10));
    // The item that the process `pid` registered within `limit`, whichever bus name it gave;
    // "" when it registered none.
    QString trayItemOf(pid_t pid, std::chrono::milliseconds limit = std::chrono::seconds(10));
    // The icon's images as the tray item offers them: width and ARGB bytes.
    std::vector<std::pair<int, QByteArray>> iconPixmaps(const QString& item);
    // The icon's name (IconName), which a host looks up in the icon theme before it takes the
    // pixmaps; "" when the item gives none.
    QString iconName(const QString& item);
    // The title of the item's tool tip (ToolTip).
    QString toolTipTitle(const QString& item);
    // Opens the menu as a tray host does (AboutToShow, then GetLayout) and returns it.
    MenuNode openMenu(const QString& item);
    // The menu as a host that holds it open shows it: GetLayout alone, so that the application
    // is not asked to build it afresh.
    MenuNode menuLayout(const QString& item);
    // Sends a click on the menu item `id`; fails the test when the call is not answered.
    void click(const QString& item, int id);
    // Sends the click and returns at once, without waiting for the answer.
    void clickWithoutWaiting(const QString& item, int id);
    // Chooses `action` in the submenu of the display row `display`.
    void choose(const QString& item, const QString& display, const QString& action);
    // The id of the item titled `path.back()`, reached through the items titled by the rest of
    // `path` from the top of the menu; none when the menu has no such enabled item.
    std::optional<int> enabledItem(const QString& item, const std::vector<QString>& path);

    // The name of the window that has the keyboard focus on the rig's display.
    std::string focusedWindowName();
    // Whether a window titled `title` is shown there.
    bool windowShown(const std::string& title);

    QDBusConnection& sessionBus() { return *sessionBus_; }
    QDBusConnection& systemBus() { return *systemBus_; }

private:
    TrayRig* rig_ = nullptr;
    QString sessionName_;
    QString systemName_;
    std::unique_ptr<QDBusConnection> sessionBus_;
    std::unique_ptr<QDBusConnection> systemBus_;
};

} // namespace orvane::test
