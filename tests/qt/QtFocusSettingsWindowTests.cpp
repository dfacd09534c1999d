/*
 * Runs the Do Not Disturb settings window with made-up content and checks what it shows, what it
 * reports and how it is used by keyboard. Content goes in through show(), which opens the window,
 * or update(), which only refreshes it; the user's changes come back through a callback that
 * carries the whole configuration each time. Filling the controls must not call it. The fixture
 * records these callbacks, and the controls are looked up by their object names.
 */
#include "Platform/QtWidgets/QtFocusSettingsWindow.hpp"
#include "QtTestApplication.hpp"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <vector>

namespace orvane {
namespace {

const auto desk = Uuid::parse("16FD2706-8BAF-433B-82EB-8C7FADA847DA");
const auto sofa = Uuid::parse("7C9E6679-7425-40DE-944B-E07FC1F90AE7");

// Returns a new value each time, so a test can change its copy, for example to lock the choices,
// without touching the others.
FocusSettingsContent content() {
    FocusSettingsContent shown;
    // A choice without an id stands for the normal display setup. `chosen` is an index into this
    // list, so 1 is Desk.
    shown.choices = {{std::nullopt, "Normal display setup"}, {desk, "Desk"}, {sofa, "Sofa"}};
    shown.chosen = 1;
    shown.restorePrevious = true;
    shown.summary = "Desk";
    shown.source = "Do Not Disturb is followed through GNOME’s notification setting "
                   "“show-banners”.";
    return shown;
}

class FocusSettingsWindowTest : public ::testing::Test {
protected:
    FocusSettingsWindowTest() { test::qtTestApplication(); }

    // Call it only after show(): until then window() is null. The result is null when no child has
    // both this name and this type.
    template <typename T> T* child(const char* name) {
        return window.window()->findChild<T*>(QString::fromLatin1(name));
    }

    // The two records are declared before `window`, whose callbacks write to them, so they are
    // still there while the window is being destroyed.
    std::vector<FocusFilterConfiguration> changes;
    int notificationSettingsOpened = 0;
    QtFocusSettingsWindow window{
        [this](const FocusFilterConfiguration& chosen) { changes.push_back(chosen); },
        [this] { ++notificationSettingsOpened; }};
};

TEST_F(FocusSettingsWindowTest, ShowsTheChoicesSummaryAndSourceAndSendsTheUsersChanges) {
    EXPECT_FALSE(window.isOpen());
    window.update(content());
    EXPECT_EQ(window.window(), nullptr) << "an update does not open the window";

    window.show(content());
    ASSERT_TRUE(window.isOpen());
    EXPECT_EQ(window.window()->windowTitle(), QStringLiteral("Do Not Disturb Settings"));
    auto* preset = child<QComboBox>("focusPreset");
    auto* restore = child<QCheckBox>("focusRestore");
    ASSERT_NE(preset, nullptr);
    ASSERT_NE(restore, nullptr);
    // Fatal when it fails, because the items are read by index next.
    ASSERT_EQ(preset->count(), 3);
    EXPECT_EQ(preset->itemText(0), QStringLiteral("Normal display setup"));
    EXPECT_EQ(preset->currentText(), QStringLiteral("Desk"));
    EXPECT_EQ(restore->text(),
              QStringLiteral("Restore the previous display setup when Do Not Disturb ends"));
    EXPECT_TRUE(restore->isChecked());
    EXPECT_EQ(child<QLabel>("focusSummary")->text(), QStringLiteral("Desk"));
    EXPECT_EQ(child<QLabel>("focusSource")->text(), QString::fromStdString(content().source));
    // isHidden() asks about the label itself and not about whether it can be seen on the screen
    // now.
    EXPECT_TRUE(child<QLabel>("focusProblem")->isHidden());
    // Filling the window is not a change of the user's.
    test::drain();
    EXPECT_TRUE(changes.empty());

    // The user picks Sofa with the keyboard, then clears the restore option with a click.
    preset->setFocus();
    // One step down from Desk at index 1 is Sofa at index 2. The restore option is still on, so
    // the report is Sofa with true.
    QTest::keyClick(preset, Qt::Key_Down);
    ASSERT_TRUE(test::spinUntil([&] { return changes.size() == 1; }));
    EXPECT_EQ(changes.back(), (FocusFilterConfiguration{sofa, true}));
    // The click lands near the left edge, on the box itself. A check box may be stretched wider
    // than its text, and a click in the middle could then miss the part that reacts.
    QTest::mouseClick(restore, Qt::LeftButton, {}, QPoint(4, restore->height() / 2));
    ASSERT_TRUE(test::spinUntil([&] { return changes.size() == 2; }));
    EXPECT_EQ(changes.back(), (FocusFilterConfiguration{sofa, false}));

    // Where Do Not Disturb itself is switched, and no configuration change with it.
    auto* notificationSettings = child<QPushButton>("focusNotificationSettings");
    ASSERT_NE(notificationSettings, nullptr);
    EXPECT_EQ(notificationSettings->text(), QStringLiteral("Notification Settings…"));
    notificationSettings->click();
    EXPECT_EQ(notificationSettingsOpened, 1);
    // Still the two changes from above: opening the notification settings must not report a
    // configuration.
    EXPECT_EQ(changes.size(), 2u);
    // What a screen reader says for each of the window's own controls.
    for (QWidget* control : window.window()->findChildren<QWidget*>()) {
        // The prefix picks out the window's own named controls and passes over helper widgets that
        // Qt creates inside them, such as a combo box's list.
        if (control->objectName().startsWith(QStringLiteral("focus"))) {
            QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(control);
            ASSERT_NE(accessible, nullptr);
            EXPECT_FALSE(accessible->text(QAccessible::Name).isEmpty())
                << control->objectName().toStdString() << " has no accessible name";
        }
    }
}

TEST(FocusSettingsWindow, WithoutNotificationSettingsToOpenThereIsNoButtonForThem) {
    test::qtTestApplication();
    // The second callback is empty, not a function that does nothing, and that is what leaves the
    // button out.
    QtFocusSettingsWindow window([](const FocusFilterConfiguration&) {}, {});
    window.show(content());
    ASSERT_TRUE(window.isOpen());
    EXPECT_EQ(window.window()->findChild<QPushButton*>(QStringLiteral("focusNotificationSettings")),
              nullptr);
}

TEST_F(FocusSettingsWindowTest, AnUnreadableSettingsFileLocksTheChoicesAndSaysWhy) {
    // Opened with editable content first, so the locking has to reach controls that already exist.
    window.show(content());
    auto locked = content();
    locked.editable = false;
    locked.summary.clear();
    locked.problem =
        "The Do Not Disturb settings file “/x/focus-filter.json” is not in the expected "
        "format: it is empty.";
    window.update(locked);
    EXPECT_FALSE(child<QComboBox>("focusPreset")->isEnabled());
    EXPECT_FALSE(child<QCheckBox>("focusRestore")->isEnabled());
    EXPECT_FALSE(child<QLabel>("focusProblem")->isHidden());
    EXPECT_EQ(child<QLabel>("focusProblem")->text(), QString::fromStdString(locked.problem));

    // The lock has to be reversible: once the content is editable again, the same window frees its
    // controls and hides the problem line.
    window.update(content());
    EXPECT_TRUE(child<QComboBox>("focusPreset")->isEnabled());
    EXPECT_TRUE(child<QLabel>("focusProblem")->isHidden());
}

TEST_F(FocusSettingsWindowTest,
       ItOpensOnThePresetListReturnPressesTheFocusedButtonAndItsKeysClose) {
    // Looks up the focus at each press, so the key goes where a user's key would go. The assertion
    // leaves only this lambda, not the test.
    const auto press = [](QKeyCombination keys) {
        QWidget* focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr) << "nothing has the keyboard";
        QTest::keyClick(focused, keys.key(), keys.keyboardModifiers());
    };
    // Waits until the window is active, because the application has no focus widget before that.
    // The outcome is returned so that the caller can stop the test on it.
    const auto openAndWait = [&](const FocusSettingsContent& shown) {
        window.show(shown);
        return QTest::qWaitForWindowActive(window.window());
    };
    ASSERT_TRUE(openAndWait(content()));
    auto* close = child<QPushButton>("focusClose");
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->text(), QStringLiteral("Close"));
    EXPECT_EQ(QApplication::focusWidget(), child<QComboBox>("focusPreset"));

    // Tab order: the list, the option, "Notification Settings…", "Close".
    press(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), child<QCheckBox>("focusRestore"));
    press(Qt::Key_Return); // a check box keeps Return: nothing changes, nothing closes
    test::drain();
    EXPECT_TRUE(changes.empty());
    EXPECT_TRUE(window.isOpen());
    press(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), child<QPushButton>("focusNotificationSettings"));
    press(Qt::Key_Return);
    EXPECT_EQ(notificationSettingsOpened, 1);
    EXPECT_TRUE(window.isOpen());
    press(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), close);
    press(Qt::Key_Return);
    EXPECT_FALSE(window.isOpen());

    // The window was closed by the step before, so each round opens it again and expects the
    // keyboard back on the list, not on the button used last.
    for (const QKeyCombination keys :
         {QKeyCombination(Qt::Key_Escape), QKeyCombination(Qt::CTRL, Qt::Key_W)}) {
        SCOPED_TRACE(QKeySequence(keys).toString().toStdString());
        ASSERT_TRUE(openAndWait(content()));
        EXPECT_EQ(QApplication::focusWidget(), child<QComboBox>("focusPreset"));
        press(keys);
        EXPECT_FALSE(window.isOpen());
    }
    // With the choices locked, "Close" is the first control that takes the keyboard.
    auto locked = content();
    locked.editable = false;
    ASSERT_TRUE(openAndWait(locked));
    EXPECT_EQ(QApplication::focusWidget(), close);
    // Covers the whole test: no Tab, Return, Escape or Ctrl+W in it may have reported a change.
    EXPECT_TRUE(changes.empty());
}

} // namespace
} // namespace orvane
