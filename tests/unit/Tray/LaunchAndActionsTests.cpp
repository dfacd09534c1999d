/*
 * Drives the tray application's delegate against the fakes held by ShellRig and checks how launch,
 * the menu's items, a wake and the delegate's destruction show in the menu, the windows, the
 * alerts and the displays. State that launch reads, such as stored defaults, dark displays or the
 * login item, has to be seeded before it is called. Delegate calls may leave work under way, so a
 * test advances the rig's clock with run before it reads an outcome that takes time. The
 * expectations then compare what the fakes recorded.
 */
#include "support/MenuDescription.hpp"
#include "support/ShellRig.hpp"

#include "OrvaneCore/UserDefaults.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace orvane::test {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST(Launch, SetsUpTheTrayItemAndRecordsTheSetup) {
    ShellRig t;
    t.launch();
    // The icon is dereferenced below, so a missing one has to stop the test here.
    ASSERT_TRUE(t.statusItem.icon);
    EXPECT_EQ(t.statusItem.icon->accessibleName, "Orvane displays");
    EXPECT_EQ(t.statusItem.icon->shapes.size(), 5u);
    EXPECT_EQ(t.statusItem.toolTip, "Orvane — manage your displays");
    EXPECT_EQ(t.statusItem.menus, 1);
    EXPECT_EQ(describe(t.statusItem.menu).front(),
              "Orvane  ·  " + AppDelegate::version() + " (off)");
    // Launch records each display by UUID with whether it is on; all three are on at this point.
    EXPECT_EQ(t.controller->lastConfiguration(),
              (DisplaySetup{{t.left, true}, {t.middle, true}, {t.right, true}}));
    // The menu is built again, from the state of the moment, each time it opens.
    t.disconnect(t.left);
    t.delegate->menuWillOpen();
    // Launch set one menu, so 2 means that the disconnect and the opening together caused a single
    // rebuild.
    EXPECT_EQ(t.statusItem.menus, 2);
    EXPECT_EQ(itemTitled(t.statusItem.menu, "Left").submenu.at(0).title, "Virtually disconnected");
}

TEST(Launch, ShowsSettingsAtTheFirstLaunchAndWhenAskedToButNotAtAStartTheUserDidNotMake) {
    // Crosses the stored flag with the arguments. A plain first launch shows the window and sets
    // the flag. With "--at-login" neither happens: {false, "--at-login"} ends with the flag still
    // false, so the next plain launch counts as the first. "--settings" shows the window even
    // beside "--at-login".
    struct Case {
        bool seenBefore;
        std::vector<std::string> arguments;
        int shows;
        bool seenAfter;
    };
    // "--at-login": started at login or by the bus; the first launch then waits for the user.
    for (const auto& c :
         {Case{false, {}, 1, true}, Case{true, {}, 0, true}, Case{true, {"--settings"}, 1, true},
          Case{false, {"--settings"}, 1, true}, Case{false, {"--at-login"}, 0, false},
          Case{true, {"--at-login"}, 0, true}, Case{true, {"--at-login", "--settings"}, 1, true}}) {
        SCOPED_TRACE(::testing::PrintToString(c.arguments) + (c.seenBefore ? " seen" : " new"));
        // A rig for each row keeps the stored flag and the count of shows from carrying over.
        ShellRig t;
        if (c.seenBefore) {
            defaults::setHasSeenSettings(t.defaults, true);
        }
        // The empty braces are the list of presets; the arguments come second.
        t.launch({}, c.arguments);
        EXPECT_EQ(t.settings.shows, c.shows);
        EXPECT_EQ(defaults::hasSeenSettings(t.defaults), c.seenAfter);
    }
}

TEST(Launch, BringsBackTheDisplaysAPreviousRunLeftDark) {
    ShellRig t;
    // The state a previous run leaves behind has two halves: the record names Left, and the server
    // has Left switched off. Both must be in place before launch, which reads them.
    defaults::setDisconnectedDisplayUUIDs(t.defaults, {t.left});
    t.server.display(t.leftID).active = false;
    t.launch();
    EXPECT_TRUE(t.server.lit(t.leftID));
    // The record is emptied along with the restore, so a later quit finds nothing to bring back.
    EXPECT_THAT(t.owned(), IsEmpty());
    EXPECT_FALSE(t.delegate->lastError());
    EXPECT_THAT(t.alerts.log, IsEmpty());
}

TEST(Launch, FailuresOfTheRecoveryWaitBehindViewLastErrorOnePerLine) {
    ShellRig t;
    defaults::setDisconnectedDisplayUUIDs(t.defaults, {t.left, t.right});
    t.server.display(t.leftID).active = false;
    t.server.display(t.rightID).active = false;
    // Each switch fails with code 4, which reappears in parentheses in the message. Two recorded
    // displays make two failures, joined by a line break into one text.
    t.server.failAlways(FakeCall::setEnabled, 4);
    t.launch();
    const std::string joined = "The display server rejected the display change (4).\n"
                               "The display server rejected the display change (4).";
    EXPECT_EQ(t.delegate->lastError(), joined);
    EXPECT_THAT(t.alerts.log, IsEmpty());
    EXPECT_TRUE(containsBlock(describe(t.statusItem.menu), {"View Last Error… => showLastError"}));
    t.delegate->showLastError();
    // A run of 0s lets work that is due now happen before the alerts are read.
    t.run(0s);
    EXPECT_THAT(t.alerts.errors, ElementsAre(joined));
}

TEST(Launch, AnUnreadableDisplayListStillGivesAMenuAndKeepsTheReason) {
    ShellRig t;
    t.launch();
    // Armed after launch, so that the listing made for the opening menu is the one that fails. The
    // code -3 ends up in the stored reason.
    t.server.failOn(FakeCall::displays, -3);
    t.delegate->menuWillOpen();
    EXPECT_TRUE(containsBlock(describe(t.statusItem.menu),
                              {"---", "Unable to read displays (off)", "---"}));
    EXPECT_TRUE(containsBlock(describe(t.statusItem.menu), {"View Last Error… => showLastError"}));
    EXPECT_EQ(t.delegate->lastError(), "The display server could not list displays (-3).");
}

TEST(Launch, ReopeningOrChoosingSettingsShowsTheSettingsWindow) {
    ShellRig t;
    // With the flag set, launch shows nothing by itself, so the 2 shows counted below belong to
    // the reopening and the menu choice.
    defaults::setHasSeenSettings(t.defaults, true);
    t.launch();
    EXPECT_TRUE(t.delegate->applicationShouldHandleReopen());
    t.delegate->showSettings();
    EXPECT_EQ(t.settings.shows, 2);
}

// --- Menu actions -----------------------------------------------------------------------------

TEST(MenuActions, LaunchAtLoginFollowsTheLoginItemsStatus) {
    struct Case {
        std::string name;
        LoginItemStatus before;
        // The status a successful registration leads to. The refused row also says enabled, yet
        // its expected item has no [x], because a failed registration does not count. In the
        // unregister row the value plays no part, as register is not called.
        LoginItemStatus afterRegister;
        std::optional<std::string> failure;
        std::vector<std::string> calls;
        // Empty in each row: neither direction of the toggle opens anything on the desktop.
        std::vector<std::string> opened;
        std::vector<std::string> menu; // consecutive lines from "Start at Login"
        std::vector<std::string> errors;
    };
    const std::string about = "About Orvane… => about";
    const Case cases[] = {
        {"register",
         LoginItemStatus::notRegistered,
         LoginItemStatus::enabled,
         {},
         {"register"},
         {},
         {"[x] Start at Login => toggleLogin", about},
         {}},
        {"unregister",
         LoginItemStatus::enabled,
         {},
         {},
         {"unregister"},
         {},
         {"Start at Login => toggleLogin", about},
         {}},
        {"refused",
         LoginItemStatus::notRegistered,
         LoginItemStatus::enabled,
         "The autostart folder could not be written.",
         {"register"},
         {},
         {"Start at Login => toggleLogin", "View Last Error… => showLastError", about},
         {"The autostart folder could not be written."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ShellRig t;
        t.loginItem.current = c.before;
        t.loginItem.afterRegister = c.afterRegister;
        t.loginItem.failure = c.failure;
        t.launch();
        // The call takes no direction: the delegate chooses between register and unregister from
        // the status it finds.
        t.delegate->toggleLogin();
        t.run(0s);
        EXPECT_EQ(t.loginItem.calls, c.calls);
        EXPECT_EQ(t.desktopLinks.opened, c.opened);
        // The lines must be consecutive. About directly after the toggle therefore proves that no
        // error item was added, and the refused row pins View Last Error between the two.
        EXPECT_TRUE(containsBlock(describe(t.statusItem.menu), c.menu))
            << ::testing::PrintToString(describe(t.statusItem.menu));
        EXPECT_EQ(t.alerts.errors, c.errors);
    }
}

// sway never reads the autostart folder: the menu's item writes no entry there, whichever way it
// is reached, and opens the Settings window at the line to add to sway's configuration.
TEST(MenuActions, WhereTheDesktopsConfigurationStartsOrvaneStartAtLoginShowsTheLine) {
    ShellRig t;
    // Has to be set before launch, which builds the menu: a line present here gives the item its
    // other title and the action showLoginLine.
    t.loginConfigurationLine = "exec /usr/bin/Orvane --at-login";
    defaults::setHasSeenSettings(t.defaults, true);
    t.launch();
    const auto menu = describe(t.statusItem.menu);
    EXPECT_TRUE(containsBlock(menu, {"Start at Login… => showLoginLine", "About Orvane… => about"}))
        << ::testing::PrintToString(menu);

    const auto& item = itemTitled(t.statusItem.menu, "Start at Login…");
    // Takes both routes, the item's own action as a click would send it and then toggleLogin
    // directly. Each opens the window at the line, hence the 2 below.
    t.delegate->perform(item.action, item.representedObject);
    t.delegate->toggleLogin();
    t.run(0s);
    EXPECT_EQ(t.settings.startAtLoginShows, 2);
    // Opening the window at the line is counted apart from opening it plainly.
    EXPECT_EQ(t.settings.shows, 0);
    EXPECT_THAT(t.loginItem.calls, IsEmpty());
    EXPECT_THAT(t.alerts.errors, IsEmpty());
}

TEST(MenuActions, AboutShowsTheNameVersionBuildAndCredits) {
    ShellRig t;
    t.launch();
    t.delegate->about();
    // The panel is read through front() next, which is undefined on an empty list.
    ASSERT_EQ(t.aboutPanel.shown.size(), 1u);
    const auto& shown = t.aboutPanel.shown.front();
    EXPECT_EQ(shown.applicationName, "Orvane");
    EXPECT_EQ(shown.version, "1.1.0");
    EXPECT_EQ(shown.build, AppDelegate::buildNumber());
    // The comparison above would also hold for an empty build number; this rules that out.
    EXPECT_FALSE(shown.build.empty());
    EXPECT_EQ(shown.credits, "Disconnect and reconnect your displays without touching a "
                             "cable.\nUse the Orvane icon in your system tray.\n\nMade by "
                             "Tarvell\n");
    EXPECT_FALSE(shown.linkText.empty());
    EXPECT_TRUE(shown.linkTarget.starts_with("https://"));

    // Where no tray shows the icon, About does not point to one.
    t.delegate->about(false);
    ASSERT_EQ(t.aboutPanel.shown.size(), 2u);
    EXPECT_EQ(t.aboutPanel.shown.back().credits,
              "Disconnect and reconnect your displays without touching a cable.\nOpen Orvane "
              "from your applications to come back to its window.\n\nMade by Tarvell\n");
}

TEST(MenuActions, DisplaySettingsOpenTheDesktopsOwn) {
    ShellRig t;
    t.launch();
    t.delegate->displaySettings();
    EXPECT_THAT(t.desktopLinks.opened, ElementsAre("display settings"));
}

TEST(MenuActions, WithoutDisplaySettingsToOpenTheMenuOffersNone) {
    ShellRig t;
    // Set before launch so that the first menu already lacks the item. The separator directly
    // after Reconnect All Displays shows that nothing takes its place.
    t.desktopLinks.displaySettings = false;
    t.launch();
    const auto menu = describe(t.statusItem.menu);
    EXPECT_TRUE(containsBlock(menu, {"Reconnect All Displays => reconnectAll ^r", "---"}))
        << ::testing::PrintToString(menu);
    EXPECT_THAT(menu, ::testing::Not(::testing::Contains("Display Settings… => displaySettings")));
}

TEST(MenuActions, APresetFromTheMenuIsAppliedOrItsFailureShown) {
    ShellRig t;
    const auto desk = disconnecting("Desk", {t.right});
    t.launch({desk});
    // Neither an empty string, a preset's name nor malformed text is an id, and all three are
    // dropped without an alert. The well-formed id of no preset, applied next, accounts for the
    // single message expected below.
    for (const std::string object : {"", "Desk", "not-a-uuid"}) {
        t.delegate->applyPreset(object);
    }
    t.delegate->applyPreset("DDDDDDDD-0000-4000-8000-000000000001");
    t.run(1s);
    EXPECT_THAT(t.alerts.errors,
                ElementsAre("This preset was deleted. Choose another in Do Not Disturb Settings."));
    EXPECT_THAT(t.switches(), IsEmpty());

    t.delegate->applyPreset(desk.id.string());
    t.run(1s);
    EXPECT_EQ(t.switches(), (std::vector<std::string>{"Right off"}));
    // The applied preset gets the check mark, and its item carries the id that applyPreset takes.
    EXPECT_TRUE(containsBlock(describe(t.statusItem.menu),
                              {"[x] Desk => applyPreset(" + desk.id.string() + ")"}));
}

TEST(MenuActions, EveryItemOfTheMenuReachesItsOperation) {
    ShellRig t;
    defaults::setHasSeenSettings(t.defaults, true);
    t.launch();
    // Looks the title up afresh for each choice, so the item comes from the menu as it stands,
    // then dispatches its action and object as a click would. The 1s gives the operation time to
    // work.
    const auto choose = [&](const std::string& title) {
        const auto& item = itemTitled(t.statusItem.menu, title);
        t.delegate->perform(item.action, item.representedObject);
        t.run(1s);
    };
    choose("Display Settings…");
    choose("Manage Presets…");
    choose("About Orvane…");
    choose("Start at Login");
    choose("Quit Orvane");
    // The header line adds to none of the counts below. It can follow Quit because the fake
    // application just counts the request and goes on.
    choose("Orvane  ·  " + AppDelegate::version());
    EXPECT_THAT(t.desktopLinks.opened, ElementsAre("display settings"));
    EXPECT_EQ(t.settings.shows, 1);
    EXPECT_EQ(t.aboutPanel.shown.size(), 1u);
    EXPECT_THAT(t.loginItem.calls, ElementsAre("register"));
    EXPECT_EQ(t.application.terminationRequests, 1);
    // The toggle item of a display's submenu carries the display's UUID.
    choose("Disconnect");
    EXPECT_EQ(t.switches(), (std::vector<std::string>{"Left off"}));
    // One second after the switch the question about Left is still undecided, so its UUID is
    // pending.
    EXPECT_EQ(t.delegate->pendingUUID(), t.left);
}

TEST(Wake, WithoutAPendingAlertItRecoversAndRebuildsOnly) {
    ShellRig t;
    t.launch();
    const auto generation = t.controller->generation();
    // Launch has already set a menu, so the test compares with the count taken here.
    const int menus = t.statusItem.menus;
    t.delegate->woke();
    EXPECT_EQ(t.controller->generation(), generation + 1);
    EXPECT_EQ(t.statusItem.menus, menus + 1);
    // An empty list over ten seconds also rules out a delayed alert, release or busy spell.
    EXPECT_THAT(t.run(10s), IsEmpty());
    EXPECT_THAT(t.switches(), IsEmpty());
}

// --- Lifetime ---------------------------------------------------------------------------------

TEST(Lifetime, ADelegateDestroyedMidFlowLeavesNothingBehindThatActs) {
    ShellRig t;
    const auto desk = disconnecting("Desk", {t.right});
    t.launch({desk});
    // Without a dismissal time an error alert stays open, so the delegate can be destroyed with
    // one still showing.
    t.alerts.dismissErrorsAfter.reset();
    t.delegate->toggleDisplay(t.left); // the countdown will be running
    t.server.switchAfter(t.rightID, 2s);
    t.select(desk.id);
    t.run(3s); // the first tick starts a Focus check while the alert is open: it does not
    t.delegate->showLastError();
    t.run(1s);
    const auto seen = t.alerts.log.size();
    t.delegate.reset();
    // Gives whatever was still scheduled, countdown or preset, the time to act if it had survived
    // the delegate.
    t.run(30s);
    EXPECT_EQ(t.alerts.log.size(), seen + 1); // only the alert closing with the delegate
    // Runs of 3s and 1s came before the reset, so the question closes at 4s, at the reset itself
    // and not during the 30s after it.
    EXPECT_EQ(t.alerts.log.back(), "4s keep closed");
    EXPECT_EQ(t.switches(), (std::vector<std::string>{"Left off"}));
}

} // namespace
} // namespace orvane::test
