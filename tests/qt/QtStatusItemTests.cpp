/*
 * Checks how QtStatusItem turns a StatusMenu model into a QMenu and how a chosen item comes back
 * as an action with its object string. The tests feed it sampleMenu and read the resulting actions
 * by position, so the order of that model is part of every expectation. A choice arrives through
 * the event loop, after trigger has returned, whereas opening the menu calls back at once and lets
 * the callback hand over a new model.
 */
#include "Platform/QtWidgets/QtStatusItem.hpp"
#include "QtTestApplication.hpp"

#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QPointer>

#include <string>
#include <utility>
#include <vector>

namespace orvane {
namespace {

// With only a title this gives an information line: its action stays none and its object empty.
StatusMenuItem item(std::string title, MenuAction action = MenuAction::none,
                    std::string object = {}) {
    StatusMenuItem i;
    i.title = std::move(title);
    i.action = action;
    i.representedObject = std::move(object);
    return i;
}

// Tests address these entries by index: 2 is the display row, 3 the preset, 4 Reconnect All, 5 the
// login setting and 7 Quit. Inside the row's submenu, 2 is the toggle. Inserting or moving an
// entry means changing those indexes too.
StatusMenu sampleMenu(const std::string& displayName) {
    StatusMenuItem header = item("Orvane  ·  1.1.0");
    header.enabled = false;
    StatusMenuItem row = item(displayName);
    row.checked = true;
    row.iconName = "video-display";
    StatusMenuItem toggle = item("Disconnect", MenuAction::toggleDisplay, "UUID-1");
    StatusMenuItem reason = item("Your last active display must stay connected.");
    // This must come before the submenu is filled, because the list copies toggle and a later
    // change would reach only the local variable.
    toggle.enabled = false;
    row.submenu = {item("Connected · 1920 × 1080"), StatusMenuItem::line(), toggle, reason};
    StatusMenuItem reconnect = item("Reconnect All Displays", MenuAction::reconnectAll);
    reconnect.key = "r";
    StatusMenuItem login = item("Start at Login", MenuAction::toggleLogin);
    // Checkable without being checked, the opposite of the display row, which sets checked and
    // leaves checkable alone.
    login.checkable = true;
    StatusMenuItem quit = item("Quit Orvane", MenuAction::quit);
    quit.key = "q";
    return {header,
            StatusMenuItem::line(),
            row,
            item("Tom & Jerry", MenuAction::applyPreset, "P"),
            reconnect,
            login,
            StatusMenuItem::line(),
            quit};
}

// Both callbacks capture this, so a Fixture has to stay where it was built. The counter and the
// list are declared before status, so they exist before it is constructed and outlive it.
struct Fixture {
    int opened = 0;
    std::vector<std::pair<MenuAction, std::string>> chosen;
    QtStatusItem status{[this] { ++opened; },
                        [this](MenuAction action, const std::string& object) {
                            chosen.emplace_back(action, object);
                        }};
};

// Looks through the top level only and compares the text as Qt holds it, so an ampersand must be
// passed doubled. Gives null when nothing matches.
QAction* actionNamed(QMenu* menu, const QString& text) {
    for (QAction* action : menu->actions()) {
        if (action->text() == text) {
            return action;
        }
    }
    return nullptr;
}

TEST(QtStatusItem, ShowsTheModelAsItIs) {
    test::qtTestApplication();
    Fixture f;
    f.status.setMenu(sampleMenu("DELL U2720Q"));
    const auto actions = f.status.menu()->actions();
    // Stops the test here if the count is off, since the indexing below would run past the end.
    ASSERT_EQ(actions.size(), 8);
    EXPECT_EQ(actions[0]->text(), QStringLiteral("Orvane  ·  1.1.0"));
    EXPECT_FALSE(actions[0]->isEnabled());
    EXPECT_TRUE(actions[1]->isSeparator());
    EXPECT_TRUE(actions[6]->isSeparator());
    // A setting that is off still shows its check box.
    EXPECT_TRUE(actions[5]->isCheckable());
    EXPECT_FALSE(actions[5]->isChecked());
    // An ampersand is shown, not taken as a mnemonic.
    EXPECT_EQ(actions[3]->text(), QStringLiteral("Tom && Jerry"));
    // Keys would not reach an open tray menu: none is shown.
    EXPECT_TRUE(actions[4]->shortcut().isEmpty());
    EXPECT_TRUE(actions[7]->shortcut().isEmpty());
    EXPECT_FALSE(actions[4]->isCheckable());

    QAction* row = actions[2];
    EXPECT_EQ(row->text(), QStringLiteral("DELL U2720Q"));
    EXPECT_TRUE(row->isChecked());
    // Named for the tray host, whatever this process's icon theme holds.
    EXPECT_EQ(row->icon().name(), QStringLiteral("video-display"));
    ASSERT_NE(row->menu(), nullptr);
    const auto sub = row->menu()->actions();
    ASSERT_EQ(sub.size(), 4);
    EXPECT_EQ(sub[0]->text(), QStringLiteral("Connected · 1920 × 1080"));
    // An information line inside the submenu stays enabled although it has no action; the header
    // is disabled only because the model says so.
    EXPECT_TRUE(sub[0]->isEnabled());
    EXPECT_TRUE(sub[1]->isSeparator());
    EXPECT_EQ(sub[2]->text(), QStringLiteral("Disconnect"));
    EXPECT_FALSE(sub[2]->isEnabled());
}

TEST(QtStatusItem, AChosenItemReachesTheLogicFromTheLoopWithItsObject) {
    test::qtTestApplication();
    Fixture f;
    f.status.setMenu(sampleMenu("A"));
    actionNamed(f.status.menu(), QStringLiteral("Tom && Jerry"))->trigger();
    EXPECT_TRUE(f.chosen.empty()); // not from inside Qt's signal
    QCoreApplication::processEvents();
    // Exactly one choice must have arrived before the first is read.
    ASSERT_EQ(f.chosen.size(), 1u);
    EXPECT_EQ(f.chosen[0], std::make_pair(MenuAction::applyPreset, std::string("P")));

    // Information lines do nothing.
    f.status.menu()->actions()[0]->trigger();
    QCoreApplication::processEvents();
    EXPECT_EQ(f.chosen.size(), 1u);
}

TEST(QtStatusItem, OpeningShowsTheModelHandedOverThenAndDeletesTheOldSubmenus) {
    test::qtTestApplication();
    // The opening callback needs the status item that is still being constructed with it, so it
    // goes through this pointer, which is set before the menu is first opened.
    QtStatusItem* self = nullptr;
    int opened = 0;
    std::vector<std::pair<MenuAction, std::string>> chosen;
    QtStatusItem status(
        [&] {
            ++opened;
            StatusMenu fresh = sampleMenu("New");
            // Index 2 is the display row and its submenu's index 2 the toggle, which sampleMenu
            // leaves disabled. It has to be enabled for the trigger at the end to have an effect.
            fresh[2].submenu[2].enabled = true;
            self->setMenu(fresh);
        },
        [&](MenuAction action, const std::string& object) { chosen.emplace_back(action, object); });
    self = &status;
    status.setMenu(sampleMenu("Old"));
    // A QPointer turns null when its object is deleted, which lets the test see the deletion
    // without touching freed memory.
    QPointer<QMenu> oldSubmenu = status.menu()->actions()[2]->menu();
    QPointer<QAction> oldToggle = oldSubmenu->actions()[2];

    // Emitting the signal by hand stands in for the user opening the menu. No events are processed
    // before the checks that follow, so the new model must be in place and the old submenu deleted
    // by the time the signal returns.
    emit status.menu()->aboutToShow();
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(status.menu()->actions()[2]->text(), QStringLiteral("New"));
    // The old submenu and its items are gone: they can never fire again.
    EXPECT_TRUE(oldSubmenu.isNull());
    EXPECT_TRUE(oldToggle.isNull());

    // Handing over the same menu again leaves the items as they are.
    QPointer<QAction> kept = status.menu()->actions()[2];
    // The callback builds an equal model this time, so it still runs and opened becomes 2, but the
    // existing action must survive.
    emit status.menu()->aboutToShow();
    EXPECT_EQ(opened, 2);
    EXPECT_FALSE(kept.isNull());

    // Looked up afresh, because the toggle taken from the first menu was deleted with its submenu.
    QAction* toggle = status.menu()->actions()[2]->menu()->actions()[2];
    ASSERT_TRUE(toggle->isEnabled());
    toggle->trigger();
    QCoreApplication::processEvents();
    ASSERT_EQ(chosen.size(), 1u);
    EXPECT_EQ(chosen[0], std::make_pair(MenuAction::toggleDisplay, std::string("UUID-1")));
}

} // namespace
} // namespace orvane
