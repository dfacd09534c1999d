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
    t.disconnect(t.left);
    t.run(0s);
    (void)t.switches();
}

TEST(ReconnectAll, WithNothingDarkItSwitchesNothingAndCleansTheRecordASecondLater) {
    ShellRig t;
    t.launch();
    // A stale entry: the display was switched on behind the application's back.
    t.disconnect(t.middle);
    t.server.display(t.middleID).active = true;
    t.run(0s);
    (void)t.switches();
    t.delegate->reconnectAll();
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
    EXPECT_TRUE(t.controller->lastConfiguration().at(t.left));
}

TEST(ReconnectAll, TheMessageOfAnAppliedPresetGoesWithTheSetupItDescribed) {
    ShellRig t;
    const auto desk = disconnecting("Desk", {t.right});
    t.launch({desk});
    t.delegate->applyPreset(desk.id.string());
    t.run(1s);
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
    t.server.switchNever(t.leftID);
    t.server.switchNever(t.rightID);
    t.run(0s);
    t.delegate->reconnectAll();
    EXPECT_EQ(t.run(2s), (std::vector<std::string>{
                             "0s busy", "1s error: Some displays could not reconnect: Left, Right",
                             "1s error dismissed", "1s idle"}));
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
    EXPECT_EQ(t.switches(), (std::vector<std::string>{"Left on -> 9", "Right on", "Left on"}));
    EXPECT_THAT(t.alerts.log, IsEmpty());
}

TEST(ReconnectAll, RefusalsThatNoPassOvercomesGiveOneAlert) {
    ShellRig t;
    rightThenLeftDark(t);
    t.server.failAlways(FakeCall::setEnabled, 9);
    t.delegate->reconnectAll();
    EXPECT_EQ(t.run(2s),
              (std::vector<std::string>{"0s error: The display server rejected the display "
                                        "change (9).\nThe display server rejected the display "
                                        "change (9).",
                                        "0s error dismissed"}));
    // Each tried once: no pass made progress.
    EXPECT_EQ(t.switches(), (std::vector<std::string>{"Left on -> 9", "Right on -> 9"}));
    EXPECT_FALSE(t.controller->isBusy());
}

TEST(ReconnectAll, IsRefusedWhileBusy) {
    ShellRig t;
    t.launch();
    t.disconnect(t.left);
    t.controller->setBusy(true);
    t.delegate->reconnectAll();
    t.run(2s);
    EXPECT_EQ(t.switches(), (std::vector<std::string>{"Left off"}));
}

// --- Quit -------------------------------------------------------------------------------------

TEST(Quit, TheMenuItemAsksTheApplicationToEnd) {
    ShellRig t;
    t.launch();
    t.delegate->quit();
    EXPECT_EQ(t.application.terminationRequests, 1);
    EXPECT_THAT(t.application.replies, IsEmpty());
}

TEST(Quit, EndsOnlyWhenNoScreenItSwitchedOffIsStillDark) {
    struct Case {
        std::string name;
        std::function<void(ShellRig&)> setup;
        std::vector<std::string> events;
        std::vector<std::string> replies;
        std::function<void(ShellRig&)> afterRequest = [](ShellRig&) {};
    };
    const Case cases[] = {
        {"nothing switched off", [](ShellRig&) {}, {}, {"1.2s terminate"}},
        {"a screen that comes back",
         [](ShellRig& t) {
             t.disconnect(t.left);
             t.server.switchAfter(t.leftID, 500ms);
         },
         {"0.5s Left lit", "1.2s Left released"},
         {"1.2s terminate"}},
        {"a screen that stays dark",
         [](ShellRig& t) {
             t.disconnect(t.left);
             t.server.switchNever(t.leftID);
         },
         {"1.2s error: Reconnect these displays before quitting: Left", "1.2s error dismissed"},
         {"1.2s keep running"}},
        {"an unreadable list at the re-check",
         [](ShellRig& t) {
             t.disconnect(t.left);
             t.server.switchAfter(t.leftID, 500ms);
         },
         {"0.5s Left lit", "1.2s error: The display server could not list displays (-4).",
          "1.2s error dismissed"},
         {"1.2s keep running"},
         [](ShellRig& t) { t.server.failOn(FakeCall::displays, -4); }},
        {"an unreadable list with nothing switched off (the server is gone)",
         [](ShellRig&) {},
         {},
         {"1.2s terminate"},
         [](ShellRig& t) { t.server.failAlways(FakeCall::displays, -3); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ShellRig t;
        t.launch();
        c.setup(t);
        t.run(0s);
        EXPECT_EQ(t.delegate->applicationShouldTerminate(), TerminateReply::later);
        c.afterRequest(t);
        EXPECT_EQ(t.run(3s), c.events);
        EXPECT_EQ(t.application.replies, c.replies);
        if (c.replies.back() == "1.2s terminate") {
            EXPECT_THAT(t.owned(), IsEmpty());
        }
    }
}

TEST(Quit, IsRefusedSilentlyWhileAChangeRuns) {
    ShellRig t;
    const auto desk = disconnecting("Desk", {t.right});
    t.launch({desk});
    t.server.switchAfter(t.rightID, 1s);
    t.delegate->applyPreset(desk.id.string());
    EXPECT_EQ(t.delegate->applicationShouldTerminate(), TerminateReply::cancel);
    t.run(3s);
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
        t.run(900ms);
        EXPECT_EQ(t.application.terminationRequests, 1);
        t.run(400ms);
        ASSERT_FALSE(t.controller->isBusy());
        EXPECT_EQ(t.application.terminationRequests, 2);
        // Asked again, the guard brings the screen back and lets the application end.
        EXPECT_EQ(t.delegate->applicationShouldTerminate(), TerminateReply::later);
        t.run(3s);
        EXPECT_THAT(t.application.replies, ElementsAre("2.5s terminate"));
        EXPECT_EQ(t.switches(), (std::vector<std::string>{"Right off", "Right on"}));
        EXPECT_THAT(t.owned(), IsEmpty());
    }
    {
        SCOPED_TRACE("the keep-disconnected question open");
        ShellRig t;
        t.launch();
        t.alerts.keepAnswers.push_back({Alerts::KeepAnswer::keepDisconnected, 2s});
        t.delegate->toggleDisplay(t.left);
        t.run(1s);
        ASSERT_TRUE(t.delegate->modalAlertOpen());
        t.delegate->terminationSignalled();
        EXPECT_EQ(t.delegate->applicationShouldTerminate(), TerminateReply::cancel);
        t.run(5s);
        ASSERT_FALSE(t.controller->isBusy());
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
    EXPECT_EQ(t.delegate->applicationShouldTerminate(), TerminateReply::later);
    t.run(500ms);
    EXPECT_EQ(t.delegate->applicationShouldTerminate(), TerminateReply::cancel);
    t.run(3s);
    EXPECT_THAT(t.application.replies, ElementsAre("1.2s terminate"));
}

TEST(Quit, ADelegateGoneBeforeTheReCheckAnswersTerminate) {
    ShellRig t;
    t.launch();
    EXPECT_EQ(t.delegate->applicationShouldTerminate(), TerminateReply::later);
    t.run(500ms);
    t.delegate.reset();
    t.run(3s);
    EXPECT_THAT(t.application.replies, ElementsAre("0.5s terminate"));
}

} // namespace
} // namespace orvane::test
