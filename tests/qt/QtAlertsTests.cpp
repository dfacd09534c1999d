/*
 * Opens real message boxes through QtAlerts, answers them with keys and clicks, and checks what
 * they show and when the callbacks run. The steps are alike throughout: show, let the loop settle,
 * fetch the one open box by its object name, act on it, settle again, then look at the answer. The
 * second settling matters because an answer is expected from a later turn of the loop, not from
 * inside the click. For the keep alert the returned handle has to be held, since dropping it takes
 * the alert away.
 */
#include "Platform/QtWidgets/QtAlerts.hpp"
#include "QtTestApplication.hpp"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <optional>

namespace orvane {
namespace {

// The seconds in this text are plain words; nothing in these tests counts down.
const Alerts::KeepDisconnectedAlert keepAlert{
    "Keep DELL U2720Q disconnected?",
    "The display reconnects automatically in 20 seconds unless you keep this change. You can "
    "reconnect it from Orvane at any time.",
    "Reconnect Now", "Keep Disconnected"};

// Several passes, because handling one event can post another. It does not wait for time to pass,
// so it suits queued work but not timers.
void settle() {
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
    }
}

// Null when no box is open, when more than one is, or when the only one has another name. A test
// that gets a box therefore also knows that nothing was left over from an earlier step.
QMessageBox* onlyBox(const char* name) {
    const auto boxes = QtAlerts::openBoxes();
    if (boxes.size() != 1 || boxes[0]->objectName() != QLatin1String(name)) {
        return nullptr;
    }
    return boxes[0];
}

// One way to answer the alert: `how` names it in failure messages, `answer` carries it out on the
// open box.
struct KeepCase {
    const char* how;
    std::function<void(QMessageBox*)> answer;
    Alerts::KeepAnswer expected;
};

TEST(QtAlerts, KeepDisconnectedAnswersAsChosenWithReturnAndEscapeMeaningReconnect) {
    test::qtTestApplication();
    const std::vector<KeepCase> cases = {
        {"Return", [](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Return); },
         Alerts::KeepAnswer::reconnectNow},
        {"Enter", [](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Enter); },
         Alerts::KeepAnswer::reconnectNow},
        {"Escape", [](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Escape); },
         Alerts::KeepAnswer::reconnectNow},
        {"keep button",
         [](QMessageBox* box) {
             // Found by object name, so the case depends neither on the button's label nor on its
             // position.
             box->findChild<QPushButton*>(QStringLiteral("keepDisconnectedButton"))->click();
         },
         Alerts::KeepAnswer::keepDisconnected},
        {"reconnect button",
         [](QMessageBox* box) {
             box->findChild<QPushButton*>(QStringLiteral("reconnectNowButton"))->click();
         },
         Alerts::KeepAnswer::reconnectNow},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        // New for each case and declared before `open`, so the handle is destroyed first.
        QtAlerts alerts;
        // The optional tells "not answered" apart from both real answers, and the counter would
        // reveal an answer delivered twice.
        std::optional<Alerts::KeepAnswer> answer;
        int answers = 0;
        auto open = alerts.showKeepDisconnected(keepAlert, [&](Alerts::KeepAnswer a) {
            answer = a;
            ++answers;
        });
        settle();
        QMessageBox* box = onlyBox("keepDisconnectedAlert");
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->windowModality(), Qt::ApplicationModal);
        // Not the Settings window's title, which task switchers would number as its copy.
        EXPECT_EQ(box->windowTitle(), QStringLiteral("Keep Display Disconnected?"));
        // The message text is expected in bold markup, while the informative text below is
        // compared as it was given.
        EXPECT_EQ(box->text(), QStringLiteral("<b>Keep DELL U2720Q disconnected?</b>"));
        EXPECT_EQ(box->informativeText(), QString::fromStdString(keepAlert.informativeText));
        // The two buttons in their order, "Reconnect Now" the default.
        const auto buttons = box->findChild<QDialogButtonBox*>()->buttons();
        // Fatal when it fails, because the lines below index the first two buttons.
        ASSERT_EQ(buttons.size(), 2);
        EXPECT_EQ(box->defaultButton()->text(), QStringLiteral("Reconnect Now"));
        EXPECT_EQ(box->buttons()[0]->text(), QStringLiteral("Reconnect Now"));
        EXPECT_EQ(box->buttons()[1]->text(), QStringLiteral("Keep Disconnected"));

        c.answer(box);
        EXPECT_EQ(answers, 0); // delivered from the loop
        settle();
        EXPECT_EQ(answers, 1);
        // An optional without a value equals no answer, so this also fails if the callback never
        // ran.
        EXPECT_EQ(answer, c.expected);
        EXPECT_TRUE(QtAlerts::openBoxes().isEmpty());
    }
}

// Over the Settings window while it is shown, as its dialog, so that the desktop places it there.
TEST(QtAlerts, AnAlertIsTheSettingsWindowsDialogWhileTheWindowIsShown) {
    test::qtTestApplication();
    QtAlerts alerts;
    for (const bool windowShown : {false, true}) {
        SCOPED_TRACE(windowShown ? "window shown" : "no window");
        // A plain widget with the Settings window's object name. It exists in both rounds, and
        // only its being shown differs, so a hidden window must not become the parent.
        QWidget window;
        window.setObjectName(QStringLiteral("settingsWindow"));
        if (windowShown) {
            window.show();
        }
        auto open = alerts.showKeepDisconnected(keepAlert, [](Alerts::KeepAnswer) {});
        settle();
        QMessageBox* box = onlyBox("keepDisconnectedAlert");
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->parentWidget(), windowShown ? &window : nullptr);
        // Taken down while `window` still exists: Qt deletes a child together with its parent, so
        // a box still open would go with the window. It also leaves no box behind for the next
        // round's onlyBox().
        open.reset();
        settle();
    }
}

TEST(QtAlerts, TheCountdownUpdatesTheOpenAlertAndCloseTakesItAwayWithoutAnAnswer) {
    test::qtTestApplication();
    QtAlerts alerts;
    int answers = 0;
    auto open = alerts.showKeepDisconnected(keepAlert, [&](Alerts::KeepAnswer) { ++answers; });
    settle();
    QMessageBox* box = onlyBox("keepDisconnectedAlert");
    ASSERT_NE(box, nullptr);
    // The text is then read through the `box` fetched earlier, so the open alert itself has to
    // change; a new box in its place would not do.
    open->setInformativeText("The display reconnects automatically in 19 seconds unless you keep "
                             "this change. You can reconnect it from Orvane at any time.");
    EXPECT_TRUE(box->informativeText().contains(QStringLiteral(" 19 seconds")));

    // An answer already given but not yet delivered is dropped by close().
    box->findChild<QPushButton*>(QStringLiteral("keepDisconnectedButton"))->click();
    // There is deliberately no settle() between the click and this call, so the answer is still
    // waiting in the loop when the alert is closed.
    open->close();
    settle();
    EXPECT_EQ(answers, 0);
    EXPECT_TRUE(QtAlerts::openBoxes().isEmpty());

    // Closing by dropping the handle, while the alert is up.
    auto second = alerts.showKeepDisconnected(keepAlert, [&](Alerts::KeepAnswer) { ++answers; });
    settle();
    // Makes sure that the second alert was really up; otherwise the empty list below would prove
    // nothing.
    ASSERT_NE(onlyBox("keepDisconnectedAlert"), nullptr);
    second.reset();
    settle();
    EXPECT_TRUE(QtAlerts::openBoxes().isEmpty());
    EXPECT_EQ(answers, 0);
}

TEST(QtAlerts, TheErrorAlertWarnsWithOneOkButtonAndReportsItsDismissalOnce) {
    test::qtTestApplication();
    QtAlerts alerts;
    int dismissed = 0;
    // Text from the user's world (a monitor's name) is shown as it is, never as markup.
    {
        alerts.showError({"<i>A & B</i>", "<b>x</b>"}, [] {});
        QCoreApplication::processEvents();
        QMessageBox* markup = onlyBox("errorAlert");
        ASSERT_NE(markup, nullptr);
        // The title's own characters are escaped first and the bold tags put round the result:
        // `<i>` becomes `&lt;i&gt;` and `&` becomes `&amp;`, so the user reads the literal `<i>A &
        // B</i>`.
        EXPECT_EQ(markup->text(), QStringLiteral("<b>&lt;i&gt;A &amp; B&lt;/i&gt;</b>"));
        // The label is reached by the name that Qt gives it internally, so a Qt that renames it
        // breaks this lookup. As plain text, `<b>x</b>` shows its tags instead of turning bold.
        EXPECT_EQ(
            markup->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"))->textFormat(),
            Qt::PlainText);
        // Closed before the next alert is shown, since onlyBox() accepts a single open box.
        markup->close();
        settle();
    }
    alerts.showError({"Orvane couldn’t complete that change", "The display server said no."},
                     [&] { ++dismissed; });
    settle();
    QMessageBox* box = onlyBox("errorAlert");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->icon(), QMessageBox::Warning);
    EXPECT_EQ(box->text(), QStringLiteral("<b>Orvane couldn’t complete that change</b>"));
    EXPECT_EQ(box->informativeText(), QStringLiteral("The display server said no."));
    ASSERT_EQ(box->buttons().size(), 1);
    EXPECT_EQ(box->standardButton(box->buttons()[0]), QMessageBox::Ok);
    QTest::keyClick(box, Qt::Key_Return);
    // Still zero right after the key: like the keep alert's answer, the dismissal is reported from
    // the loop.
    EXPECT_EQ(dismissed, 0);
    settle();
    EXPECT_EQ(dismissed, 1);
    EXPECT_TRUE(QtAlerts::openBoxes().isEmpty());
}

} // namespace
} // namespace orvane
