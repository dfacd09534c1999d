/*
 * Plays whole disconnect and reconnect flows against a fake display server and scripted alerts. A
 * test launches a ShellRig, toggles a display through the delegate and lets time pass with run,
 * which returns the events since the previous run, stamped with the time since the start. A
 * disconnect is seen at 0.25 s, then an alert counts down 20 seconds and reconnects the display
 * unless the user keeps the change. Faults and delays are set on the server before the step they
 * should hit, so the order of those calls matters.
 */
#include "support/MenuDescription.hpp"
#include "support/ShellRig.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace orvane::test {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Answer = Alerts::KeepAnswer;

// Only 1 takes the singular: 20 and 0 both read seconds.
std::string countdown(int remaining) {
    return "The display reconnects automatically in " + std::to_string(remaining) +
           (remaining == 1 ? " second" : " seconds") +
           " unless you keep this change. You can reconnect it from Orvane at any time.";
}

// The exact state connected selects the retry wording; any other text ends in reconnect it.
std::string neverReported(const std::string& name, const std::string& state) {
    return name + " has not reported that it is " + state +
           ". Orvane has kept its recovery information so you can " +
           (state == "connected" ? "retry reconnecting it." : "reconnect it.");
}

// The status line of a display's row in the last menu.
std::string statusLine(const ShellRig& t, const std::string& name) {
    // The first submenu row holds the state, as in Connected · 1920 × 1080. It reads the menu as
    // last built, so it shows a change only after the shell has rebuilt that menu.
    return itemTitled(t.statusItem.menu, name).submenu.at(0).title;
}

TEST(ToggleFlow, ADisconnectLeftUnansweredCountsDownAndReconnects) {
    ShellRig t;
    t.launch();
    t.delegate->toggleDisplay(t.left);

    std::vector<std::string> expected = {"0s Left dark", "0s Left recorded", "0s busy",
                                         "0.25s keep: Keep Left disconnected?"};
    // The alert opens at 0.25 s, so the ticks fall on the quarter second: tick 1 gives 1.25s
    // countdown: 19, tick 20 gives 20.25s countdown: 0.
    for (int tick = 1; tick <= 20; ++tick) {
        expected.push_back(std::to_string(tick) + ".25s countdown: " + std::to_string(20 - tick));
    }
    expected.insert(expected.end(), {"20.25s keep closed", "20.25s Left lit", "20.25s idle",
                                     // The re-check one second later sees it back.
                                     "21.25s Left released"});
    // Runs past the last expected event at 21.25 s, so a stray late one would show up in the
    // comparison.
    EXPECT_EQ(t.run(25s), expected);
    EXPECT_EQ(t.switches(), (std::vector<std::string>{"Left off", "Left on"}));
    EXPECT_THAT(t.alerts.errors, IsEmpty());
    EXPECT_FALSE(t.delegate->pendingUUID());
    EXPECT_EQ(statusLine(t, "Left"), "Connected · 1920 × 1080");
}

TEST(ToggleFlow, TheAlertAsksAboutTheDisplayAndCountsDownInItsText) {
    ShellRig t;
    t.launch();
    t.delegate->toggleDisplay(t.left);
    // Just long enough for the alert to open; no tick has passed, so the text still says 20
    // seconds.
    t.run(250ms);
    const auto shown = t.alerts.openKeepAlert();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->messageText, "Keep Left disconnected?");
    EXPECT_EQ(shown->informativeText, countdown(20));
    EXPECT_EQ(shown->reconnectButton, "Reconnect Now");
    EXPECT_EQ(shown->keepButton, "Keep Disconnected");
    EXPECT_EQ(t.delegate->pendingUUID(), t.left);
    EXPECT_TRUE(t.delegate->modalAlertOpen());
    // While asked, the menu (and the window's row, which follows it) shows the display dark.
    EXPECT_EQ(statusLine(t, "Left"), "Virtually disconnected");
    EXPECT_FALSE(itemTitled(t.statusItem.menu, "Left").checked);
    // Each second reaches the next tick, 1.25 s for 19 up to 20.25 s for 0. The alert closes in
    // that last step, yet its final text can still be read.
    for (int remaining = 19; remaining >= 0; --remaining) {
        t.run(1s);
        EXPECT_EQ(t.alerts.lastKeepText(), countdown(remaining));
    }
    EXPECT_FALSE(t.alerts.openKeepAlert());
    EXPECT_FALSE(t.delegate->modalAlertOpen());
}

TEST(ToggleFlow, TheAnswerDecidesWhetherTheDisplayStaysDark) {
    struct Case {
        std::string name;
        Answer answer;
        std::vector<std::string> events;
        std::string statusLine;
    };
    // Shared by both answers. The alert opens at 0.25 s and is answered 3 s later, at 3.25 s,
    // which leaves room for the ticks at 1.25 s and 2.25 s only.
    const std::vector<std::string> start = {"0s Left dark",
                                            "0s Left recorded",
                                            "0s busy",
                                            "0.25s keep: Keep Left disconnected?",
                                            "1.25s countdown: 19",
                                            "2.25s countdown: 18"};
    auto with = [&](std::vector<std::string> rest) {
        auto all = start;
        all.insert(all.end(), rest.begin(), rest.end());
        return all;
    };
    const Case cases[] = {
        {"Keep Disconnected", Answer::keepDisconnected,
         with({"3.25s keep answered: keep", "3.25s idle"}), "Virtually disconnected"},
        // Return answers the default button, "Reconnect Now".
        {"Reconnect Now", Answer::reconnectNow,
         with({"3.25s keep answered: reconnect", "3.25s Left lit", "3.25s idle",
               "4.25s Left released"}),
         "Connected · 1920 × 1080"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ShellRig t;
        t.launch();
        t.alerts.keepAnswers = {{c.answer, 3s}};
        t.delegate->toggleDisplay(t.left);
        // A countdown still running after the answer would log a tick at 4.25 s, well inside these
        // 10 s.
        EXPECT_EQ(t.run(10s), c.events);
        EXPECT_EQ(statusLine(t, "Left"), c.statusLine);
        // What wake recovery brings back is the setup the user chose.
        EXPECT_EQ(t.controller->lastConfiguration().at(t.left), c.answer == Answer::reconnectNow);
        EXPECT_THAT(t.alerts.errors, IsEmpty());
    }
}

TEST(ToggleFlow, AReconnectThatShowsAtTheEighthCheckNeedsNoAlert) {
    ShellRig t;
    t.launch();
    t.disconnect(t.left);
    // Takes the events of the setup out of the log, so the comparison below starts with the
    // toggle.
    t.run(0s);
    // Two seconds are eight checks of 0.25 s. The display is released in the same instant it is
    // seen lit, with no later re-check.
    t.server.switchAfter(t.leftID, 2s);
    t.delegate->toggleDisplay(t.left);
    EXPECT_EQ(t.run(6s),
              (std::vector<std::string>{"0s busy", "2s Left lit", "2s Left released", "2s idle"}));
    EXPECT_THAT(t.alerts.log, IsEmpty());
    EXPECT_TRUE(t.controller->lastConfiguration().at(t.left));
}

TEST(ToggleFlow, ADisconnectThatNeverShowsBringsBackTheRecordAndAlertsAtFiveSeconds) {
    ShellRig t;
    t.launch();
    t.disconnect(t.right); // switched off earlier: in the record too
    t.run(0s);
    t.server.switchNever(t.leftID);
    t.delegate->toggleDisplay(t.left);
    // The failed disconnect of Left brings back Right as well, since both are in the record. The
    // busy flag drops only after the alert is dismissed and both entries are released.
    EXPECT_EQ(t.run(8s),
              (std::vector<std::string>{"0s Left recorded", "0s busy",
                                        "5s error: " + neverReported("Left", "disconnected"),
                                        "5s error dismissed", "5s Right lit", "5s Left released",
                                        "5s Right released", "5s idle"}));
    EXPECT_EQ(t.delegate->lastError(), neverReported("Left", "disconnected"));
}

TEST(ToggleFlow, AToggleWhileAPresetIsAppliedDoesNothing) {
    ShellRig t;
    const auto desk = disconnecting("Desk", {t.right});
    t.launch({desk});
    // Holds the preset's switch open for a second, so the toggle below arrives while the
    // controller is still busy.
    t.server.switchAfter(t.rightID, 1s);
    t.delegate->applyPreset(desk.id.string());
    EXPECT_TRUE(t.controller->isBusy());
    t.delegate->toggleDisplay(t.left);
    t.run(3s);
    // The run lasts well past the end of the preset, so this also shows that the toggle was
    // dropped and not queued for later.
    EXPECT_EQ(t.switches(), (std::vector<std::string>{"Right off"}));
    EXPECT_THAT(t.alerts.log, IsEmpty());
    EXPECT_EQ(t.controller->activePreset(), desk.id);
}

TEST(ToggleFlow, ARefusedSwitchOrAnUnreadableListAlertsAndLeavesTheFlagDown) {
    struct Case {
        std::string name;
        std::function<void(FakeDisplayServer&)> fault;
        std::string error;
    };
    const Case cases[] = {
        {"refused", [](FakeDisplayServer& s) { s.failOn(FakeCall::setEnabled, 5); },
         "The display server rejected the display change (5)."},
        {"unreadable", [](FakeDisplayServer& s) { s.failOn(FakeCall::displays, -1); },
         "The display server could not list displays (-1)."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ShellRig t;
        t.launch();
        // Set after launch, so that start-up still reads the displays from a working server.
        c.fault(t.server);
        t.delegate->toggleDisplay(t.left);
        // No busy or recorded event comes before the error: the attempt ends before the flag is
        // raised or an entry is written.
        EXPECT_EQ(t.run(1s),
                  (std::vector<std::string>{"0s error: " + c.error, "0s error dismissed"}));
        EXPECT_FALSE(t.controller->isBusy());
        EXPECT_EQ(t.delegate->lastError(), c.error);
        EXPECT_TRUE(t.server.lit(t.leftID));
        // Quit is disabled while busy, so the missing (off) shows that the menu was rebuilt as
        // idle.
        EXPECT_EQ(describe(t.statusItem.menu).back(), "Quit Orvane => quit ^q");
    }
}

TEST(ToggleFlow, UnknownDisplaysAreIgnored) {
    ShellRig t;
    t.launch();
    // Covers an empty string, text that is no uuid, and a well-formed uuid that no display has.
    // None may even raise an error alert.
    for (const std::string object : {"", "not a display", "DDDDDDDD-0000-4000-8000-000000000099"}) {
        t.delegate->toggleDisplay(object);
    }
    EXPECT_THAT(t.run(1s), IsEmpty());
    EXPECT_THAT(t.switches(), IsEmpty());
}

TEST(ToggleFlow, AWakeDuringTheCountdownClosesTheAlertAtOnceAndReconnects) {
    ShellRig t;
    t.launch();
    t.delegate->toggleDisplay(t.left);
    t.run(5s);
    t.delegate->woke();
    // The alert closes at 5 s, not at the tick due at 5.25 s, and the release follows one second
    // later, as after a countdown that ran out.
    EXPECT_EQ(t.run(15s), (std::vector<std::string>{"5s keep closed", "5s Left lit", "5s idle",
                                                    "6s Left released"}));
    EXPECT_FALSE(t.delegate->pendingUUID());
    EXPECT_FALSE(t.delegate->modalAlertOpen());
    EXPECT_THAT(t.alerts.errors, IsEmpty());
    // The wake's own passes found the recorded setup in place.
    EXPECT_EQ(t.switches(), (std::vector<std::string>{"Left off", "Left on"}));
}

TEST(ToggleFlow, AReconnectRefusedAfterTheCountdownAlertsAndIsCheckedAgainASecondLater) {
    ShellRig t;
    t.launch();
    t.alerts.dismissErrorsAfter = 2s;
    t.delegate->toggleDisplay(t.left);
    // Stops just short of the last tick at 20.25 s, so the failure set next hits the reconnect and
    // not the disconnect.
    t.run(20s);
    t.server.failOn(FakeCall::setEnabled, 7);
    // Errors stay open for 2 s here, which shows that idle waits for the dismissal at 22.25 s. The
    // re-check comes one second after that and raises the second error.
    EXPECT_EQ(t.run(6s), (std::vector<std::string>{
                             "20.25s countdown: 0", "20.25s keep closed",
                             "20.25s error: The display server rejected the display change (7).",
                             "22.25s error dismissed", "22.25s idle",
                             "23.25s error: " + neverReported("Left", "connected"),
                             "25.25s error dismissed"}));
    // The entry stays because Left is still dark; without it, the display could no longer be
    // recognised as switched off by Orvane.
    EXPECT_EQ(t.owned(), std::set<std::string>{t.left});
}

TEST(ToggleFlow, ViewLastErrorShowsTheLastErrorAgain) {
    ShellRig t;
    t.launch();
    t.delegate->showLastError();
    EXPECT_THAT(t.run(1s), IsEmpty());
    t.server.failOn(FakeCall::setEnabled, 3);
    t.delegate->toggleDisplay(t.left);
    // Lets the first alert come and go, so the one expected at 2 s can only come from
    // showLastError.
    t.run(1s);
    t.delegate->showLastError();
    EXPECT_EQ(t.run(1s), (std::vector<std::string>{
                             "2s error: The display server rejected the display change (3).",
                             "2s error dismissed"}));
    EXPECT_TRUE(containsBlock(describe(t.statusItem.menu),
                              {"Start at Login => toggleLogin", "View Last Error… => showLastError",
                               "About Orvane… => about"}));
}

} // namespace
} // namespace orvane::test
