/*
 * Derives the Settings window's display section from a finished status menu, without asking the
 * displays themselves. One pass over the menu counts separators to find the display part, then
 * turns each item there into a row or a note.
 */
#include "Orvane/Settings/DisplaysSection.hpp"

#include <algorithm>

namespace orvane {
namespace {

// A display row of the menu: its submenu holds the toggle.
const StatusMenuItem* toggleOf(const StatusMenuItem& item) {
    const auto toggle =
        std::find_if(item.submenu.begin(), item.submenu.end(), [](const StatusMenuItem& entry) {
            return entry.action == MenuAction::toggleDisplay;
        });
    // Points into the item's own submenu, so it is valid only while the menu is.
    return toggle == item.submenu.end() ? nullptr : &*toggle;
}

} // namespace

DisplaysSection makeDisplaysSection(const StatusMenu& menu) {
    DisplaysSection section;
    // The display part of the menu lies between its first two separators.
    int separators = 0;
    for (const StatusMenuItem& item : menu) {
        if (item.separator) {
            ++separators;
            continue;
        }
        // Checked before the separator test, since these two items count wherever they stand in
        // the menu.
        if (item.action == MenuAction::reconnectAll) {
            section.reconnectAllEnabled = item.enabled;
        } else if (item.action == MenuAction::quit) {
            section.quitEnabled = item.enabled;
        }
        // The count is 0 before the first separator, 1 in the display part and 2 or more after it.
        if (separators != 1) {
            continue;
        }
        const StatusMenuItem* toggle = toggleOf(item);
        if (toggle == nullptr) {
            section.notes.push_back(item.title);
            continue;
        }
        DisplaysSectionRow row;
        row.name = item.title;
        // A toggle was found, so the submenu has a first entry.
        row.state = item.submenu.front().title;
        row.on = item.checked;
        row.enabled = toggle->enabled;
        row.action = toggle->title;
        row.uuid = toggle->representedObject;
        // The entry right after the toggle, if there is one, is taken as the reason.
        const auto after = std::find(item.submenu.begin(), item.submenu.end(), *toggle) + 1;
        if (after != item.submenu.end()) {
            row.reason = after->title;
        }
        section.rows.push_back(std::move(row));
    }
    return section;
}

} // namespace orvane
