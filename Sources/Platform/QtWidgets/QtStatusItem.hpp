#pragma once

#include "Orvane/Tray/ShellPorts.hpp"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QMenu;
class QSystemTrayIcon;

namespace orvane {

// The status item on Qt: a QSystemTrayIcon (StatusNotifierItem or XEmbed, as Qt finds the
// desktop) whose QMenu shows the logic's menu as it is. The menu is rebuilt from the latest
// model each time it is about to open, after `willOpen` (AppDelegate::menuWillOpen) has had its
// chance to hand over a new one. Chosen items reach `chosen` from the event loop, after the
// menu has closed, never from inside Qt's signal.
//
// The tray icon is made only by show(): Qt decides once per process, at the first tray icon,
// between a StatusNotifierItem and an XEmbed icon, so the owner makes it only when a tray host
// is known to be there.
class QtStatusItem final : public QObject, public StatusItem {
public:
    using Chosen = std::function<void(MenuAction action, const std::string& representedObject)>;

    QtStatusItem(std::function<void()> willOpen, Chosen chosen);
    ~QtStatusItem() override;

    void setMenu(const StatusMenu& menu) override;
    void setIcon(const MenuBarIcon::Image& icon) override;
    void setToolTip(const std::string& text) override;

    // Makes the tray icon (once) and shows it.
    void show();
    bool shown() const;
    // The menu as Qt shows it (for tests; the tray icon's context menu once shown).
    QMenu* menu() const { return menu_; }
    // Fills the QMenu from the latest model now.
    void render();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fill(QMenu* menu, const StatusMenu& items);

    std::function<void()> willOpen_;
    Chosen chosen_;
    StatusMenu model_;
    bool rendered_ = false;
    std::optional<MenuBarIcon::Image> image_;
    std::string toolTip_;
    QMenu* menu_ = nullptr;
    std::vector<QMenu*> submenus_;
    QSystemTrayIcon* tray_ = nullptr;
};

} // namespace orvane
