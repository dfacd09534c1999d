/*
 * Checks the two ways in which displays that were switched off come back: Reconnect All, and the
 * guard that decides a request to quit. Both switch dark displays on and look again after a delay,
 * 1s for the first and 1.2s for the second, before they release them from the record. The guard
 * answers now, cancel or later, and a later answer arrives among the application's replies. Tests
 * set how the fake server behaves, call the delegate and advance the clock with run, which returns
 * the events with times counted from the rig's start. The switches and the record left at the end
 * complete the picture.
 */
#include "Orvane/Presets/PresetIntents.hpp"
#include "OrvaneCore/UserDefaults.hpp"
#include "support/MenuDescription.hpp"
#include "support/ShellRig.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace orvane::test {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Right, then Left switched off from the menu, and the switches so far taken from the log.
void rightThenLeftDark(ShellRig& t) {
    t.launch();
    t.disconnect(t.right);
    // Left goes dark last although it is first in the list, so a reconnect in list order can be
    // told from one in the order of switching off.
    t.disconnect(t.left);
    // The events returned here are dropped, so that the test's next run reports what the test
    // itself causes.
    t.run(0s);
    (void)t.switches();
}

TEST(ReconnectAll, WithNothingDarkItSwitchesNothingAndCleansTheRecordASecondLater) {
    ShellRig t;
    t.launch();
    // A stale entry: the display was switched on behind the application's back.
    t.disconnect(t.middle);
    // Changes the server directly, so the controller's record still holds Middle.
    t.server.display(t.middleID).active = true;
    t.run(0s);
    (void)t.switches();
    t.delegate->reconnectAll();
    // Nothing needs switching, but the stale entry still goes through the re-check: busy from 0s,
    // Middle released at 1s, then idle.
    EXPECT_EQ(t.run(2s), (std::vector<std::string>{"0s busy", "1s Middle released", "1s idle"}));
    EXPECT_THAT(t.switches(), IsEmpty());
    EXPECT_THAT(t.alerts.log, IsEmpty());
}

TEST(ReconnectAll, SwitchesOnTheDarkDisplaysInListOrder) {
    ShellRig t;
    rightThenLeftDark(t);
    t.delegate->reconnectAll();
    EXPECT_EQ(t.run(2s),
              (std::vector<std::string>{"0s Left lit", "0s Right lit", "0s busy",
                                        "1s Left released", "1s Right released", "1s idle"}));
    EXPECT_EQ(t.switches(), (std::vector<std::string>{"Left on", "Right on"}));
    // The recorded setup follows the reconnect; it had Left as off before.
    EXPECT_TRUE(t.controller->lastConfiguration().at(t.left));
}

TEST(ReconnectAll, TheMessageOfAnAppliedPresetGoesWithTheSetupItDescribed) {
    ShellRig t;
    const auto desk = disconnecting("Desk", {t.right});
    t.launch({desk});
    t.delegate->applyPreset(desk.id.string());
    t.run(1s);
    // Establishes that there is a message, so that its absence below means it was cleared.
    ASSERT_EQ(t.controller->message(), "Applied Desk.");
    t.delegate->reconnectAll();
    t.run(2s);
    EXPECT_TRUE(t.server.lit(t.rightID));
    EXPECT_EQ(t.controller->message(), std::nullopt);
    EXPECT_EQ(t.controller->activePreset(), std::nullopt);
}

TEST(ReconnectAll, TwoDisplaysThatStayDarkGiveOneAlertNamingBoth) {
    ShellRig t;
    t.launch();
    t.disconnect(t.right);
    t.disconnect(t.left);
    // Set after the disconnects, which still had to take effect. From here the server accepts a
    // switch of this display but nothing changes.
    t.server.switchNever(t.leftID);
    t.server.switchNever(t.rightID);
    t.run(0s);
    t.delegate->reconnectAll();
    // The switches are accepted, so nothing fails at 0s. The re-check at 1s finds both displays
    // dark and names them in one alert, in list order.
    EXPECT_EQ(t.run(2s), (std::vector<std::string>{
                             "0s busy", "1s error: Some displays could not reconnect: Left, Right",
                             "1s error dismissed", "1s idle"}));
    // Displays that stayed dark remain in the record, so a later reconnect or quit still knows
    // about them.
    EXPECT_EQ(t.owned(), (std::set<std::string>{t.left, t.right}));
}

TEST(ReconnectAll, ARefusedDisplayIsTriedAgainOnceTheOthersAreBack) {
    ShellRig t;
    rightThenLeftDark(t);
    // Left fits only once Right is back, as a layout the server refuses with one monitor dark.
    t.server.failOn(FakeCall::setEnabled, 9);
    t.delegate->reconnectAll();
    EXPECT_EQ(t.run(2s),
              (std::vector<std::string>{"0s Left lit", "0s Right lit", "0s busy",
                                        "1s Left released", "1s Right released", "1s idle"}));
    // The one armed failure hits Left. The pass goes on to Right, and as that succeeded, a second
    // pass tries Left again and gets through. The first refusal is then forgotten, so no alert
    // follows.
    EXPECT_EQ(t.switches(), (std::vector<std::string>{"Left on -> 9", "Right on", "Left on"}));
    EXPECT_THAT(t.alerts.log, IsEmpty());
}

TEST(ReconnectAll, RefusalsThatNoPassOvercomesGiveOneAlert) {
    ShellRig t;
    rightThenLeftDark(t);
    t.server.failAlways(FakeCall::setEnabled, 9);
    t.delegate->reconnectAll();
    // With no switch accepted there is nothing to re-check: the alert comes at 0s instead of 1s,
    // and no busy spell is logged. Each refused display adds one line.
    EXPECT_EQ(t.run(2s),
              (std::vector<std::string>{"0s error: The display server rejected the display "
                                        "change (9).\nThe display server rejected the display "
                                        "change (9).",
                                        "0s error dismissed"}));
    // Each tried once: no pass made progress.
    EXPECT_EQ(t.switches(), (std::vector<std::string>{"Left on -> 9", "Right on -> 9"}));
    EXPECT_FALSE(t.controller->isBusy());
}

// The failed change is over once its alert shows: with the alert still open, a preset (a
// keyboard shortcut's, say) can be applied and Quit ends the application.
TEST(ReconnectAll, AFailureGivesTheControlsBackWhileItsAlertIsOpen) {
    ShellRig t;
    const auto desk = disconnecting("Desk", {t.right});
    t.launch({desk});
    // Keeps the error alert open for the rest of the test.
    t.alerts.dismissErrorsAfter = std::nullopt;
    // Switched off at the server and not through the controller, so Left is dark but not in the
    // record. Reconnect All tries it all the same, while the quit at the end finds no display of
    // its own to bring back and answers now.
    t.server.display(t.leftID).active = false;
    t.server.failAlways(FakeCall::setEnabled, 9);
    t.delegate->reconnectAll();
    t.run(2s);
    ASSERT_EQ(t.alerts.openErrors(), 1u);
    EXPECT_FALSE(t.controller->isBusy());
    const TaskHandle preset = start(t.controller->apply(desk.id, false));
    t.run(0s);
    ASSERT_TRUE(preset.isDone());
    // Rethrowing a null exception pointer is undefined, so the failure has to exist before it is
    // unpacked.
    ASSERT_TRUE(preset.failure());
    try {
        std::rethrow_exception(preset.failure());
    } catch (const Error& error) {
        // The server's own refusal proves that the preset reached the server and was not turned
        // away because a change was running.
        EXPECT_EQ(error.message(), "The display server rejected the display change (9).");
    }
    EXPECT_EQ(t.delegate->applicationShouldTerminate(), TerminateReply::now);
}

TEST(ReconnectAll, IsRefusedWhileBusy) {
    ShellRig t;
    t.launch();
    t.disconnect(t.left);
    t.controller->setBusy(true);
    t.delegate->reconnectAll();
    t.run(2s);
    // The log was not emptied after the setup, so it holds the setup's switch and nothing from the
    // reconnect.
    EXPECT_EQ(t.switches(), (std::vector<std::string>{"Left off"}));
}

// --- Quit -------------------------------------------------------------------------------------

TEST(Quit, TheMenuItemAsksTheApplicationToEnd) {
    ShellRig t;
    t.launch();
    t.delegate->quit();
    // The item only passes the request on. The guard runs when applicationShouldTerminate is
    // called, which the test does not do here, so there is no reply either.
    EXPECT_EQ(t.application.terminationRequests, 1);
    EXPECT_THAT(t.application.replies, IsEmpty());
}

TEST(Quit, EndsOnlyWhenNoScreenItSwitchedOffIsStillDark) {
    // The reply is what the request returns at once, and the replies are what follows it. Rows
    // that answer now expect none, and rows that answer later expect exactly one, at 1.2s.
    struct Case {
        std::string name;
        std::function<void(ShellRig&)> setup;
        TerminateReply reply;
        std::vector<std::string> events;
        std::vector<std::string> replies;
        // What the record holds at the end. A display that did not verifiably come back stays in
        // it, for a later attempt or the next start.
        std::set<std::string> recordAfter = {};
        // Runs between the request and the re-check, so a row can let the switch succeed and make
        // just the re-check fail.
        std::function<void(ShellRig&)> afterRequest = [](ShellRig&) {};
    };
    const Case cases[] = {
        // With nothing to reconnect there is nothing to wait for.
        {"nothing switched off", [](ShellRig&) {}, TerminateReply::now, {}, {}},
        {"a recorded screen that is lit again",
         [](ShellRig& t) {
             t.disconnect(t.left);
             // The record is stale: the request itself releases Left, and with nothing left to
             // wait for the answer is immediate.
             t.server.display(t.leftID).active = true;
         },
         TerminateReply::now,
         {"0s Left released"},
         {}},
        {"a screen that comes back",
         [](ShellRig& t) {
             t.disconnect(t.left);
             // Left lights 0.5s after the switch, but the guard looks at 1.2s, and only then
             // releases it and answers.
             t.server.switchAfter(t.leftID, 500ms);
         },
         TerminateReply::later,
         {"0.5s Left lit", "1.2s Left released"},
         {"1.2s terminate"}},
        {"a screen that stays dark",
         [](ShellRig& t) {
             t.disconnect(t.left);
             t.server.switchNever(t.leftID);
         },
         TerminateReply::later,
         {"1.2s error: Reconnect these displays before quitting: Left", "1.2s error dismissed"},
         {"1.2s keep running"},
         {ControllerRig::left}},
        {"an unreadable list at the re-check",
         [](ShellRig& t) {
             t.disconnect(t.left);
             // Left does light at 0.5s, but the guard cannot confirm it. An unconfirmed display
             // counts as not back: it stays in the record and the application keeps running.
             t.server.switchAfter(t.leftID, 500ms);
         },
         TerminateReply::later,
         {"0.5s Left lit", "1.2s error: The display server could not list displays (-4).",
          "1.2s error dismissed"},
         {"1.2s keep running"},
         {ControllerRig::left},
         [](ShellRig& t) { t.server.failOn(FakeCall::displays, -4); }},
        {"an unreadable list with nothing switched off (the server is gone)",
         [](ShellRig& t) { t.server.failAlways(FakeCall::displays, -3); },
         TerminateReply::now,
         {},
         {}},
        // A compositor that ended before the session's SIGTERM: nothing can come back through
        // it, so the application ends and the next start brings the screen back.
        {"a screen dark and the server gone",
         [](ShellRig& t) {
             t.disconnect(t.left);
             // Armed after the disconnect, which needs a working server. Listing the displays and
             // beginning a change both fail from now on, so the answer at 1.2s is terminate
             // without an alert, unlike the row whose re-check alone fails.
             t.server.failAlways(FakeCall::displays, -3);
             t.server.failAlways(FakeCall::begin, -3);
         },
         TerminateReply::later,
         {},
         {"1.2s terminate"},
         {ControllerRig::left}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ShellRig t;
        t.launch();
        c.setup(t);
        // Takes the events of the setup out of the way, so that c.events covers the request and
        // what follows.
        t.run(0s);
        EXPECT_EQ(t.delegate->applicationShouldTerminate(), c.reply);
        c.afterRequest(t);
        EXPECT_EQ(t.run(3s), c.events);
        EXPECT_EQ(t.application.replies, c.replies);
        EXPECT_EQ(t.owned(), c.recordAfter);
    }
}

// From the request to its answer no display change starts, whoever asks for it: the menu, a
// preset over the bus, a Focus or a wake.
TEST(Quit, AQuitThatHasBegunRefusesNewDisplayChangesWithASentence) {
    const std::string quitting = "Orvane is quitting and makes no more display changes.";
    ShellRig t;
    const auto desk = disconnecting("Desk", {t.right});
    t.launch({desk});
    // The intents called below take no controller; they find it through this shared pointer.
    PresetController::setShared(t.controller.get());
    t.disconnect(t.left);
    t.run(0s);
    (void)t.switches();
    ASSERT_EQ(t.delegate->applicationShouldTerminate(), TerminateReply::later);
    // Stops at 0.3s, inside the 1.2s in which the guard is still deciding. The attempts below add
    // only runs of 0s, so they all fall in that window.
    t.run(300ms);
    std::vector<std::string> refusals;
    // Runs one change to its end and notes the outcome. A change that went through is noted as
    // "done", so it shows up as a mismatch in the list and cannot slip by.
    const auto refused = [&](Task<void> change) {
        const TaskHandle handle = start(std::move(change));
        t.run(0s);
        ASSERT_TRUE(handle.isDone());
        try {
            if (const auto failure = handle.failure()) {
                std::rethrow_exception(failure);
            }
            refusals.push_back("done");
        } catch (const Error& error) {
            refusals.push_back(error.message());
        }
    };
    refused(applyPresetIntent(desk.id.string()));
    refused(switchDisplayIntent(false, t.middle));
    refused(reconnectAllIntent());
    refused(t.controller->apply(desk.id, false));
    refused(t.controller->focusChanged(desk.id, true));
    // These calls return no task, so their refusals show as alerts: one for the preset and one for
    // the toggle. The wake adds neither an alert nor a switch.
    t.delegate->applyPreset(desk.id.string());
    t.delegate->toggleDisplay(t.middle);
    t.delegate->woke();
    t.run(3s);
    // The rig owns the controller, so the shared pointer is taken back before the rig goes.
    PresetController::setShared(nullptr);
    EXPECT_EQ(refusals, std::vector<std::string>(5, quitting));
    EXPECT_EQ(t.alerts.errors, std::vector<std::string>(2, quitting));
    EXPECT_EQ(t.switches(), std::vector<std::string>{"Left on"}) << "the guard's switch alone";
    // The refused changes neither delay nor cancel the answer to the quit.
    EXPECT_THAT(t.application.replies, ElementsAre("1.2s terminate"));
    EXPECT_TRUE(t.server.lit(t.rightID));
    EXPECT_TRUE(t.server.lit(t.middleID));
}

// A refused quit gives the controls back at once, and the next request, while the refusal's
// alert is still open, is judged afresh.
TEST(Quit, ARefusalLosesNoLaterRequest) {
    ShellRig t;
    const auto desk = disconnecting("Desk", {t.right});
    t.launch({desk});
    t.alerts.dismissErrorsAfter = std::nullopt;
    t.disconnect(t.left);
    t.server.switchNever(t.leftID);
    t.run(0s);
    ASSERT_EQ(t.delegate->applicationShouldTerminate(), TerminateReply::later);
    t.run(2s);
    ASSERT_THAT(t.application.replies, ElementsAre("1.2s keep running"));
    ASSERT_EQ(t.alerts.openErrors(), 1u);
    EXPECT_FALSE(t.controller->quitting());
    // The screen can come back now; the second request brings it back and ends.
    t.server.switchAfter(t.leftID, 0ms);
    EXPECT_EQ(t.delegate->applicationShouldTerminate(), TerminateReply::later);
    t.run(2s);
    // The second request was made at 2s and has its own 1.2s wait, hence 3.2s. The first alert,
    // still open, did not hold it up.
    EXPECT_THAT(t.application.replies, ElementsAre("1.2s keep running", "3.2s terminate"));
    EXPECT_THAT(t.owned(), IsEmpty());
}

// SIGTERM and at once a preset, as a logout or an update does while a script applies one:
// the preset is refused, and the application ends with every screen lit.
TEST(Quit, ASignalThenAPresetEndsWithTheScreensLit) {
    ShellRig t;
    const auto desk = disconnecting("Desk", {t.right});
    t.launch({desk});
    PresetController::setShared(t.controller.get());
    t.delegate->terminationSignalled();
    ASSERT_EQ(t.application.terminationRequests, 1);
    EXPECT_EQ(t.delegate->applicationShouldTerminate(), TerminateReply::now);
    // The answer now has been given but the delegate still exists. The preset is refused in this
    // interval too, or it could switch Right off just before the end.
    const TaskHandle preset = start(applyPresetIntent(desk.id.string()));
    t.run(3s);
    PresetController::setShared(nullptr);
    ASSERT_TRUE(preset.isDone());
    ASSERT_TRUE(preset.failure()) << "the preset was applied";
    EXPECT_THROW(std::rethrow_exception(preset.failure()), DisplayError);
    EXPECT_TRUE(t.server.lit(t.rightID));
    EXPECT_THAT(t.owned(), IsEmpty());
}

// A termination signal during the start waits for the launch sequence, which brings back what
// a previous run left dark; then the guard lets the application end.
TEST(Quit, ASignalDuringTheStartIsPutToTheGuardAfterTheLaunchRestore) {
    ShellRig t;
    defaults::setDisconnectedDisplayUUIDs(t.defaults, {t.left});
    t.server.display(t.leftID).active = false;
    // Stops short of finishing the launch, so the signal can arrive in between.
    t.prepare();
    t.delegate->terminationSignalled();
    // The request is held back: passed on now, it could end the application with Left still dark.
    EXPECT_EQ(t.application.terminationRequests, 0);
    t.delegate->applicationDidFinishLaunching({});
    EXPECT_TRUE(t.server.lit(t.leftID));
    EXPECT_EQ(t.application.terminationRequests, 1);
    EXPECT_EQ(t.delegate->applicationShouldTerminate(), TerminateReply::now);
    EXPECT_THAT(t.owned(), IsEmpty());
}

TEST(Quit, IsRefusedSilentlyWhileAChangeRuns) {
    ShellRig t;
    const auto desk = disconnecting("Desk", {t.right});
    t.launch({desk});
    // Right takes 1s to go off, so the preset is still being applied when the quit is requested.
    t.server.switchAfter(t.rightID, 1s);
    t.delegate->applyPreset(desk.id.string());
    EXPECT_EQ(t.delegate->applicationShouldTerminate(), TerminateReply::cancel);
    t.run(3s);
    // Cancel is a final answer; a reply follows only after later.
    EXPECT_THAT(t.application.replies, IsEmpty());
    EXPECT_THAT(t.alerts.log, IsEmpty());
    EXPECT_EQ(t.switches(), (std::vector<std::string>{"Right off"}));
    // The menu's request is not asked again once the change has finished.
    EXPECT_EQ(t.application.terminationRequests, 0);
}

// A signal's request (the application puts it to applicationShouldTerminate) refused while a
// change runs on its own is asked again as the change ends; one refused while the
// keep-disconnected question is open stays refused.
TEST(Quit, ASignalRefusedDuringAChangeIsAskedAgainOnlyWhenNoQuestionWasOpen) {
    {
        SCOPED_TRACE("a preset being applied");
        ShellRig t;
        const auto desk = disconnecting("Desk", {t.right});
        t.launch({desk});
        t.server.switchAfter(t.rightID, 1s);
        t.delegate->applyPreset(desk.id.string());
        t.delegate->terminationSignalled();
        EXPECT_EQ(t.application.terminationRequests, 1);
        EXPECT_EQ(t.delegate->applicationShouldTerminate(), TerminateReply::cancel);
        // At 0.9s Right has not yet gone off and the change still runs, so the request has not
        // been repeated.
        t.run(900ms);
        EXPECT_EQ(t.application.terminationRequests, 1);
        // At 1.3s the change, whose switch took 1s, is over, and the held request has been made a
        // second time.
        t.run(400ms);
        ASSERT_FALSE(t.controller->isBusy());
        EXPECT_EQ(t.application.terminationRequests, 2);
        // Asked again, the guard brings the screen back and lets the application end.
        EXPECT_EQ(t.delegate->applicationShouldTerminate(), TerminateReply::later);
        t.run(3s);
        // The repeated request is put to the guard at 1.3s, and its wait of 1.2s ends at 2.5s.
        EXPECT_THAT(t.application.replies, ElementsAre("2.5s terminate"));
        EXPECT_EQ(t.switches(), (std::vector<std::string>{"Right off", "Right on"}));
        EXPECT_THAT(t.owned(), IsEmpty());
    }
    {
        SCOPED_TRACE("the keep-disconnected question open");
        ShellRig t;
        t.launch();
        // The question will be answered after 2s with keeping the display off.
        t.alerts.keepAnswers.push_back({Alerts::KeepAnswer::keepDisconnected, 2s});
        t.delegate->toggleDisplay(t.left);
        // At 1s the question is open and its answer a second away, so the signal falls into the
        // middle of it.
        t.run(1s);
        ASSERT_TRUE(t.delegate->modalAlertOpen());
        t.delegate->terminationSignalled();
        EXPECT_EQ(t.delegate->applicationShouldTerminate(), TerminateReply::cancel);
        t.run(5s);
        ASSERT_FALSE(t.controller->isBusy());
        // The question was answered at 2s and the change ended, yet the count stays at the
        // signal's own request.
        EXPECT_EQ(t.application.terminationRequests, 1);
        EXPECT_THAT(t.application.replies, IsEmpty());
        EXPECT_EQ(t.switches(), (std::vector<std::string>{"Left off"}));
    }
}

TEST(Quit, AScreenThatCannotBeSwitchedBackOnKeepsTheApplicationRunning) {
    ShellRig t;
    t.launch();
    t.disconnect(t.left);
    t.disconnect(t.right);
    t.run(0s);
    t.server.failAlways(FakeCall::setEnabled, 8);
    // The server refuses the switches within the call, so the guard can cancel at once. A switch
    // that is accepted but has no effect is noticed only at the re-check.
    EXPECT_EQ(t.delegate->applicationShouldTerminate(), TerminateReply::cancel);
    t.run(3s);
    EXPECT_THAT(t.alerts.errors,
                ElementsAre("The display server rejected the display change (8).\n"
                            "The display server rejected the display change (8)."));
    EXPECT_THAT(t.application.replies, IsEmpty());
}

TEST(Quit, ASecondRequestWhileTheFirstIsDecidedIsRefusedAndTheFirstStillAnswers) {
    ShellRig t;
    t.launch();
    t.disconnect(t.left);
    t.run(0s);
    EXPECT_EQ(t.delegate->applicationShouldTerminate(), TerminateReply::later);
    t.run(500ms);
    // At 0.5s the first request is still undecided. The second gets cancel and starts no wait of
    // its own, so one reply arrives, at the first request's 1.2s.
    EXPECT_EQ(t.delegate->applicationShouldTerminate(), TerminateReply::cancel);
    t.run(3s);
    EXPECT_THAT(t.application.replies, ElementsAre("1.2s terminate"));
}

TEST(Quit, ADelegateGoneBeforeTheReCheckAnswersTerminate) {
    ShellRig t;
    t.launch();
    t.disconnect(t.left);
    t.run(0s);
    EXPECT_EQ(t.delegate->applicationShouldTerminate(), TerminateReply::later);
    t.run(500ms);
    // The delegate still owes the answer it promised with later. It gives terminate as it goes, at
    // 0.5s instead of 1.2s; without that the application would be left waiting for a reply.
    t.delegate.reset();
    t.run(3s);
    EXPECT_THAT(t.application.replies, ElementsAre("0.5s terminate"));
}

} // namespace
} // namespace orvane::test
