#pragma once

#include <string>
#include <vector>

namespace orvane {

// What choosing a status-menu item does; the tray layer calls the AppDelegate operation of the
// same name, passing the item's represented object where the operation takes one.
enum class MenuAction {
    none,            // an information line: does nothing when chosen
    toggleDisplay,   // AppDelegate::toggleDisplay(representedObject)
    reconnectAll,    // AppDelegate::reconnectAll()
    displaySettings, // AppDelegate::displaySettings()
    applyPreset,     // AppDelegate::applyPreset(representedObject)
    showSettings,    // AppDelegate::showSettings()
    toggleLogin,     // AppDelegate::toggleLogin()
    showLoginLine,   // AppDelegate::showLoginLine()
    showLastError,   // AppDelegate::showLastError()
    about,           // AppDelegate::about()
    quit,            // AppDelegate::quit()
};

// One entry of the status menu, free of any toolkit: the tray layer renders a list of these
// as it is, and never decides anything about enabling, checking or wording itself.
struct StatusMenuItem {
    // A separator line; every other field is ignored.
    bool separator = false;
    std::string title;
    MenuAction action = MenuAction::none;
    // Key equivalent, one lower-case character ("q"), used with the platform's command
    // modifier (Ctrl on Linux); empty for none.
    std::string key;
    bool enabled = true;
    // Shown with a check mark.
    bool checked = false;
    // Shows a check box, ticked or not (checked): a setting switched on and off from the menu.
    bool checkable = false;
    // A freedesktop icon-theme name ("video-display"); empty for none.
    std::string iconName;
    // Handed back to the action: a display UUID on toggle items, a preset identifier on preset
    // items; empty for none.
    std::string representedObject;
    // Items of the submenu this item opens; an item with a submenu has no action.
    std::vector<StatusMenuItem> submenu;

    static StatusMenuItem line() {
        StatusMenuItem item;
        item.separator = true;
        return item;
    }

    friend bool operator==(const StatusMenuItem&, const StatusMenuItem&) = default;
};

using StatusMenu = std::vector<StatusMenuItem>;

} // namespace orvane
