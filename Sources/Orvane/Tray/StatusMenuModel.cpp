/*
 * Builds the whole status menu as plain data from one set of inputs, without changing anything or
 * calling the desktop. makeStatusMenu() adds the sections from top to bottom, with displayRow()
 * making a submenu for each display, and a last pass greys the lines that only inform. What an
 * item does is carried by its action and represented object, so enabling, ticks and wording are
 * all settled here.
 */
#include "Orvane/Tray/StatusMenuModel.hpp"

#include "OrvaneCore/DisplaySafety.hpp"
#include "OrvaneCore/Presets.hpp"

#include <utility>

namespace orvane {
namespace {

// Leaves the action at none, which is how the last pass of makeStatusMenu() recognises a line to
// grey.
StatusMenuItem info(std::string title) {
    StatusMenuItem item;
    item.title = std::move(title);
    return item;
}

StatusMenuItem command(std::string title, MenuAction action, std::string key = {}) {
    StatusMenuItem item;
    item.title = std::move(title);
    item.action = action;
    item.key = std::move(key);
    return item;
}

// The active state is tested first, so an owned display that is lit again reads as connected.
// Ownership only tells apart the two kinds of dark display.
std::string statusLine(const Display& display, const std::set<std::string>& owned) {
    if (display.active) {
        return formatText(
            _("Connected · {width} × {height}"),
            {{"width", formatNumber(display.width)}, {"height", formatNumber(display.height)}});
    }
    if (owned.contains(display.uuid)) {
        return _("Virtually disconnected");
    }
    return _("Inactive · not disconnected by Orvane");
}

std::string identityLine(const Display& display) {
    if (display.builtIn) {
        return _("Built-in display");
    }
    return formatText(_("External display · ID {number}"), {{"number", formatNumber(display.id)}});
}

// The row itself has no action; its submenu holds the state, the identity and the toggle, followed
// by the reason when disconnecting is blocked. `states` covers all displays, since the block check
// for one is given the whole set.
StatusMenuItem displayRow(const Display& display, const std::vector<DisplayState>& states,
                          const StatusMenuInputs& inputs) {
    StatusMenuItem row = info(display.name);
    row.iconName = display.builtIn ? StatusMenuText::builtInIcon : StatusMenuText::externalIcon;
    row.checked = display.active;

    std::optional<std::string> blockReason;
    // Only a lit display can be blocked, so the reconnect item of a dark one is never held back by
    // this check.
    if (display.active) {
        blockReason = DisplaySafety::disconnectBlockReason(display.id, states);
        // The comparison is between translated texts, so it relies on the block check returning
        // this hint in the same translation. The hint is replaced where the menu offers no display
        // settings.
        if (blockReason == _(DisplaySafety::mirroringHint) && !inputs.displaySettings) {
            blockReason = _(StatusMenuText::mirroringWithoutSettings);
        }
    }

    row.submenu.push_back(info(statusLine(display, inputs.owned)));
    row.submenu.push_back(info(identityLine(display)));
    row.submenu.push_back(StatusMenuItem::line());
    StatusMenuItem toggle =
        command(_(display.active ? StatusMenuText::disconnect : StatusMenuText::reconnect),
                MenuAction::toggleDisplay);
    toggle.representedObject = display.uuid;
    // Any one of the three conditions disables the toggle; a block reason is also spelled out in
    // the line below it.
    toggle.enabled = inputs.controlsAvailable && !inputs.busy && !blockReason;
    row.submenu.push_back(std::move(toggle));
    if (blockReason) {
        row.submenu.push_back(info(*blockReason));
    }
    return row;
}

} // namespace

StatusMenu makeStatusMenu(const StatusMenuInputs& inputs) {
    StatusMenu menu;
    menu.push_back(info("Orvane  ·  " + inputs.version));
    menu.push_back(StatusMenuItem::line());

    // A missing list means the displays could not be read, which is told apart from a list that
    // was read and is empty.
    if (!inputs.displays) {
        menu.push_back(info(_(StatusMenuText::unreadable)));
    } else if (inputs.displays->empty()) {
        menu.push_back(info(_(StatusMenuText::noDisplays)));
    } else {
        // Filled completely before the first row is made, because each row's block check needs the
        // states of the displays after it too.
        std::vector<DisplayState> states;
        states.reserve(inputs.displays->size());
        for (const auto& display : *inputs.displays) {
            states.push_back({display.id, display.active, display.mirrored});
        }
        for (const auto& display : *inputs.displays) {
            menu.push_back(displayRow(display, states, inputs));
        }
    }
    if (!inputs.controlsAvailable) {
        menu.push_back(info(_(StatusMenuText::controlsUnavailable)));
    }
    menu.push_back(StatusMenuItem::line());

    StatusMenuItem reconnectAll =
        command(_(StatusMenuText::reconnectAll), MenuAction::reconnectAll, "r");
    reconnectAll.enabled = inputs.controlsAvailable && !inputs.busy;
    menu.push_back(std::move(reconnectAll));
    // Offered only where there is something to open: a choice that does nothing is worse than
    // none.
    if (inputs.displaySettings) {
        menu.push_back(command(_(StatusMenuText::displaySettings), MenuAction::displaySettings));
    }
    menu.push_back(StatusMenuItem::line());

    menu.push_back(
        info(formatText(_("Custom Presets · {count}/{limit}"),
                        {{"count", formatNumber(static_cast<long>(inputs.presets.size()))},
                         {"limit", formatNumber(static_cast<long>(PresetCollection::limit))}})));
    for (const auto& preset : inputs.presets) {
        StatusMenuItem item = command(preset.name, MenuAction::applyPreset);
        item.representedObject = preset.id.string();
        // Presets depend on the busy state alone; unlike the toggles and Reconnect All, they stay
        // enabled when the controls are unavailable.
        item.enabled = !inputs.busy;
        item.checked = inputs.activePreset == preset.id;
        menu.push_back(std::move(item));
    }
    menu.push_back(command(_(StatusMenuText::managePresets), MenuAction::showSettings));
    menu.push_back(StatusMenuItem::line());

    if (inputs.loginByConfiguration) {
        // No tick: whether the line is in the desktop's configuration is the user's to know.
        menu.push_back(command(_(StatusMenuText::launchAtLoginLine), MenuAction::showLoginLine));
    } else {
        StatusMenuItem login = command(_(StatusMenuText::launchAtLogin), MenuAction::toggleLogin);
        login.checked = inputs.login == LoginItemStatus::enabled;
        login.checkable = true;
        menu.push_back(std::move(login));
    }
    if (inputs.lastError) {
        menu.push_back(command(_(StatusMenuText::viewLastError), MenuAction::showLastError));
    }
    menu.push_back(command(_(StatusMenuText::about), MenuAction::about));
    menu.push_back(StatusMenuItem::line());

    StatusMenuItem quit = command(_(StatusMenuText::quit), MenuAction::quit, "q");
    // Quitting from the menu waits until a running change is over.
    quit.enabled = !inputs.busy;
    menu.push_back(std::move(quit));

    // Lines without an action or a submenu are information: shown greyed, in the submenus too.
    const auto greyInformation = [](StatusMenu& items, const auto& self) -> void {
        for (auto& item : items) {
            if (!item.separator && item.action == MenuAction::none && item.submenu.empty()) {
                item.enabled = false;
            }
            self(item.submenu, self);
        }
    };
    // Runs after the last item is added; a line appended later would stay enabled.
    greyInformation(menu, greyInformation);
    return menu;
}

} // namespace orvane
