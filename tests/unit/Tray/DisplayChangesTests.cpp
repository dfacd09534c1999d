/*
 * Checks how the tray application follows displays that come, go, light up or darken outside its
 * own control. Notifications go to the delegate, which waits for a quiet interval before it renews
 * the menu and the lists, but acts at once when no screen is lit. Further tests cover the record
 * of displays held dark, changes that arrive during a switch, and when opening the menu needs a
 * new listing. The last ones take away the watch that delivers notifications and leave the 3 s
 * poll to fill in. Time is simulated: t.run() moves it forward and returns the events with their
 * times.
 */
#include "Orvane/Settings/PresetEditorModel.hpp"
#include "OrvaneCore/UserDefaults.hpp"
#include "support/FakeDisplayChanges.hpp"
#include "support/MenuDescription.hpp"
#include "support/ShellRig.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace orvane::test {
namespace {

using namespace std::chrono_literals;
using ::testing::Contains;
using ::testing::IsEmpty;
using ::testing::Not;
using Answer = Alerts::KeepAnswer;

constexpr DisplayNumber projectorID = 14;
const std::string projector = "DDDDDDDD-0000-4000-8000-000000000014";

// Changes the server only. A test notifies the delegate itself, or leaves that out to stage a
// change that nobody reported.
void plugProjector(ShellRig& t) {
    t.server.add({.id = projectorID, .uuid = projector, .screenName = "Projector"});
}

// The display stays known to the server, so a test can plug it back in by setting the flag again.
void unplug(ShellRig& t, DisplayNumber id) {
    t.server.display(id).attached = false;
}

// itemTitled throws when no item has the title, so the exception is the answer "not listed".
bool menuLists(const ShellRig& t, const std::string& title) {
    try {
        (void)itemTitled(t.statusItem.menu, title);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Takes the names from the controller's list, which can lag behind the server until a change has
// settled.
std::vector<std::string> listedNames(const ShellRig& t) {
    std::vector<std::string> names;
    for (const auto& display : t.controller->displays()) {
        names.push_back(display.name);
    }
    return names;
}

TEST(DisplayChanges, ABurstSettlesIntoOneChangeAfterTheQuietInterval) {
    ShellRig t;
    t.launch();
    const int menusBefore = t.statusItem.menus;
    // A dock: the server reports three batches 0.3 s apart, the projector arriving in the second.
    t.delegate->displaysChanged();
    t.run(300ms);
    plugProjector(t);
    t.delegate->displaysChanged();
    t.run(300ms);
    t.delegate->displaysChanged();
    // The last notification came at 0.6 s, so this stops at 0.95 s, 50 ms before the 400 ms of
    // quiet are over. Counted from the first notification, the interval would have ended at 0.4 s;
    // each new one starts it afresh.
    t.run(350ms);
    EXPECT_EQ(t.statusItem.menus, menusBefore) << "rebuilt before the burst was quiet";
    EXPECT_FALSE(menuLists(t, "Projector"));
    t.run(50ms);
    // Exactly one more: the three notifications together cost a single rebuild.
    EXPECT_EQ(t.statusItem.menus, menusBefore + 1);
    EXPECT_TRUE(menuLists(t, "Projector"));
    // The list the Settings window and the preset editor show, and the name cache.
    EXPECT_THAT(listedNames(t), Contains("Projector"));
    EXPECT_EQ(defaults::displayNames(t.defaults).at(projector), "Projector");
    // Nothing more happens without a further notification.
    t.run(10s);
    // Several poll ticks have passed by now. A tick that finds the same displays does not rebuild
    // the menu.
    EXPECT_EQ(t.statusItem.menus, menusBefore + 1);
}

TEST(DisplayChanges, AnUnpluggedDisplayLeavesTheMenuAndTheSettingsList) {
    ShellRig t;
    t.launch();
    ASSERT_TRUE(menuLists(t, "Right"));
    unplug(t, t.rightID);
    t.delegate->displaysChanged();
    // Just the quiet interval, so the menu and the list must be up to date as soon as it ends.
    t.run(400ms);
    EXPECT_FALSE(menuLists(t, "Right"));
    EXPECT_THAT(listedNames(t), Not(Contains("Right")));
    EXPECT_THAT(t.switches(), IsEmpty());
}

TEST(DisplayChanges, ThePresetEditorShowsANewScreenAndKeepsTheUsersEdits) {
    ShellRig t;
    t.launch();
    // Built before the plug and not built again, so the projector can reach it only through the
    // controller it was given.
    PresetEditorModel editor(*t.controller, presetNamed("Desk"), [] {});
    editor.setName("Desk at home");
    plugProjector(t);
    t.delegate->displaysChanged();
    t.run(400ms);
    EXPECT_EQ(editor.preset().name, "Desk at home");
    const auto screens = editor.screens();
    EXPECT_TRUE(std::any_of(screens.begin(), screens.end(), [](const PresetEditorScreen& s) {
        return s.name == "Projector" && s.attached;
    }));
}

// --- No black screen ----------------------------------------------------------------------------

TEST(NoBlackScreen, UnpluggingTheLastLitScreenLightsTheDarkOnesAtOnce) {
    ShellRig t;
    t.launch();
    t.disconnect(t.left);
    t.disconnect(t.middle);
    // Runs what is due without moving the clock, so the two disconnections are complete before
    // their switches are discarded.
    t.run(0s);
    (void)t.switches();
    t.run(1s);
    unplug(t, t.rightID);
    t.delegate->displaysChanged();
    // At the notification itself, not at the poll's next tick nor after the quiet interval.
    EXPECT_EQ(t.run(0s), (std::vector<std::string>{"1s Left lit", "1s Middle lit", "1s Right dark",
                                                   "1s Left released", "1s Middle released"}));
    EXPECT_EQ(t.switches(), (std::vector<std::string>{"Left on", "Middle on"}));
    EXPECT_THAT(t.alerts.log, IsEmpty());
}

TEST(NoBlackScreen, ALaptopLidClosedOnTheOnlyLitPanelCountsAsNoScreenLit) {
    ShellRig t;
    t.launch();
    t.disconnect(t.left);
    t.disconnect(t.middle);
    t.run(0s);
    (void)t.switches();
    // The panel stays attached but the compositor switches it off.
    t.server.display(t.rightID).active = false;
    t.delegate->displaysChanged();
    t.run(0s);
    // Same result as for an unplugged panel: what counts is whether a display is lit, not whether
    // one is attached.
    EXPECT_EQ(t.switches(), (std::vector<std::string>{"Left on", "Middle on"}));
}

TEST(NoBlackScreen, WithNothingHeldDarkNothingIsSwitched) {
    ShellRig t;
    t.launch();
    // Makes the displays dark behind the application's back, so none of them is in its record.
    for (const auto id : {t.leftID, t.middleID, t.rightID}) {
        t.server.display(id).active = false;
    }
    t.delegate->displaysChanged();
    t.run(1s);
    // The safety net brings back only what Orvane itself had darkened; with an empty record it has
    // nothing to light.
    EXPECT_THAT(t.switches(), IsEmpty());
}

TEST(NoBlackScreen, ActsWhileTheKeepQuestionIsOpenAndClosesItWithASentence) {
    ShellRig t;
    t.launch();
    // Middle is already held dark when the question about Left opens, so the net has two displays
    // to bring back: the one in question and an older one.
    t.disconnect(t.middle);
    t.run(0s);
    t.delegate->toggleDisplay(t.left);
    t.run(1s);
    ASSERT_TRUE(t.alerts.openKeepAlert());
    (void)t.switches();
    unplug(t, t.rightID);
    t.delegate->displaysChanged();
    const auto events = t.run(3s);
    // Checks that each event is there, not their order. The sentence names Left alone, since that
    // is the display the question was about, although Middle is lit again as well.
    for (const std::string event :
         {"1s keep closed",
          "1s error: The last connected display was unplugged, so Orvane reconnected Left at once.",
          "1s Left lit", "1s Middle lit", "1s Left released", "1s Middle released", "1s idle"}) {
        EXPECT_THAT(events, Contains(event));
    }
    EXPECT_EQ(t.switches(), (std::vector<std::string>{"Left on", "Middle on"}));
    // The question must leave nothing behind: a display still pending or a controller still busy
    // would hold up later changes.
    EXPECT_FALSE(t.delegate->pendingUUID());
    EXPECT_FALSE(t.controller->isBusy());
}

// GNOME's compositor lights every monitor when the last lit one goes: the display Orvane asks
// about is lit already, and the others it holds dark come back as the safety net brings them.
TEST(NoBlackScreen, ADarkDisplayTheCompositorLightsAsTheLastLitOneGoesCountsAsNoScreenLit) {
    ShellRig t;
    t.launch();
    t.disconnect(t.middle);
    t.run(0s);
    t.delegate->toggleDisplay(t.left);
    t.run(1s);
    ASSERT_TRUE(t.alerts.openKeepAlert());
    (void)t.switches();
    unplug(t, t.rightID);
    // Set before the notification, so the listing that follows shows one lit display. The net has
    // to act all the same, because that display is the one still in question.
    t.server.display(t.leftID).active = true;
    t.delegate->displaysChanged();
    const auto events = t.run(3s);
    for (const std::string event :
         {"1s keep closed",
          "1s error: The last connected display was unplugged, so Orvane reconnected Left at once.",
          "1s Middle lit", "1s Left released", "1s Middle released", "1s idle"}) {
        EXPECT_THAT(events, Contains(event));
    }
    // No "Left on", as Left is lit already; it is only released from the record. Middle still
    // needs a real switch.
    EXPECT_EQ(t.switches(), (std::vector<std::string>{"Middle on"}));
    EXPECT_FALSE(t.delegate->pendingUUID());
    EXPECT_THAT(defaults::disconnectedDisplayUUIDs(t.defaults), IsEmpty());
}

// --- The recovery record ----------------------------------------------------------------------

TEST(RecoveryRecordOnChange, FollowsWhatHappensToADarkDisplay) {
    struct Case {
        std::string name;
        std::function<void(ShellRig&)> change;
        std::set<std::string> owned;
        // Whether the controller's list shows Left as lit. A display missing from the list counts
        // as not lit, which is why the unplugged case says false.
        bool listedLit;
    };
    const Case cases[] = {
        {"lit by another tool: leaves the record and shows lit",
         [](ShellRig& t) { t.server.display(t.leftID).active = true; },
         {ShellRig::middle},
         true},
        {"unplugged while dark: stays",
         [](ShellRig& t) { unplug(t, t.leftID); },
         {ShellRig::left, ShellRig::middle},
         false},
        {"re-plugged dark: stays",
         [](ShellRig& t) {
             // Notifies and runs 1 s between unplugging and plugging in, so the application really
             // sees a list without Left. Done in one step, the two would cancel out before anyone
             // looked.
             unplug(t, t.leftID);
             t.delegate->displaysChanged();
             t.run(1s);
             t.server.display(t.leftID).attached = true;
         },
         {ShellRig::left, ShellRig::middle},
         false},
        {"re-plugged and lit by the compositor: leaves the record",
         [](ShellRig& t) {
             unplug(t, t.leftID);
             t.delegate->displaysChanged();
             t.run(1s);
             // Attached and lit are set together, before the common notification below. With
             // active left alone this would be the case above, where the display returns dark and
             // stays recorded.
             auto& display = t.server.display(t.leftID);
             display.attached = true;
             display.active = true;
         },
         {ShellRig::middle},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ShellRig t;
        t.launch();
        t.disconnect(t.left);
        t.disconnect(t.middle);
        t.run(0s);
        c.change(t);
        // Sent here for every case, so the change functions only need to notify for steps in
        // between.
        t.delegate->displaysChanged();
        t.run(1s);
        EXPECT_EQ(t.owned(), c.owned);
        const auto& displays = t.controller->displays();
        const auto left = std::find_if(displays.begin(), displays.end(),
                                       [](const Display& d) { return d.uuid == ShellRig::left; });
        EXPECT_EQ(left != displays.end() && left->active, c.listedLit);
    }
}

// --- Orvane's own switches
// ------------------------------------------------------------------------

TEST(DisplayChangesDuringASwitch, WaitForTheKeepQuestionToBeAnswered) {
    ShellRig t;
    // Scripts the answer to come 3 s after the question opens, which keeps the change unfinished
    // while the projector arrives. It is queued before the toggle that brings up the question.
    t.alerts.keepAnswers.push_back({Answer::keepDisconnected, 3s});
    t.launch();
    t.delegate->toggleDisplay(t.left);
    t.run(1s);
    plugProjector(t);
    t.delegate->displaysChanged();
    // The clock is at 2 s, well past the 1.4 s at which the quiet interval would have ended, so it
    // is the open question that holds the change back.
    t.run(1s);
    EXPECT_TRUE(t.delegate->changeWaiting());
    EXPECT_FALSE(menuLists(t, "Projector"));
    // By 4 s the question has been answered, and the waiting change is followed without a new
    // notification.
    t.run(2s);
    EXPECT_FALSE(t.delegate->changeWaiting());
    EXPECT_TRUE(menuLists(t, "Projector"));
    EXPECT_EQ(t.owned(), (std::set<std::string>{t.left}));
}

TEST(DisplayChangesDuringASwitch, ADisplayUnpluggedWhileSwitchedOnFailsTheSwitchAtOnce) {
    ShellRig t;
    t.launch();
    t.disconnect(t.left);
    // The server accepts the switch but the display does not light, so the switch is still waiting
    // when the display is unplugged.
    t.server.switchNever(t.leftID);
    t.run(0s);
    t.delegate->toggleDisplay(t.left);
    t.run(100ms);
    unplug(t, t.leftID);
    t.delegate->displaysChanged();
    const auto events = t.run(1s);
    // The notification came at 0.1 s and would have settled at 0.5 s. Failing at 0.25 s shows that
    // a running switch looks at the displays before that.
    EXPECT_THAT(events, Contains("0.25s error: Left was unplugged while Orvane was switching it."));
    EXPECT_FALSE(t.controller->isBusy());
    // Unplugged while dark: still recorded, to be brought back when it returns.
    EXPECT_EQ(t.owned(), (std::set<std::string>{t.left}));
}

TEST(DisplayChangesDuringASwitch, APresetWhoseScreenVanishesFailsAndRollsBackWithoutIt) {
    ShellRig t;
    const auto desk = disconnecting("Desk", {t.middle, t.right});
    t.launch({desk});
    // Keeps the preset stuck at its second display, so that the unplug finds it half applied.
    t.server.switchNever(t.rightID);
    t.delegate->applyPreset(desk.id.string());
    // Middle goes dark first; Right is switched next and then unplugged.
    t.run(300ms);
    unplug(t, t.rightID);
    t.delegate->displaysChanged();
    const auto events = t.run(2s);
    // Matches without the time stamp, as the moment of the failure is not what this test is about.
    EXPECT_THAT(events, Contains(::testing::HasSubstr(
                            "error: Right was unplugged while Orvane was switching it.")));
    // The rollback lit Middle again and never asked for Right.
    EXPECT_EQ(t.switches(), (std::vector<std::string>{"Middle off", "Right off", "Middle on"}));
    EXPECT_TRUE(t.server.lit(t.middleID));
    EXPECT_FALSE(t.controller->isBusy());
}

// --- The menu on the followed list -------------------------------------------------------------

int listings(const ShellRig& t) {
    const auto& log = t.server.log();
    return static_cast<int>(std::count(log.begin(), log.end(), "displays"));
}

TEST(MenuOnFollowedChanges, OpensOnTheLastSettledChangeWithoutListing) {
    ShellRig t;
    FakeDisplayChanges changes;
    t.launch();
    // Gives the delegate a watch. Without one it cannot know that its list is current and reads
    // the displays at each opening.
    t.delegate->followChanges(&changes);
    plugProjector(t);
    t.delegate->displaysChanged();
    t.run(400ms);
    t.server.clearLog();
    const int menusBefore = t.statusItem.menus;
    t.delegate->menuWillOpen();
    t.delegate->menuWillOpen();
    EXPECT_EQ(listings(t), 0);
    // Both openings rebuild the menu, yet neither asks the server: the rebuild works from the list
    // that was already there.
    EXPECT_EQ(t.statusItem.menus, menusBefore + 2);
    EXPECT_TRUE(menuLists(t, "Projector"));
    EXPECT_TRUE(menuLists(t, "Right"));
}

TEST(MenuOnFollowedChanges, ListsWhenTheLastListMayBeOutOfDate) {
    struct Case {
        const char* what;
        // What happens between the last listing and the opening of the menu.
        std::function<void(ShellRig&)> change;
        // The item that tells a new list from the old one, with listed saying whether the new one
        // has it: the projector must appear, Right must be gone.
        const char* title;
        bool listed;
    };
    const std::vector<Case> cases{
        {"a notification not yet settled",
         [](ShellRig& t) {
             // Only 100 ms of the 400 ms pass, so the list in hand is still the one from before
             // the plug.
             plugProjector(t);
             t.delegate->displaysChanged();
             t.run(100ms);
         },
         "Projector", true},
        {"a change of Orvane's own running",
         [](ShellRig& t) {
             // No notification is sent, so only a listing made at the opening can show that Right
             // is gone.
             unplug(t, t.rightID);
             t.controller->setBusy(true);
         },
         "Right", false},
        {"a switch begun since the listing",
         [](ShellRig& t) {
             // Goes straight to the manager, past the delegate. Left is merely the means to
             // outdate the list; the unplugging of Right is what the check looks for.
             t.controller->manager().setEnabled(false, t.left);
             unplug(t, t.rightID);
         },
         "Right", false},
        {"a poll tick that could not read the list",
         [](ShellRig& t) {
             // Makes the tick at 3 s fail. Right is unplugged only after that tick, so no earlier
             // reading could have noticed it.
             t.server.failOn(FakeCall::displays, -3);
             t.run(3s);
             unplug(t, t.rightID);
         },
         "Right", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ShellRig t;
        FakeDisplayChanges changes;
        t.launch();
        t.delegate->followChanges(&changes);
        c.change(t);
        t.server.clearLog();
        t.delegate->menuWillOpen();
        // One listing exactly: none would show the old menu, and a second would be wasted.
        EXPECT_EQ(listings(t), 1);
        EXPECT_EQ(menuLists(t, c.title), c.listed);
    }
}

TEST(MenuOnFollowedChanges, ThePollsListStandsInForANotificationThatNeverCame) {
    ShellRig t;
    FakeDisplayChanges changes;
    t.launch();
    t.delegate->followChanges(&changes);
    unplug(t, t.rightID);
    // Reaches the first poll tick, which reads the displays and finds Right gone. The log is
    // cleared afterwards, so that reading is not taken for one made by the menu.
    t.run(3s);
    t.server.clearLog();
    t.delegate->menuWillOpen();
    EXPECT_EQ(listings(t), 0);
    EXPECT_FALSE(menuLists(t, "Right"));
}

TEST(MenuOnFollowedChanges, WithoutAWatchEveryOpeningLists) {
    // followChanges is not called here, so nothing would report a change between two openings, and
    // each one reads for itself.
    ShellRig t;
    t.launch();
    unplug(t, t.rightID);
    t.server.clearLog();
    t.delegate->menuWillOpen();
    EXPECT_FALSE(menuLists(t, "Right"));
    t.delegate->menuWillOpen();
    EXPECT_EQ(listings(t), 2);
}

// --- A watch that is lost ---------------------------------------------------------------------

TEST(LostWatch, TheMenuListsOnOpeningAgainAndThePollKeepsAScreenLit) {
    ShellRig t;
    FakeDisplayChanges changes;
    t.launch();
    t.delegate->followChanges(&changes);
    // Holds one display dark, so that the safety net has something to light at the end of the
    // test.
    t.disconnect(t.left);
    t.run(1s);
    changes.lose();
    EXPECT_FALSE(t.delegate->changesWatched());
    // The server takes no new watch: what follows is the poll's own doing.
    changes.reachable = false;
    // Something the watch would have reported, but it is gone.
    plugProjector(t);
    t.server.clearLog();
    t.delegate->menuWillOpen();
    EXPECT_EQ(listings(t), 1);
    EXPECT_TRUE(menuLists(t, "Projector"));

    // The server is gone (the list cannot be read) and comes back with no screen lit.
    t.server.failOn(FakeCall::displays, -3);
    unplug(t, t.middleID);
    unplug(t, t.rightID);
    unplug(t, projectorID);
    (void)t.switches();
    // Runs past the tick at 3 s, whose listing fails. A list that cannot be read must not be taken
    // for a list without lit screens, so nothing is switched yet.
    t.run(3s);
    EXPECT_THAT(t.switches(), IsEmpty());
    // The tick at 6 s can read again and finds the other three unplugged, so it lights Left, the
    // one display left and the one held dark.
    t.run(3s);
    EXPECT_EQ(t.switches(), (std::vector<std::string>{"Left on"}));
}

TEST(LostWatch, IsStartedAgainAtThePollTickThatReadsTheDisplaysAndThatCountsAsAChange) {
    ShellRig t;
    FakeDisplayChanges changes;
    t.launch();
    t.delegate->followChanges(&changes);
    ASSERT_EQ(changes.watches, 1);
    t.run(1s);
    changes.lose();
    // The compositor restarts: its list cannot be read at the first tick (3 s), and the watch
    // cannot be opened at the second (6 s).
    t.server.failOn(FakeCall::displays, -3);
    changes.reachable = false;
    // Moves the clock to 2 s, still short of the first tick. The steps of 3 s that follow end at 5
    // s, 8 s and 11 s, so each contains one tick.
    t.run(1s);
    EXPECT_EQ(changes.watches, 1) << "watched again before a tick";
    t.run(3s);
    EXPECT_EQ(changes.watches, 1) << "watched again while the list could not be read";
    t.run(3s);
    // The count covers attempts, including the refused one: the tick at 6 s tried, and
    // changesWatched() stays false.
    EXPECT_EQ(changes.watches, 2);
    EXPECT_FALSE(t.delegate->changesWatched());

    changes.reachable = true;
    plugProjector(t);
    t.run(3s);
    EXPECT_EQ(changes.watches, 3);
    EXPECT_TRUE(t.delegate->changesWatched());
    // What came while nothing was watched is followed as a change (the menu and the Settings
    // list have the projector) without a notification and without the menu being opened.
    EXPECT_TRUE(menuLists(t, "Projector"));
    EXPECT_THAT(listedNames(t), Contains("Projector"));
    // Followed again: the menu opens on the list without reading it, and the next
    // notification comes through.
    t.server.clearLog();
    t.delegate->menuWillOpen();
    EXPECT_EQ(listings(t), 0);
    unplug(t, projectorID);
    // Goes through the watch and not straight to the delegate, so it also shows that the new watch
    // is connected.
    changes.notify();
    t.run(400ms);
    EXPECT_FALSE(menuLists(t, "Projector"));
    // No further watch is opened while this one holds.
    t.run(9s);
    EXPECT_EQ(changes.watches, 3);
}

TEST(LostWatch, AWatchTheServerNeverOfferedIsNotTriedAgain) {
    ShellRig t;
    FakeDisplayChanges changes;
    // Refused from the start, unlike a watch that worked and was then lost. The 9 s below contain
    // three ticks, and the count stays at the one attempt made by followChanges.
    changes.reachable = false;
    t.launch();
    t.delegate->followChanges(&changes);
    t.run(9s);
    EXPECT_EQ(changes.watches, 1);
    EXPECT_FALSE(t.delegate->changesWatched());
}

} // namespace
} // namespace orvane::test
