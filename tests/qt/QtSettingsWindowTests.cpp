/*
 * Drives the Settings window through key presses, clicks and menu choices, then checks the outcome
 * at three levels: the widgets, the window's model and the presets file on disk. A shared fixture
 * holds a controller rig and the window built over its controller, and its helpers find rows, free
 * slots, editor fields and message boxes by object name. Much of the interface settles in the
 * event loop, so helpers and tests wait with spinUntil before they read widgets that appear or
 * vanish. The window refers to the rig's controller, so where a test tears both down by hand, the
 * window goes first. Changes that take time are finished by running the rig's clock.
 */
#include "Orvane/Settings/SettingsText.hpp"
#include "Platform/QtWidgets/QtPresetEditor.hpp"
#include "Platform/QtWidgets/QtPresetRow.hpp"
#include "Platform/QtWidgets/QtSettingsWindow.hpp"
#include "QtTestApplication.hpp"
#include "support/ControllerRig.hpp"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

// The Settings window and its editor as a user drives them: the real widgets over a real preset
// controller (on the fake display server), keys pressed on them, the presets file read back.

namespace orvane {
namespace {

using Rig = test::ControllerRig;
using test::spinUntil;

// Types `text` at the end of `field`, as a keyboard with any characters would.
void typeText(QLineEdit* field, const QString& text) {
    // End drops any selection and puts the cursor last, so the text is appended: a field holding
    // "Desk" given " at home" becomes "Desk at home". The text then travels in a single key event
    // with no key code of its own, which lets characters such as é or ☕ through although no Qt key
    // stands for them.
    QTest::keyClick(field, Qt::Key_End);
    QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, text, Qt::NoModifier);
}

// One fixture object is made for each test, so the counters start at zero and no window is carried
// over. The lookup helpers search the widget tree afresh on each call, because rows, slots and
// boxes come and go as the controller and model change.
class QtSettingsWindowTest : public ::testing::Test {
protected:
    // Qt widgets need an application object first, and this constructor runs ahead of every test
    // body.
    QtSettingsWindowTest() { test::qtTestApplication(); }

    // Makes the controller with the given presets, builds a window over it and shows it. Tests
    // that need other hooks, such as floating or start at login, do these steps by hand, since the
    // hooks are handed over at construction.
    QtSettingsWindow& open(const std::vector<DisplayPreset>& presets = {}) {
        rig.make(presets);
        // The hooks only count, so a test can ask for quitting or for the focus settings without
        // ending the process or opening anything.
        settings = std::make_unique<QtSettingsWindow>(
            *rig.controller,
            QtSettingsWindow::Hooks{[this] { ++quits; }, [this] { ++focusSettingsOpened; }});
        settings->show();
        return *settings;
    }
    // Dereferences both pointers unchecked, so it may be called only once a window has been made
    // and shown.
    QWidget& window() { return *settings->window(); }

    // The preset rows shown, top to bottom.
    std::vector<QtPresetRow*> rows() {
        // findChildren yields the order of the object tree, which need not be the order on screen.
        // Hence the sort by y, which compares like with like as long as the rows share a parent. A
        // frame named "presetRow" must be a QtPresetRow, because the sort uses the result of the
        // cast unchecked.
        std::vector<QtPresetRow*> shown;
        for (auto* frame : window().findChildren<QFrame*>(QStringLiteral("presetRow"))) {
            // Visibility is asked relative to the window, so a row still counts while the window
            // itself is closed, but not once the row has been hidden.
            if (frame->isVisibleTo(&window())) {
                shown.push_back(dynamic_cast<QtPresetRow*>(frame));
            }
        }
        std::sort(shown.begin(), shown.end(), [](auto* a, auto* b) { return a->y() < b->y(); });
        return shown;
    }
    std::vector<std::string> rowNames() {
        std::vector<std::string> names;
        for (auto* row : rows()) {
            names.push_back(row->content().name);
        }
        return names;
    }
    // These keep the order of the object tree and are not sorted as rows() are. Tests take element
    // 0 as the lowest free slot and compare the labels in this order.
    std::vector<QAbstractButton*> freeSlots() {
        std::vector<QAbstractButton*> shown;
        for (auto* slot : window().findChildren<QAbstractButton*>(QStringLiteral("freeSlot"))) {
            if (slot->isVisibleTo(&window())) {
                shown.push_back(slot);
            }
        }
        return shown;
    }
    std::vector<std::string> slotLabels() {
        std::vector<std::string> labels;
        for (auto* slot : freeSlots()) {
            labels.push_back(slot->text().toStdString());
        }
        return labels;
    }
    // Gives null for an unknown name; callers that use the result directly rely on the label being
    // there.
    QLabel* label(const char* name) {
        return window().findChild<QLabel*>(QString::fromLatin1(name));
    }

    // A wait that runs out records a failure but does not stop the test, and the pointer returned
    // may then be null. Where the following lines could not cope with that, the test asserts on
    // it.
    QtPresetEditor* openEditor() {
        EXPECT_TRUE(spinUntil([&] {
            return settings->editor() && settings->editor()->isVisible();
        })) << "the editor did not open";
        return settings->editor();
    }
    // The editor counts as closed when the window no longer hands one out. Pointers from an
    // earlier openEditor() are finished with at that point; tests fetch a new one for the next
    // editor.
    bool editorClosed() {
        return spinUntil([&] { return settings->editor() == nullptr; });
    }
    static QLineEdit* nameField(QtPresetEditor* editor) {
        return editor->findChild<QLineEdit*>(QStringLiteral("presetNameField"));
    }
    // The checkbox of a listed screen (a box the list dropped may wait to be deleted).
    static QCheckBox* screenBox(QtPresetEditor* editor, const std::string& uuid) {
        // The object name carries the screen's UUID, so screens with equal names stay apart. A
        // null result means the screen is not listed, and tests use it as exactly that.
        for (auto* box : editor->findChildren<QCheckBox*>(QStringLiteral("screen:") +
                                                          QString::fromStdString(uuid))) {
            if (box->isVisibleTo(editor)) {
                return box;
            }
        }
        return nullptr;
    }
    // The message box of that name shown over the window.
    QMessageBox* shownBox(const char* name) {
        // Asks for real visibility, so a box that was dismissed but still exists as a child does
        // not count as shown.
        for (auto* box : window().findChildren<QMessageBox*>(QString::fromLatin1(name))) {
            if (box->isVisible()) {
                return box;
            }
        }
        return nullptr;
    }

    // Opens the manage menu of `row` with the space bar and chooses the item `steps` down.
    void chooseFromManageMenu(QtPresetRow* row, int steps) {
        // Set by the timer's lambda through a reference, which holds because this method waits for
        // it below. An ASSERT inside the lambda leaves only the lambda; the flag then stays false
        // and the wait at the end fails as well.
        bool chosen = false;
        // The menu runs its own loop; the keys reach it from inside that loop.
        QTimer::singleShot(0, [&] {
            QWidget* menu = QApplication::activePopupWidget();
            ASSERT_NE(qobject_cast<QMenu*>(menu), nullptr) << "no menu opened";
            // Each Down moves one item on, and a separator is not a stop. The tests use 1 for
            // editing, 2 for deleting and 3 for copying the identifier, which lies beyond the
            // separator.
            for (int i = 0; i < steps; ++i) {
                QTest::keyClick(menu, Qt::Key_Down);
            }
            QTest::keyClick(menu, Qt::Key_Return);
            chosen = true;
        });
        // The timer has to be queued before this key press: the press starts the menu's loop, and
        // nothing after it would run in time to choose an item.
        row->manageButton()->setFocus();
        QTest::keyClick(row->manageButton(), Qt::Key_Space);
        EXPECT_TRUE(spinUntil([&] { return chosen; }));
    }

    // Declared before the window so that it is destroyed after it: members go in reverse order,
    // and the window was built on a reference to the rig's controller.
    Rig rig;
    std::unique_ptr<QtSettingsWindow> settings;
    int quits = 0;
    int focusSettingsOpened = 0;
};

// The window, its position, the model's fields and an open editor with unsaved text must all
// outlive a close. Pointers taken before the close are compared with those found after it, which
// tells a kept window from an equal new one.
TEST_F(QtSettingsWindowTest, ShowBuildsOneWindowThatClosingOnlyHidesWithItsPlaceAndStateKept) {
    const auto desk = test::presetNamed("Desk", {{Rig::right, "Right"}});
    open({desk});
    QWidget* first = settings->window();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->windowTitle(), QStringLiteral("Orvane"));
    // 640 wide and as tall as its content where there is room (no scroll bar); never beyond the
    // screen, resizable down to its text.
    const QSize room = first->screen()->availableGeometry().size();
    // The width gives way on a small screen: 1280 pixels of room give 640, while 600 give 600.
    EXPECT_EQ(first->width(), std::min(640, room.width()));
    EXPECT_LE(first->height(), room.height());
    auto* scroll = first->findChild<QScrollArea*>(QStringLiteral("settingsScroll"));
    ASSERT_NE(scroll, nullptr);
    // The bar's visibility is settled by a layout pass in the event loop, so a check straight
    // after show() could come too early.
    EXPECT_TRUE(spinUntil([&] { return !scroll->verticalScrollBar()->isVisible(); }));
    // A widget's maximum size leaves out the window frame, so the frame's share is added before
    // comparing. With 800 pixels of height and a 30 pixel title bar, the maximum must be 770.
    EXPECT_EQ(first->maximumSize() + (first->frameGeometry().size() - first->size()), room);
    EXPECT_LT(first->minimumWidth(), 640);
    EXPECT_LT(first->minimumHeight(), first->height());

    // An arbitrary place, so that a window put back at a default position would not pass for one
    // that kept its own.
    first->move(123, 77);
    settings->model()->edit(desk.id);
    auto* editor = openEditor();
    typeText(nameField(editor), QStringLiteral(" at home"));
    // Taken while the editor is open, so the snapshot includes which preset is being edited; the
    // comparison after reopening covers that too.
    const SettingsViewFields fields = settings->model()->fields();

    // Showing a window that is already visible must reuse it rather than build a second one.
    settings->show();
    EXPECT_EQ(settings->window(), first);
    first->close();
    EXPECT_FALSE(first->isVisible());
    // Every show reads the displays again, also when the window is there.
    const std::string tv = "DDDDDDDD-0000-4000-8000-000000000014";
    // Attached while the window is closed, so the editor left open can list it only if show()
    // reads the displays again.
    rig.server.add({.id = 14, .uuid = tv, .screenName = "TV"});
    settings->show();
    EXPECT_EQ(settings->window(), first);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->pos(), QPoint(123, 77));
    EXPECT_EQ(settings->model()->fields(), fields);
    // Asserted rather than expected, because the lines below go on using the old pointer.
    ASSERT_EQ(settings->editor(), editor);
    EXPECT_EQ(nameField(editor)->text(), QStringLiteral("Desk at home"));
    ASSERT_NE(screenBox(editor, tv), nullptr);
    EXPECT_EQ(screenBox(editor, tv)->text(), QStringLiteral("TV"));
}

// On a tiling desktop (sway) the window is a dialog of one size, which the desktop floats
// instead of giving it a tile.
TEST_F(QtSettingsWindowTest, FloatingItIsADialogOfOneSizeWithinTheScreen) {
    rig.make({});
    QtSettingsWindow::Hooks hooks{[this] { ++quits; }, [this] { ++focusSettingsOpened; }};
    hooks.floating = true;
    settings = std::make_unique<QtSettingsWindow>(*rig.controller, hooks);
    settings->show();
    QWidget& shown = window();
    EXPECT_TRUE(shown.isVisible());
    EXPECT_EQ(shown.windowType(), Qt::Dialog);
    // Equal minimum and maximum sizes are what make the window one of fixed size.
    EXPECT_EQ(shown.minimumSize(), shown.maximumSize());
    // 640 wide and as tall as its content, within the screen: no scroll bar.
    const QSize room = shown.screen()->availableGeometry().size();
    EXPECT_EQ(shown.width(), std::min(640, room.width()));
    EXPECT_LE(shown.height(), room.height());
    auto* scroll = shown.findChild<QScrollArea*>(QStringLiteral("settingsScroll"));
    ASSERT_NE(scroll, nullptr);
    EXPECT_TRUE(spinUntil([&] { return !scroll->verticalScrollBar()->isVisible(); }));
    // Shown again, it keeps that size.
    shown.close();
    // Showing may lay the window out again, and that must not loosen the fixed size.
    settings->show();
    EXPECT_EQ(shown.minimumSize(), shown.maximumSize());
}

// "Start at Login" is in the window too: every way of toggling the box switches, the box shows
// what came of it (a refused change leaves it as it was), and it follows a change made from the
// tray menu when the window is shown again. Where sway's configuration starts programs, the
// window gives the line to add there and no switch.
TEST_F(QtSettingsWindowTest, StartAtLoginIsASwitchOrTheLineForTheCompositorsConfiguration) {
    rig.make({});
    bool on = false;
    bool refuse = false;
    int toggles = 0;
    QtSettingsWindow::Hooks hooks{[this] { ++quits; }, [this] { ++focusSettingsOpened; }};
    // The toggle returns nothing, so the window can learn whether a change was made only by asking
    // isOn again. That makes it possible to test a refusal, where the call happens and the state
    // stays.
    hooks.startAtLogin = QtStartAtLogin::Port{.isOn = [&] { return on; },
                                              .toggle =
                                                  [&] {
                                                      // Counted before the refusal is looked at, so the
                                                      // number of calls can be told apart from the number
                                                      // of changes.
                                                      ++toggles;
                                                      if (!refuse) {
                                                          on = !on;
                                                      }
                                                  },
                                              .configurationLine = std::nullopt};
    settings = std::make_unique<QtSettingsWindow>(*rig.controller, hooks);
    settings->show();
    auto* box = window().findChild<QCheckBox*>(QStringLiteral("startAtLoginSwitch"));
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isVisibleTo(&window()));
    EXPECT_EQ(box->text(), QStringLiteral("Start at Login"));
    EXPECT_FALSE(box->isChecked());

    // On its indicator: a check box takes clicks on its indicator and text only.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
    // The count and the state are followed together: the mouse gives 1 and on, the space bar 2 and
    // off, toggle() 3 and on, and the refused click 4 and still on.
    EXPECT_EQ(toggles, 1);
    EXPECT_TRUE(on);
    EXPECT_TRUE(box->isChecked());
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Space);
    EXPECT_EQ(toggles, 2);
    EXPECT_FALSE(on);
    EXPECT_FALSE(box->isChecked());
    // As an accessibility action toggles it.
    box->toggle();
    // QAbstractButton::toggle() emits toggled but not clicked, so a window listening for clicks
    // alone would miss this way of switching.
    EXPECT_EQ(toggles, 3);
    EXPECT_TRUE(box->isChecked());

    refuse = true;
    // The click itself unticks the box before the port refuses, so the window has to tick it
    // again. The count of 4, not 5, shows that this correction is not taken for another request.
    box->click();
    EXPECT_EQ(toggles, 4);
    EXPECT_TRUE(box->isChecked()) << "a refused change shows as made";

    // Changed behind the window's back, with no signal to it; the box may lag until show() reads
    // the state again.
    on = false; // from the tray menu
    window().close();
    settings->show();
    EXPECT_FALSE(box->isChecked());

    // sway: the line to add, selectable, and no switch.
    hooks.startAtLogin->configurationLine = "exec /usr/bin/Orvane --at-login";
    // Replaces the window, so the box found in the old one must not be used from here on.
    settings = std::make_unique<QtSettingsWindow>(*rig.controller, hooks);
    settings->show();
    // The switch must not exist at all in this form, hidden or otherwise, which is why the search
    // takes no account of visibility.
    EXPECT_EQ(window().findChild<QCheckBox*>(QStringLiteral("startAtLoginSwitch")), nullptr);
    auto* line = window().findChild<QLabel*>(QStringLiteral("startAtLoginLine"));
    ASSERT_NE(line, nullptr);
    EXPECT_TRUE(line->isVisibleTo(&window()));
    EXPECT_EQ(line->text(), QStringLiteral("exec /usr/bin/Orvane --at-login"));
    EXPECT_TRUE(line->textInteractionFlags().testFlag(Qt::TextSelectableByMouse));
}

// The tray menu's "Start at Login…" (sway) opens the window at that row, below the presets: in
// view however short the window, its "Copy" focused, so that space puts the line on the
// clipboard. Where the row is a switch, the switch takes the keyboard.
TEST_F(QtSettingsWindowTest, AskedForStartAtLoginItOpensWithThatRowInViewAndItsControlFocused) {
    const std::string execLine = "exec /usr/bin/Orvane --at-login";
    // The first round has a line to copy, the second has none and therefore shows the switch. Both
    // go through the same scrolling checks and part at the focus check.
    for (const std::optional<std::string>& configurationLine :
         {std::optional(execLine), std::optional<std::string>()}) {
        SCOPED_TRACE(configurationLine.value_or("the switch"));
        // The window is dropped before the controller it refers to, and both before the rig makes
        // the next controller.
        settings.reset();
        rig.controller.reset();
        // Three presets fill the list above the row, which pushes it out of view in a window of
        // minimum height.
        rig.make({test::presetNamed("Desk"), test::presetNamed("Sofa"), test::presetNamed("Talk")});
        QtSettingsWindow::Hooks hooks{[this] { ++quits; }, [this] { ++focusSettingsOpened; }};
        hooks.startAtLogin = QtStartAtLogin::Port{
            .isOn = [] { return false; }, .toggle = [] {}, .configurationLine = configurationLine};
        settings = std::make_unique<QtSettingsWindow>(*rig.controller, hooks);
        settings->show();
        // Shrunk and closed beforehand, so that showStartAtLogin() has to open a window in which
        // the row does not simply happen to be in view.
        window().resize(window().minimumWidth(), window().minimumHeight());
        window().close();

        settings->showStartAtLogin();
        // Qt reports a focus widget only for the active window, so the focus checks below depend
        // on this.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window()));
        auto* scroll = window().findChild<QScrollArea*>(QStringLiteral("settingsScroll"));
        auto* row = window().findChild<QWidget*>(QStringLiteral("startAtLoginRow"));
        ASSERT_NE(scroll, nullptr);
        ASSERT_NE(row, nullptr);
        // A guard for the test itself: if all the content fitted, the row would be in view without
        // any scrolling and the check below would prove nothing.
        ASSERT_GT(scroll->verticalScrollBar()->maximum(), 0) << "the window needs no scrolling";
        // The row's rectangle in the viewport's coordinates. The whole row has to fit: in a
        // viewport 300 high, a row 40 high may start anywhere from 0 to 260.
        const QRect shown(row->mapTo(scroll->viewport(), QPoint(0, 0)), row->size());
        EXPECT_TRUE(scroll->viewport()->rect().contains(shown))
            << shown.y() << "+" << shown.height() << " in " << scroll->viewport()->height();

        if (!configurationLine) {
            EXPECT_EQ(QApplication::focusWidget(),
                      window().findChild<QCheckBox*>(QStringLiteral("startAtLoginSwitch")));
            continue;
        }
        auto* copy = window().findChild<QPushButton*>(QStringLiteral("copyStartAtLoginLine"));
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->text(), QStringLiteral("Copy"));
        ASSERT_EQ(QApplication::focusWidget(), copy);
        // Known other text, so that a line left by an earlier run cannot pass for a fresh copy.
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        QTest::keyClick(copy, Qt::Key_Space);
        EXPECT_TRUE(spinUntil([&] {
            return QGuiApplication::clipboard()->text() == QString::fromStdString(execLine);
        })) << QGuiApplication::clipboard()->text().toStdString();
    }
}

TEST_F(QtSettingsWindowTest, ItsKeysShowItAndAskToQuitAndItsNoteAndFocusButtonWork) {
    open();
    settings->setNote(QStringLiteral("To see Orvane’s icon, add the System Tray widget."));
    auto* note = label("trayNote");
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->text(), QStringLiteral("To see Orvane’s icon, add the System Tray widget."));
    EXPECT_FALSE(note->isHidden());
    // An empty note hides the label, so no blank line is left in the window.
    settings->setNote({});
    EXPECT_TRUE(note->isHidden());

    auto* quit = window().findChild<QAction*>(QStringLiteral("quitAction"));
    ASSERT_NE(quit, nullptr);
    EXPECT_EQ(quit->shortcut(), QKeySequence(QStringLiteral("Ctrl+Q")));
    // Triggered directly: this tests the action's connection to the hook, while its key is
    // compared separately above.
    quit->trigger();
    EXPECT_EQ(quits, 1);
    // The action has no name to look up here, so every action on the window is checked for the
    // key.
    bool hasSettingsKey = false;
    for (auto* action : window().actions()) {
        hasSettingsKey |= action->shortcut() == QKeySequence(QStringLiteral("Ctrl+,"));
    }
    EXPECT_TRUE(hasSettingsKey);

    auto* focus = window().findChild<QPushButton*>(QStringLiteral("openFocusSettings"));
    ASSERT_NE(focus, nullptr);
    EXPECT_EQ(focus->text(), QStringLiteral("Do Not Disturb Settings…"));
    QTest::keyClick(focus, Qt::Key_Space);
    EXPECT_EQ(focusSettingsOpened, 1);
}

TEST_F(QtSettingsWindowTest, RowsSlotsProgressAndStatusFollowTheController) {
    // Free slots are numbered on from the presets there are: with two of three places taken, the
    // one slot left is "Create Preset 3". With all three taken there is none.
    struct Case {
        const char* name;
        std::vector<DisplayPreset> presets;
        std::vector<std::string> rows;
        std::string count;
        std::vector<std::string> expectedSlots;
    };
    const std::vector<Case> cases = {
        {"none", {}, {}, "0 of 3", {"Create Preset 1", "Create Preset 2", "Create Preset 3"}},
        {"two",
         {test::presetNamed("Café ☕", {{Rig::right, "Right"}}), test::presetNamed("Desk")},
         {"Café ☕", "Desk"},
         "2 of 3",
         {"Create Preset 3"}},
        {"three",
         {test::presetNamed("A"), test::presetNamed("B"), test::presetNamed("C")},
         {"A", "B", "C"},
         "3 of 3",
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Window, controller, then file: the next case must neither use the old controller nor
        // find the presets stored by the case before.
        settings.reset();
        rig.controller.reset();
        std::filesystem::remove(Rig::presetsFile());
        open(c.presets);
        EXPECT_EQ(rowNames(), c.rows);
        EXPECT_EQ(label("presetCount")->text().toStdString(), c.count);
        EXPECT_EQ(slotLabels(), c.expectedSlots);
        EXPECT_TRUE(label("statusLine")->isHidden());
    }

    // Busy: no Apply, no free slot, the progress row; the manage menu stays.
    open({test::presetNamed("Desk", {{Rig::right, "Right"}}), test::presetNamed("Sofa")});
    ASSERT_EQ(rows().size(), 2u);
    EXPECT_EQ(rows()[0]->content().summary, "Disconnect Right");
    // The delay keeps the change running, so the busy state lasts through the checks below until
    // the rig's clock is run.
    rig.server.switchAfter(Rig::rightID, std::chrono::seconds(1));
    QTest::keyClick(rows()[0]->applyButton(), Qt::Key_Space);
    // Looked at without a wait, so the row has to appear within the key press that starts the
    // change.
    auto* progress = window().findChild<QWidget*>(QStringLiteral("progressRow"));
    EXPECT_FALSE(progress->isHidden());
    for (auto* row : rows()) {
        EXPECT_FALSE(row->applyButton()->isEnabled());
        EXPECT_TRUE(row->manageButton()->isEnabled());
    }
    EXPECT_FALSE(freeSlots()[0]->isEnabled());

    // Runs the clock until the delayed change is done; after it, the progress row must go and the
    // buttons must come back.
    rig.clock.runUntil([&] { return !rig.controller->isBusy(); });
    EXPECT_TRUE(progress->isHidden());
    EXPECT_TRUE(rows()[0]->applyButton()->isEnabled());
    EXPECT_TRUE(freeSlots()[0]->isEnabled());
    auto* mark0 = rows()[0]->findChild<QLabel*>(QStringLiteral("activeMark"));
    auto* mark1 = rows()[1]->findChild<QLabel*>(QStringLiteral("activeMark"));
    EXPECT_FALSE(mark0->isHidden());
    // The mark has an accessible name, so a screen reader can tell the active preset without
    // seeing it.
    EXPECT_EQ(mark0->accessibleName(), QStringLiteral("Active preset"));
    EXPECT_TRUE(mark1->isHidden());
    EXPECT_EQ(label("statusLine")->text(), QStringLiteral("Applied Desk."));
    EXPECT_TRUE(label("statusLine")->textInteractionFlags() & Qt::TextSelectableByMouse);
    // Clearing the controller's message must hide the line, not leave it empty.
    rig.controller->setMessage(std::nullopt);
    EXPECT_TRUE(label("statusLine")->isHidden());
}

TEST_F(QtSettingsWindowTest, ALongSummaryIsCutAfterTwoLinesWithTheWholeTextInItsToolTip) {
    // Twelve displays, numbered 10 to 21, make a summary far too long for two lines. Two-digit
    // numbers keep the last UUID group at twelve characters and make the map's order the numeric
    // one, so display 10 comes first in the text.
    std::map<std::string, std::string> many;
    for (int i = 0; i < 12; ++i) {
        many["AAAAAAAA-0000-4000-8000-0000000001" + std::to_string(10 + i)] =
            "Conference room display " + std::to_string(10 + i);
    }
    open({test::presetNamed("Short", {{Rig::left, "Left"}}),
          test::presetNamed("Everything in the conference rooms", many)});
    // The text is cut to the label's width, so the row needs a width before the summary can be
    // judged. A wait that runs out is caught by the assertion after it for the row count.
    spinUntil([&] { return rows().size() == 2 && rows()[1]->width() > 0; });
    ASSERT_EQ(rows().size(), 2u);
    const auto summary = [&](int row) {
        return rows()[row]->findChild<QLabel*>(QStringLiteral("presetSummary"));
    };
    EXPECT_EQ(summary(0)->text(), QStringLiteral("Disconnect Left"));
    EXPECT_TRUE(summary(0)->toolTip().isEmpty());
    // The cut summary contains its own line break, so splitting the label's text gives the lines
    // as drawn.
    const QStringList lines = summary(1)->text().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 2) << summary(1)->text().toStdString();
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Disconnect Conference room display 10")));
    // U+2026 is the ellipsis character, which shows that text was left out here.
    EXPECT_TRUE(lines[1].endsWith(QChar(0x2026))) << lines[1].toStdString();
    EXPECT_EQ(summary(1)->toolTip().toStdString(), rows()[1]->content().summary);
    // Measured in the label's own font: a line wider than the label would be clipped or wrapped
    // into a third line.
    for (const auto& line : lines) {
        EXPECT_LE(summary(1)->fontMetrics().horizontalAdvance(line), summary(1)->width());
    }
    // The row makes room for both lines once its layout has run.
    EXPECT_TRUE(spinUntil([&] {
        return summary(1)->height() == 2 * summary(1)->fontMetrics().lineSpacing();
    })) << summary(1)->height();
    EXPECT_GT(rows()[1]->height(), rows()[0]->height());
}

TEST_F(QtSettingsWindowTest, TheEditorsReturnSavesAndEscapeCancels) {
    open();
    ASSERT_EQ(freeSlots().size(), 3u);
    QTest::keyClick(freeSlots()[0], Qt::Key_Space);
    auto* editor = openEditor();
    EXPECT_EQ(editor->width(), 440);
    EXPECT_EQ(editor->windowModality(), Qt::WindowModal);
    EXPECT_TRUE(nameField(editor)->text().isEmpty());
    EXPECT_EQ(nameField(editor)->placeholderText(), QStringLiteral("Preset name"));

    typeText(nameField(editor), QStringLiteral("Café ☕"));
    auto* right = screenBox(editor, Rig::right);
    ASSERT_NE(right, nullptr);
    EXPECT_FALSE(right->isChecked());
    right->setFocus();
    QTest::keyClick(right, Qt::Key_Space);
    EXPECT_TRUE(right->isChecked());
    // Return is pressed on the checkbox, not in the name field, so saving must work wherever the
    // focus is among the editor's fields.
    QTest::keyClick(right, Qt::Key_Return);
    EXPECT_TRUE(editorClosed());

    // Read back from the file, so this proves that the preset was stored and not merely shown in
    // the list.
    const auto stored = Rig::presetsOnDisk().presets;
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].name, "Café ☕");
    EXPECT_EQ(stored[0].disconnectedDisplays,
              (std::map<std::string, std::string>{{Rig::right, "Right"}}));
    EXPECT_EQ(rowNames(), std::vector<std::string>{"Café ☕"});
    EXPECT_EQ(slotLabels(), (std::vector<std::string>{"Create Preset 2", "Create Preset 3"}));

    // Edit from the manage menu, change everything, and Escape: nothing changes.
    chooseFromManageMenu(rows()[0], 1); // "Edit Preset…"
    editor = openEditor();
    EXPECT_EQ(nameField(editor)->text(), QStringLiteral("Café ☕"));
    EXPECT_TRUE(screenBox(editor, Rig::right)->isChecked());
    typeText(nameField(editor), QStringLiteral(" 2"));
    // Ticks a second screen, so the name and the screens both differ from the stored preset when
    // Escape discards them.
    screenBox(editor, Rig::left)->click();
    QTest::keyClick(nameField(editor), Qt::Key_Escape);
    EXPECT_TRUE(editorClosed());
    // Compares the whole preset, identifier included, with what was stored before the edit.
    EXPECT_EQ(Rig::presetsOnDisk().presets, stored);
    EXPECT_EQ(rowNames(), std::vector<std::string>{"Café ☕"});
    EXPECT_FALSE(settings->model()->fields().editing.has_value());
}

TEST_F(QtSettingsWindowTest, AnAmpersandInAScreensNameIsShownNotMadeAnAccelerator) {
    // Renamed before the window opens, because showing it is when the displays are read.
    rig.server.display(Rig::rightID).screenName = "Tom & Jerry";
    open();
    QTest::keyClick(freeSlots()[0], Qt::Key_Space);
    auto* editor = openEditor();
    auto* box = screenBox(editor, Rig::right);
    ASSERT_NE(box, nullptr);
    // In a Qt button's text "&&" draws one ampersand. The accessible name is not parsed that way
    // and has to keep the single one.
    EXPECT_EQ(box->text(), QStringLiteral("Tom && Jerry"));
    EXPECT_EQ(box->accessibleName(), QStringLiteral("Tom & Jerry"));
    // Alt+J, which the unescaped name would have bound, ticks nothing.
    nameField(editor)->setFocus();
    QTest::keyClick(editor, Qt::Key_J, Qt::AltModifier);
    EXPECT_FALSE(box->isChecked());
    QTest::keyClick(editor, Qt::Key_Escape);
    EXPECT_TRUE(editorClosed());
}

TEST_F(QtSettingsWindowTest, AFocusedButtonOfTheEditorAnswersReturnAndSpace) {
    // Return could also mean "save" for the whole sheet, so the cases check that a focused button
    // wins: Return on Cancel must close without saving, and on Refresh it must leave the sheet
    // open.
    struct Case {
        const char* button;
        Qt::Key key;
        bool closed;
        bool saved;
    };
    const std::vector<Case> cases = {
        {"cancelEditor", Qt::Key_Return, true, false},
        {"cancelEditor", Qt::Key_Space, true, false},
        {"refreshScreens", Qt::Key_Return, false, false},
        {"refreshScreens", Qt::Key_Enter, false, false},
        {"savePreset", Qt::Key_Return, true, true},
        {"savePreset", Qt::Key_Space, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.button) + " " + QKeySequence(c.key).toString().toStdString());
        open();
        QTest::keyClick(freeSlots()[0], Qt::Key_Space);
        auto* editor = openEditor();
        typeText(nameField(editor), QStringLiteral("Desk"));
        screenBox(editor, Rig::right)->click();
        auto* button = editor->findChild<QPushButton*>(QString::fromLatin1(c.button));
        ASSERT_NE(button, nullptr);
        button->setFocus();
        QTest::keyClick(button, c.key);
        if (c.closed) {
            EXPECT_TRUE(editorClosed());
        } else {
            // Gives a close that was merely queued the chance to happen; without it the check
            // below could pass too early.
            test::drain();
            ASSERT_NE(settings->editor(), nullptr) << "the editor closed";
            EXPECT_EQ(nameField(editor)->text(), QStringLiteral("Desk"));
            QTest::keyClick(button, Qt::Key_Escape);
            EXPECT_TRUE(editorClosed());
        }
        EXPECT_EQ(Rig::presetsOnDisk().presets.size(), c.saved ? 1u : 0u);
        // The window goes before its file does, and without the file the next case starts with
        // three free slots again.
        settings.reset();
        std::filesystem::remove(Rig::presetsFile());
    }
}

TEST_F(QtSettingsWindowTest, ASaveFailureShowsTheMessageInRedAndKeepsTheSheetWithItsEdits) {
    const auto desk = test::presetNamed("Desk");
    open({desk});
    QTest::keyClick(freeSlots()[0], Qt::Key_Space);
    auto* editor = openEditor();
    auto* error = editor->findChild<QLabel*>(QStringLiteral("editorError"));
    ASSERT_NE(error, nullptr);
    EXPECT_TRUE(error->isHidden());
    // The height without an error line, as the measure for the growth checked further down.
    const int closedHeight = editor->height();

    // The same name as the stored preset, which is what makes the save fail.
    typeText(nameField(editor), QStringLiteral("Desk"));
    screenBox(editor, Rig::left)->click();
    QTest::keyClick(nameField(editor), Qt::Key_Return);
    // The result is not used, because the assertion that follows makes the same check and stops
    // the test.
    spinUntil([&] { return !error->isHidden(); });
    ASSERT_FALSE(error->isHidden());
    ASSERT_TRUE(editor->model().error().has_value());
    EXPECT_EQ(error->text().toStdString(), *editor->model().error());
    EXPECT_EQ(error->text(),
              QStringLiteral("A preset already has that name. Choose another name."));
    const QColor red = error->palette().color(QPalette::WindowText);
    // Hue is an angle with pure red at 0. A grey has hue -1 and would pass this check, so the
    // saturation check below is needed to rule it out.
    EXPECT_LE(red.hslHue(), 6) << red.name().toStdString();
    EXPECT_GT(red.hslSaturation(), 150) << red.name().toStdString();
    EXPECT_GT(editor->height(), closedHeight) << "the sheet did not grow to show the line";
    EXPECT_EQ(settings->editor(), editor);
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(nameField(editor)->text(), QStringLiteral("Desk"));
    EXPECT_TRUE(screenBox(editor, Rig::left)->isChecked());
    EXPECT_EQ(Rig::presetsOnDisk().presets, std::vector<DisplayPreset>{desk});

    // Corrected, it saves.
    typeText(nameField(editor), QStringLiteral(" 2"));
    // The text typed above goes after what the field still holds, so "Desk" has become "Desk 2"
    // and no longer clashes.
    QTest::keyClick(nameField(editor), Qt::Key_Return);
    EXPECT_TRUE(editorClosed());
    EXPECT_EQ(rowNames(), (std::vector<std::string>{"Desk", "Desk 2"}));
}

TEST_F(QtSettingsWindowTest, TheEditorMarksMissingScreensAndUntickingOneDropsIt) {
    // No display of the rig has this UUID, so the preset names a screen that is not attached.
    const std::string projector = "DDDDDDDD-0000-4000-8000-000000000099";
    open({test::presetNamed("Talk", {{projector, "Projector"}, {Rig::left, "Left"}})});
    chooseFromManageMenu(rows()[0], 1);
    auto* editor = openEditor();
    auto* missing = screenBox(editor, projector);
    ASSERT_NE(missing, nullptr);
    EXPECT_TRUE(missing->isChecked());
    EXPECT_EQ(missing->accessibleDescription(), QStringLiteral("Not attached"));
    // The mark is a label beside the box, in the same parent. Exactly one is expected here and
    // none beside the attached screen, so a mark shown for every screen would fail.
    const auto marks =
        missing->parentWidget()->findChildren<QLabel*>(QStringLiteral("notAttached"));
    ASSERT_EQ(marks.size(), 1);
    EXPECT_EQ(marks[0]->text(), QStringLiteral("Not attached"));
    EXPECT_EQ(screenBox(editor, Rig::left)
                  ->parentWidget()
                  ->findChild<QLabel*>(QStringLiteral("notAttached")),
              nullptr);

    // The preset alone keeps a missing screen in the list, so unticking it removes the entry
    // altogether. The removal goes through the event loop, hence the wait.
    missing->click();
    EXPECT_TRUE(spinUntil([&] { return screenBox(editor, projector) == nullptr; }));
    QTest::keyClick(nameField(editor), Qt::Key_Return);
    EXPECT_TRUE(editorClosed());
    EXPECT_EQ(Rig::presetsOnDisk().presets[0].disconnectedDisplays,
              (std::map<std::string, std::string>{{Rig::left, "Left"}}));
}

TEST_F(QtSettingsWindowTest, TheEditorsAutomaticOptionIsOffAndTicksTheAttachedScreensWhenOn) {
    open({test::presetNamed("Dock", {{Rig::right, "Right"}})});
    chooseFromManageMenu(rows()[0], 1);
    auto* editor = openEditor();
    auto* option = editor->findChild<QCheckBox*>(QStringLiteral("applyAutomatically"));
    ASSERT_NE(option, nullptr);
    EXPECT_EQ(option->accessibleName(),
              QStringLiteral("Apply automatically when these displays are attached"));
    EXPECT_FALSE(option->isChecked());
    // The counterpart of screenBox() for the second list: the same UUIDs under another name
    // prefix, because a screen can have a box in both lists at once.
    const auto attachBox = [&](const std::string& uuid) -> QCheckBox* {
        for (auto* box : editor->findChildren<QCheckBox*>(QStringLiteral("attached:") +
                                                          QString::fromStdString(uuid))) {
            if (box->isVisibleTo(editor)) {
                return box;
            }
        }
        return nullptr;
    };
    EXPECT_EQ(attachBox(Rig::left), nullptr) << "its screens show only while it is on";

    option->click();
    ASSERT_TRUE(spinUntil([&] { return attachBox(Rig::left) != nullptr; }));
    // Turning the option on starts from the screens attached now, all ticked. Unticking the middle
    // one below must leave left and right in the stored set.
    for (const auto& uuid : {Rig::left, Rig::middle, Rig::right}) {
        EXPECT_TRUE(attachBox(uuid)->isChecked()) << uuid;
    }
    attachBox(Rig::middle)->click();
    QTest::keyClick(nameField(editor), Qt::Key_Return);
    EXPECT_TRUE(editorClosed());
    EXPECT_EQ(Rig::presetsOnDisk().presets[0].applyWhenAttached,
              (std::set<std::string>{Rig::left, Rig::right}));
}

TEST_F(QtSettingsWindowTest, DeletingAsksFirstAndARefusalShowsTheErrorAlertUntilOK) {
    open({test::presetNamed("Desk"), test::presetNamed("Sofa")});
    // Waits for the question and then looks it up again, so the result is null when the box did
    // not come and the caller must assert on it.
    const auto question = [&] {
        spinUntil([&] { return shownBox("deleteQuestion") != nullptr; });
        return shownBox("deleteQuestion");
    };

    chooseFromManageMenu(rows()[1], 2); // "Delete Preset…"
    QMessageBox* box = question();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->informativeText(),
              QStringLiteral(
                  "This removes Sofa. If Do Not Disturb uses it, it will need another preset."));
    QTest::keyClick(box, Qt::Key_Escape);
    // Waits on the model, since the rows are unchanged by a cancelled deletion and could not show
    // when it is over.
    EXPECT_TRUE(spinUntil([&] { return !settings->model()->fields().deleting; }));
    EXPECT_EQ(rowNames(), (std::vector<std::string>{"Desk", "Sofa"}));

    chooseFromManageMenu(rows()[1], 2);
    box = question();
    ASSERT_NE(box, nullptr);
    box->findChild<QAbstractButton*>(QStringLiteral("confirmDelete"))->click();
    EXPECT_TRUE(spinUntil([&] { return rowNames() == std::vector<std::string>{"Desk"}; }));
    EXPECT_EQ(slotLabels(), (std::vector<std::string>{"Create Preset 2", "Create Preset 3"}));

    // While a change runs the controller refuses: the question gives way to the error alert.
    rig.controller->setBusy(true);
    chooseFromManageMenu(rows()[0], 2);
    box = question();
    ASSERT_NE(box, nullptr);
    box->findChild<QAbstractButton*>(QStringLiteral("confirmDelete"))->click();
    ASSERT_TRUE(spinUntil([&] { return shownBox("settingsError") != nullptr; }));
    QMessageBox* error = shownBox("settingsError");
    EXPECT_EQ(shownBox("deleteQuestion"), nullptr);
    EXPECT_EQ(error->text(), QStringLiteral("<b>Couldn’t complete that change</b>"));
    ASSERT_TRUE(settings->model()->fields().error.has_value());
    // Compared with the model's own error, so the alert must pass on the reason it was given and
    // not a fixed text.
    EXPECT_EQ(error->informativeText().toStdString(), *settings->model()->fields().error);
    EXPECT_EQ(rowNames(), std::vector<std::string>{"Desk"});
    error->findChild<QAbstractButton*>(QStringLiteral("okButton"))->click();
    EXPECT_TRUE(spinUntil([&] { return !settings->model()->fields().error; }));
    // Lets queued events run, so that an alert opened a second time for the same error would be
    // found below.
    test::drain();
    EXPECT_EQ(shownBox("settingsError"), nullptr);
}

TEST_F(QtSettingsWindowTest, CopyPresetIDPutsThatPresetsIdentifierOnTheClipboard) {
    const auto desk = test::presetNamed("Desk");
    const auto sofa = test::presetNamed("Sofa");
    // Two presets, with the second one copied, so that an item tied to the first row's identifier
    // would be noticed.
    open({desk, sofa});
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    // Found through the button's menu without opening it, to check the wording before the item is
    // chosen by keyboard.
    auto* copy =
        rows()[1]->manageButton()->menu()->findChild<QAction*>(QStringLiteral("copyPresetID"));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->text(), QStringLiteral("Copy Preset UUID"));

    chooseFromManageMenu(rows()[1], 3); // past the separator
    EXPECT_TRUE(spinUntil([&] {
        return QGuiApplication::clipboard()->text() == QString::fromStdString(sofa.id.string());
    })) << QGuiApplication::clipboard()->text().toStdString();
    // The text is the one ApplyPreset takes: upper-case UUID text that names the preset.
    EXPECT_EQ(Uuid::parse(QGuiApplication::clipboard()->text().toStdString()), sofa.id);
    // The neighbouring items edit and delete, so the rows, the deleting field and the editor are
    // checked to show that the choice did nothing but copy.
    EXPECT_EQ(rowNames(), (std::vector<std::string>{"Desk", "Sofa"}));
    EXPECT_FALSE(settings->model()->fields().deleting);
    EXPECT_EQ(settings->editor(), nullptr);
}

TEST_F(QtSettingsWindowTest,
       ItOpensOnItsFirstControlReturnPressesTheFocusedOneAndEscapeOrCtrlWClose) {
    // Keys go where a keyboard sends them: to the focused widget of the active window.
    const auto press = [](QKeyCombination keys) {
        // The assertion leaves this lambda only, not the test: with nothing focused, the key is
        // not sent and the later checks fail too.
        QWidget* focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr) << "nothing has the keyboard";
        QTest::keyClick(focused, keys.key(), keys.keyboardModifiers());
    };
    open();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window()));
    ASSERT_EQ(freeSlots().size(), 3u);
    EXPECT_EQ(QApplication::focusWidget(), freeSlots()[0]);
    // Return on "Create Preset 1" opens the editor; the editor's Escape closes only the editor.
    press(Qt::Key_Return);
    auto* editor = openEditor();
    ASSERT_NE(editor, nullptr);
    QTest::keyClick(nameField(editor), Qt::Key_Escape);
    EXPECT_TRUE(editorClosed());
    EXPECT_TRUE(window().isVisible());

    struct Case {
        const char* name;
        QKeyCombination keys;
    };
    // The two ways of closing share one sequence: first focus, Return applies, the key closes, and
    // showing again restores the first focus.
    for (const Case& c : {Case{"Escape", QKeyCombination(Qt::Key_Escape)},
                          Case{"Ctrl+W", QKeyCombination(Qt::CTRL, Qt::Key_W)}}) {
        SCOPED_TRACE(c.name);
        // Window first, then the controller it refers to, as each case needs a fresh pair with no
        // preset applied.
        settings.reset();
        rig.controller.reset();
        open({test::presetNamed("Desk", {{Rig::right, "Right"}}), test::presetNamed("Sofa")});
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window()));
        ASSERT_EQ(rows().size(), 2u);
        EXPECT_EQ(QApplication::focusWidget(), rows()[0]->applyButton());

        // Return on "Apply" applies that preset.
        press(Qt::Key_Return);
        // Applying takes time on the rig's clock, and the active preset is settled once the
        // controller is no longer busy.
        rig.clock.runUntil([&] { return !rig.controller->isBusy(); });
        EXPECT_EQ(rig.controller->activePreset(), rows()[0]->content().id);

        press(c.keys);
        EXPECT_FALSE(window().isVisible());
        // Opened again, the first control has the keyboard again.
        rows()[1]->manageButton()->setFocus();
        // Focus was moved to the second row before this, so finding it on the first row's Apply
        // shows that opening resets it rather than remembering it.
        settings->show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window()));
        EXPECT_EQ(QApplication::focusWidget(), rows()[0]->applyButton());
    }

    // Return on the manage button opens its menu, whose Escape leaves the window open.
    press(Qt::Key_Tab);
    // Goes on with the window from the last case of the loop, where the first Apply button had the
    // focus; one Tab leads to its manage button.
    ASSERT_EQ(QApplication::focusWidget(), rows()[0]->manageButton());
    bool menuOpened = false;
    QTimer::singleShot(0, [&] {
        QWidget* menu = QApplication::activePopupWidget();
        menuOpened = qobject_cast<QMenu*>(menu) != nullptr;
        // Whatever popup opened is closed, even if it is not the expected menu, because its loop
        // would otherwise keep the key press below from returning.
        if (menu != nullptr) {
            QTest::keyClick(menu, Qt::Key_Escape);
        }
    });
    press(Qt::Key_Return);
    EXPECT_TRUE(spinUntil([&] { return menuOpened; }));
    EXPECT_TRUE(window().isVisible());
}

} // namespace
} // namespace orvane
