/*
 * Flattens a status menu into text lines and looks items up by title, for tests. Both walks are
 * recursive and go depth first, an item before its submenu, so lines and matches come in the order
 * the menu shows them.
 */
#include "support/MenuDescription.hpp"

#include <algorithm>
#include <stdexcept>

namespace orvane::test {
namespace {

std::string actionName(MenuAction action) {
    switch (action) {
    case MenuAction::none:
        return "";
    case MenuAction::toggleDisplay:
        return "toggleDisplay";
    case MenuAction::reconnectAll:
        return "reconnectAll";
    case MenuAction::displaySettings:
        return "displaySettings";
    case MenuAction::applyPreset:
        return "applyPreset";
    case MenuAction::showSettings:
        return "showSettings";
    case MenuAction::toggleLogin:
        return "toggleLogin";
    case MenuAction::showLoginLine:
        return "showLoginLine";
    case MenuAction::showLastError:
        return "showLastError";
    case MenuAction::about:
        return "about";
    case MenuAction::quit:
        return "quit";
    }
    // Reached only by a value that has no case above.
    return "?";
}

// Appends to `lines` rather than returning a list, so the recursion keeps one running order. A
// checked, disabled item "A" with icon "i", action applyPreset, object "Work" and key "1" becomes
// "[x] A <i> => applyPreset(Work) ^1 (off)".
void describeInto(const StatusMenu& menu, const std::string& indent,
                  std::vector<std::string>& lines) {
    for (const auto& item : menu) {
        if (item.separator) {
            lines.push_back(indent + "---");
            continue;
        }
        std::string line = indent;
        if (item.checked) {
            line += "[x] ";
        }
        line += item.title;
        if (!item.iconName.empty()) {
            line += " <" + item.iconName + ">";
        }
        if (item.action != MenuAction::none) {
            line += " => " + actionName(item.action);
            // The object is written only behind an action; on an item without one it leaves no
            // trace in the text.
            if (!item.representedObject.empty()) {
                line += "(" + item.representedObject + ")";
            }
        }
        if (!item.key.empty()) {
            line += " ^" + item.key;
        }
        if (!item.enabled) {
            line += " (off)";
        }
        lines.push_back(line);
        describeInto(item.submenu, indent + "  ", lines);
    }
}

// Returns the first exact match, or null. The pointer leads into `menu` itself, which must outlive
// it.
const StatusMenuItem* find(const StatusMenu& menu, const std::string& title) {
    for (const auto& item : menu) {
        if (!item.separator && item.title == title) {
            return &item;
        }
        if (const auto* inner = find(item.submenu, title)) {
            return inner;
        }
    }
    return nullptr;
}

} // namespace

std::vector<std::string> describe(const StatusMenu& menu) {
    std::vector<std::string> lines;
    describeInto(menu, "", lines);
    return lines;
}

// Lines must match whole, indentation included, so a block from a submenu needs its leading
// spaces.
bool containsBlock(const std::vector<std::string>& lines, const std::vector<std::string>& block) {
    return std::search(lines.begin(), lines.end(), block.begin(), block.end()) != lines.end();
}

const StatusMenuItem& itemTitled(const StatusMenu& menu, const std::string& title) {
    if (const auto* item = find(menu, title)) {
        return *item;
    }
    throw std::out_of_range("No menu item titled " + title);
}

} // namespace orvane::test
