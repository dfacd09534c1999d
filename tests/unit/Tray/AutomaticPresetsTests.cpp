/*
 * Drives the tray application's logic on a fake server and a simulated clock to check presets that
 * apply themselves when exactly their set of displays is attached. A test changes what the server
 * reports, tells the delegate, runs time forward and then looks at the switches, the notices and
 * the recorded displays. Reading t.switches() also empties it, so earlier switches are checked or
 * discarded before the next step is provoked. The rig starts with three displays, Left, Middle and
 * Right, and the helpers plug in and unplug a fourth.
 */
#include "support/MenuDescription.hpp"
#include "support/ShellRig.hpp"

#include "OrvaneCore/UserDefaults.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace orvane::test {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr DisplayNumber projectorID = 14;
const std::string projector = "DDDDDDDD-0000-4000-8000-000000000014";
// The body of the notice and its button, as the fake renders them. The title comes before it,
// separated by " | ".
const std::string announced = "Orvane applied this preset because exactly its displays are "
                              "attached. Undo puts back the setup from before. [Undo]";

// A preset that switches off `dark` and applies itself when exactly `screens` are attached.
DisplayPreset applyingWhen(std::string name, const std::vector<std::string>& dark,
                           std::set<std::string> screens) {
    DisplayPreset preset = disconnecting(std::move(name), dark);
    preset.applyWhenAttached = std::move(screens);
    return preset;
}

// Works for the first plug and for later ones. An unknown number makes display() throw a
// std::logic_error, and then the projector is added; after an unplug the entry still exists and
// only its attached flag is set again. The server is changed before the delegate is told, so that
// the listing which follows already has the projector.
void plugProjector(ShellRig& t) {
    try {
        t.server.display(projectorID).attached = true;
    } catch (const std::logic_error&) {
        t.server.add({.id = projectorID, .uuid = projector, .screenName = "Projector"});
    }
    t.delegate->displaysChanged();
}

// Clears the flag and leaves the entry on the server, which is what lets plugProjector find it
// again.
void unplugProjector(ShellRig& t) {
    t.server.display(projectorID).attached = false;
    t.delegate->displaysChanged();
}

TEST(AutomaticPresets, APresetForTheScreensAttachedAtLaunchAppliesAndUndoPutsBackTheSetup) {
    ShellRig t;
    // Names all three displays of the rig, so the set matches as soon as the application launches.
    const auto dock = applyingWhen("Dock", {t.right}, {t.left, t.middle, t.right});
    t.launch({dock});
    t.run(1s);
    EXPECT_FALSE(t.server.lit(t.rightID));
    EXPECT_EQ(t.owned(), (std::set<std::string>{t.right}));
    (void)t.switches();
    EXPECT_THAT(t.notices.shown, ElementsAre("Applied Dock. | " + announced));
    EXPECT_EQ(t.controller->activePreset(), dock.id);
    EXPECT_THAT(t.alerts.log, IsEmpty()) << "no question: it was not a change by hand";

    // Chooses the action of the notice, which is Undo here. The switches of the launch were
    // discarded above, so the next check sees the undo alone.
    ASSERT_TRUE(t.notices.choose());
    t.run(1s);
    EXPECT_EQ(t.switches(), (std::vector<std::string>{"Right on"}));
    EXPECT_TRUE(t.owned().empty());
    EXPECT_EQ(t.controller->message(), "Put back the display setup from before.");
    EXPECT_EQ(t.controller->activePreset(), std::nullopt);
    // The undo stands: nothing applies again while the same screens stay attached.
    t.delegate->displaysChanged();
    // Five seconds cover both the quiet interval after the notification and a tick of the 3 s
    // poll, the two occasions on which the preset could be applied again.
    t.run(5s);
    EXPECT_THAT(t.switches(), IsEmpty());
}

TEST(AutomaticPresets, TheLaunchWorksFromOneListingForTheSetupTheMenuAndTheCheck) {
    // The controller reads the displays as it starts; the launch reads them again only where
    // that failed or the recovery has switched since. Applying a preset reads them again, as
    // every change does: this one claims a set that is not attached.
    struct Case {
        const char* what;
        std::function<void(ShellRig&)> before; // before the controller starts
        // Compared with the whole log, so an extra listing fails the test just as a lacking one
        // does. An empty list means that the launch relied on what the controller had already
        // read.
        std::vector<std::string> launchLog;    // what the launch asks the server
        bool readable;
    };
    const std::vector<Case> cases{
        {"nothing changed since the controller read them", [](ShellRig&) {}, {}, true},
        {"the controller could not read them",
         [](ShellRig& t) { t.server.failOn(FakeCall::displays, -3); },
         {"displays"},
         true},
        {"neither could the launch",
         [](ShellRig& t) { t.server.failAlways(FakeCall::displays, -3); },
         {"displays -> -3"},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ShellRig t;
        c.before(t);
        // The controller makes its own first listing in here. Middle is attached too, so the set
        // of Left and Right does not match and no preset adds a listing of its own.
        t.prepare({applyingWhen("Docked", {t.right}, {t.left, t.right})});
        // Drops the controller's listing from the log. In the second case the scripted failure is
        // used up by then, which is why the launch logs a plain "displays"; in the third case it
        // still holds and the launch logs "displays -> -3".
        t.server.clearLog();
        t.delegate->applicationDidFinishLaunching({});
        t.run(1s);
        EXPECT_EQ(t.server.log(), c.launchLog);
        EXPECT_EQ(t.controller->lastConfiguration().empty(), !c.readable);
        const auto lines = describe(t.statusItem.menu);
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "Unable to read displays (off)"),
                  c.readable ? 0 : 1);
        if (!c.readable) {
            EXPECT_EQ(t.delegate->lastError(), "The display server could not list displays (-3).");
            EXPECT_EQ(t.controller->message(), t.delegate->lastError());
        }
    }
}

TEST(AutomaticPresets, AfterTheRecoveryTheLaunchWorksFromTheDisplaysAsTheyAreNow) {
    ShellRig t;
    // Stages a run that ended with Left dark: the record in the defaults names it and the server
    // shows it off. Both have to be in place before the launch, whose recovery reads them.
    defaults::setDisconnectedDisplayUUIDs(t.defaults, {t.left});
    t.server.display(t.leftID).active = false;
    t.launch({applyingWhen("Docked", {t.right}, {t.left, t.right})});
    // Left counts as lit here only if the launch listed the displays after the recovery had
    // switched it on. A list from before would still say false.
    EXPECT_EQ(t.controller->lastConfiguration(),
              (DisplaySetup{{t.left, true}, {t.middle, true}, {t.right, true}}));
    // A result of 0 from rfind with start 0 means that the title begins with "Connected"; whatever
    // follows that word is left open.
    EXPECT_EQ(itemTitled(t.statusItem.menu, "Left").submenu.at(0).title.rfind("Connected", 0), 0u);
}

TEST(AutomaticPresets, ApplyExactlyForTheirSetWhenAMonitorIsPluggedOrUnplugged) {
    struct Case {
        std::string name;
        std::vector<DisplayPreset> presets;
        std::vector<std::string> onPlug;
        std::vector<std::string> onUnplug;
    };
    const std::set<std::string> three{ShellRig::left, ShellRig::middle, ShellRig::right};
    // Built from the set of three, so the two differ by the projector alone and one plug or unplug
    // leads exactly from one to the other.
    std::set<std::string> four = three;
    four.insert(projector);
    const Case cases[] = {
        {"a preset for the four: applies on the plug, nothing on the unplug",
         {applyingWhen("Dock", {ShellRig::right}, four)},
         {"Right off"},
         {}},
        {"a preset for the three as well (applied at launch): it applies again on the unplug",
         {applyingWhen("Dock", {ShellRig::right}, four),
          applyingWhen("Desk", {ShellRig::left}, three)},
         {"Left on", "Right off"},
         {"Right on", "Left off"}},
        {"a preset for a subset only: never applies",
         {applyingWhen("Pair", {ShellRig::right}, {ShellRig::left, ShellRig::right})},
         {},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ShellRig t;
        // Launched with the three alone: only a preset for exactly them applies there.
        t.launch(c.presets);
        // Lets a preset for the three apply and finish. In the second case Desk has Left dark from
        // here on, so the plug gives "Left on" before "Right off": applying Dock also lights what
        // Dock does not want dark.
        t.run(1s);
        (void)t.switches();
        // Removes the notice of a preset applied at launch, so the count below belongs to the
        // plug.
        t.notices.shown.clear();
        plugProjector(t);
        t.run(2s);
        EXPECT_EQ(t.switches(), c.onPlug);
        // One notice for each preset applied, however many switches it took: the second case
        // switches two displays and still shows one.
        EXPECT_EQ(t.notices.shown.size(), c.onPlug.empty() ? 0u : 1u);
        unplugProjector(t);
        t.run(2s);
        EXPECT_EQ(t.switches(), c.onUnplug);
    }
}

TEST(AutomaticPresets, AChangeByHandAfterAnAutomaticApplyStandsUntilTheScreensChange) {
    ShellRig t;
    std::set<std::string> four{t.left, t.middle, t.right, projector};
    t.launch({applyingWhen("Dock", {t.right}, four)});
    plugProjector(t);
    t.run(2s);
    ASSERT_EQ(t.switches(), (std::vector<std::string>{"Right off"}));
    // The change by hand: it undoes what Dock did while the four displays that Dock asks for are
    // still attached.
    t.delegate->reconnectAll();
    t.run(2s);
    ASSERT_EQ(t.switches(), (std::vector<std::string>{"Right on"}));
    // Notifications without a change of the attached set, the poll and a wake leave it so.
    t.delegate->displaysChanged();
    t.delegate->woke();
    // Long enough for the wake recovery to finish and for several ticks of the 3 s poll, so each
    // of them has had its chance to apply Dock again.
    t.run(10s);
    EXPECT_THAT(t.switches(), IsEmpty());
    unplugProjector(t);
    // Gives the set of three time to settle. Without this pause the unplug and the plug could
    // merge into one change that ends on the same four displays, and Dock would have no reason to
    // apply.
    t.run(2s);
    plugProjector(t);
    t.run(2s);
    EXPECT_EQ(t.switches(), (std::vector<std::string>{"Right off"}));
}

TEST(AutomaticPresets, AFailureIsReportedOncePerAttachedSetAndNotTriedInALoop) {
    ShellRig t;
    std::set<std::string> four{t.left, t.middle, t.right, projector};
    t.launch({applyingWhen("Dock", {t.right}, four)});
    // Set after the launch and kept for the rest of the test, so the second attempt further down
    // fails in the same way as the first.
    t.server.failAlways(FakeCall::setEnabled, 9);
    plugProjector(t);
    t.run(2s);
    EXPECT_EQ(t.switches(), (std::vector<std::string>{"Right off -> 9"}));
    EXPECT_THAT(t.notices.shown,
                ElementsAre("Orvane couldn’t complete that change | The display server rejected "
                            "the display change (9)."));
    EXPECT_EQ(t.delegate->lastError(), "The display server rejected the display change (9).");
    // Each round sends a notification and runs 4 s, past the quiet interval and at least one poll
    // tick, with the attached set unchanged throughout.
    for (int again = 0; again < 3; ++again) {
        t.delegate->displaysChanged();
        t.run(4s);
    }
    EXPECT_THAT(t.switches(), IsEmpty());
    EXPECT_EQ(t.notices.shown.size(), 1u);
    // Another set, then this one again: tried once more.
    unplugProjector(t);
    t.run(2s);
    plugProjector(t);
    t.run(2s);
    EXPECT_EQ(t.switches(), (std::vector<std::string>{"Right off -> 9"}));
    EXPECT_EQ(t.notices.shown.size(), 2u);
}

TEST(AutomaticPresets, DoNotDisturbsPresetWinsWhileItsSessionLastsAndTheRuleComesBackAfter) {
    ShellRig t;
    std::set<std::string> four{t.left, t.middle, t.right, projector};
    // Has no set of screens of its own; it takes effect only through the focus selection below.
    const auto quiet = disconnecting("Quiet", {t.left});
    t.launch({quiet, applyingWhen("Dock", {t.right}, four)});
    t.select(quiet.id);
    t.delegate->focusSelectionChanged();
    t.run(1s);
    ASSERT_TRUE(t.controller->focusActive());
    ASSERT_EQ(t.switches(), (std::vector<std::string>{"Left off"}));
    // Completes Dock's set while the focus session is active. The match is held back, not lost: it
    // takes effect once the session has ended, without another plug.
    plugProjector(t);
    t.run(3s);
    EXPECT_THAT(t.switches(), IsEmpty()) << "Do Not Disturb's preset stands";
    EXPECT_THAT(t.notices.shown, IsEmpty());
    // The session ends and restores its setup from before; then the screens' preset applies.
    t.select(std::nullopt);
    t.delegate->focusSelectionChanged();
    t.run(3s);
    // The order matters: the session first gives back Left, which it had darkened, and only then
    // does Dock darken Right. The other way round, the restored setup would overwrite Dock's.
    EXPECT_EQ(t.switches(), (std::vector<std::string>{"Left on", "Right off"}));
    EXPECT_FALSE(t.controller->focusActive());
    EXPECT_EQ(t.notices.shown.size(), 1u);
}

TEST(AutomaticPresets, ScreensThatChangedDuringSleepAreCheckedAfterWakeRecovery) {
    ShellRig t;
    std::set<std::string> four{t.left, t.middle, t.right, projector};
    t.launch({applyingWhen("Dock", {t.right}, four)});
    // Plugged in while asleep: no notification came.
    t.server.add({.id = projectorID, .uuid = projector, .screenName = "Projector"});
    t.delegate->woke();
    // Poll ticks fall within these 6 s and could already see the projector, so the empty result
    // shows that the check itself waits for the recovery. By 10 s after the wake it has run.
    t.run(6s);
    EXPECT_THAT(t.switches(), IsEmpty()) << "not before wake recovery has finished";
    t.run(4s);
    EXPECT_EQ(t.switches(), (std::vector<std::string>{"Right off"}));
}

} // namespace
} // namespace orvane::test
