/*
 * Drives PresetController on a virtual clock and a fake display server, checking what it says,
 * what it stores and what ends up lit. A test saves presets in a temporary HOME, builds the
 * controller from them, then starts a task and runs the clock until the task ends, so waits of
 * several seconds cost no real time. Outcomes are read from two sides: the controller's own
 * fields, and the server's lit displays and call log. Faults and switching delays are set on the
 * server before the step they should affect. The cases cover applying, Focus sessions, wake
 * recovery, saving, and the notifications sent to observers.
 */
#include "Orvane/Presets/PresetController.hpp"

#include "OrvaneCore/Errors.hpp"
#include "support/ControllerRig.hpp"
#include "support/Failures.hpp"
#include "support/FakeDisplayServer.hpp"
#include "support/RecordingPorts.hpp"
#include "support/TemporaryFiles.hpp"
#include "support/VirtualClock.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <sstream>

namespace orvane::test {
namespace {

using namespace std::chrono_literals;
using Field = PresetController::Field;

// Three lit external displays side by side.
constexpr DisplayNumber leftID = 11;
constexpr DisplayNumber middleID = 12;
constexpr DisplayNumber rightID = 13;
const std::string left = "AAAAAAAA-0000-4000-8000-000000000011";
const std::string middle = "BBBBBBBB-0000-4000-8000-000000000012";
const std::string right = "CCCCCCCC-0000-4000-8000-000000000013";

// Streams the duration as a double number of seconds, so 250ms gives "0.25s" and 2s gives "2s".
// Expected times can then be written as plain text, and a failed comparison prints something
// readable.
std::string seconds(Clock::Duration duration) {
    std::ostringstream text;
    text << std::chrono::duration<double>(duration).count() << "s";
    return text.str();
}

// A display list as "<uuid> on|off", in its order.
std::vector<std::string> describe(const std::vector<Display>& list) {
    std::vector<std::string> result;
    for (const auto& d : list) {
        result.push_back(d.uuid + (d.active ? " on" : " off"));
    }
    return result;
}

// How a started task ended.
struct Outcome {
    bool done = false;
    std::string error; // the failure's sentence, "" when it succeeded
};

class PresetControllerTest : public ::testing::Test {
protected:
    // The displays are added before any controller exists, so the first list a controller reads
    // already holds all three.
    PresetControllerTest() {
        server.add({.id = leftID, .uuid = left, .screenName = "Left"});
        server.add({.id = middleID, .uuid = middle, .screenName = "Middle"});
        server.add({.id = rightID, .uuid = right, .screenName = "Right"});
    }

    ~PresetControllerTest() override {
        // Before the clock: a wake task still waiting must end quietly.
        controller.reset();
    }

    // Replaces the controller held by the fixture. The returned reference dies with the next call
    // or with controller.reset(). Anything the controller should find at its start, such as
    // presets, owned displays or a dark display, has to be set up before this call.
    PresetController& make() {
        auto manager = std::make_unique<DisplayManager>(server, defaults, errors);
        controller = std::make_unique<PresetController>(std::move(manager), clock,
                                                        PresetRepository::standard(), bridge());
        return *controller;
    }

    // Makes the controller with these presets saved in the presets file.
    PresetController& makeWith(const std::vector<DisplayPreset>& presets) {
        // Saving one preset after another into the collection keeps their order and puts them
        // through the collection's own save. The file is then written before make(), because the
        // controller reads it when it starts.
        PresetCollection collection;
        for (const auto& preset : presets) {
            collection.save(preset);
        }
        PresetRepository::standard().write(collection);
        return make();
    }

    // Starts `task` and runs the virtual clock until it has ended.
    Outcome run(Task<void> task) {
        // The handle outlives the run, so the failure can be read after the task has ended. Time
        // moves only as far as the task needs, and later expectations on clock.elapsed() depend on
        // that.
        const TaskHandle handle = start(std::move(task));
        clock.runUntil([&] { return handle.isDone(); });
        return outcome(handle);
    }

    // The stored exception is thrown again because that is how its type and message can be
    // reached. Only Error is caught: an exception of another type leaves this function and fails
    // the test, so it cannot pass for an empty error.
    static Outcome outcome(const TaskHandle& handle) {
        Outcome result{handle.isDone(), ""};
        if (const auto failure = handle.failure()) {
            try {
                std::rethrow_exception(failure);
            } catch (const Error& error) {
                result.error = error.message();
            }
        }
        return result;
    }

    // Asks the server and not the controller, so a test can tell what is really lit from what the
    // controller believes. The map is keyed by uuid, the same shape as lastConfiguration() and the
    // Focus snapshot, and can be compared with them directly.
    std::map<std::string, bool> lit() {
        std::map<std::string, bool> result;
        for (const auto& [id, name] :
             {std::pair{leftID, left}, std::pair{middleID, middle}, std::pair{rightID, right}}) {
            result[name] = server.lit(id);
        }
        return result;
    }

    // Records "<time> isBusy=<value>" for every notification of the busy flag.
    std::vector<std::string> busyLog;
    // Needs a controller, so call it after make(). The caller keeps the returned subscription in a
    // local for as long as it wants entries. The value is read from the controller inside the
    // notification, so the log shows what an observer would see at that moment.
    PresetController::Observers::Subscription watchBusy() {
        return controller->observe([this](Field field) {
            if (field == Field::isBusy) {
                busyLog.push_back(seconds(clock.elapsed()) + " " +
                                  (controller->isBusy() ? "busy" : "idle"));
            }
        });
    }

    // The presets file and the Focus catalogue live in this HOME.
    TemporaryHome home;
    static FocusBridge bridge() { return FocusBridge::standard(nullptr); }
    static std::filesystem::path presetsFile() { return PresetRepository::standard().url(); }
    static PresetCollection presetsOnDisk() { return PresetRepository::standard().load(); }
    static bool cataloguePublished() {
        return std::filesystem::exists(*FocusBridge::standardFolder() / "catalogue.json");
    }
    // The catalogue's names, in order.
    static std::vector<std::string> catalogue() {
        std::vector<std::string> names;
        for (const auto& entry : bridge().entries()) {
            names.push_back(entry.name);
        }
        return names;
    }

    // Order matters from here on: members are destroyed in reverse, so the controller goes before
    // the server, the stores and the clock it was built with. The server's time function reads the
    // clock, which is therefore declared first.
    VirtualClock clock;
    FakeDisplayServer server{[this] { return clock.elapsed(); }};
    MemoryDefaultsStore defaults;
    RecordingErrorLog errors;
    std::unique_ptr<PresetController> controller;
};

// Shared by the test of the single change step and the test of a whole apply: both must end with
// the same sentence.
const std::string neverReported = "Right has not reported that it is disconnected. Orvane has "
                                  "kept its recovery information so you can reconnect it.";

// --- The per-change step -------------------------------------------------------------------

TEST_F(PresetControllerTest, ChangeStepChecksEveryQuarterSecondAndGivesUpAfterFiveSeconds) {
    // One row gives the delay until the switch shows, the virtual time at which the step must end,
    // and the expected failure sentence.
    struct Case {
        std::optional<Clock::Duration> shows; // none: never
        Clock::Duration ends;
        std::string error;
    };
    // Checks fall on multiples of 0.25 s, the first after one wait. A switch that shows at once is
    // therefore noticed at 0.25 s, and one that shows at 1.1 s is missed by the check at 1 s and
    // noticed at 1.25 s. The limit is 20 x 0.25 s = 5 s, and a switch showing exactly then still
    // counts.
    const Case cases[] = {
        {0s, 250ms, ""},
        {1100ms, 1250ms, ""},
        {5s, 5s, ""}, // seen by the 20th check
        {std::nullopt, 5s, neverReported},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shows ? seconds(*c.shows) : "never");
        // A clock and a server of its own for each row: elapsed time starts at zero, so it can be
        // compared with the expected end directly, and no delay carries over from the row before.
        VirtualClock caseClock;
        FakeDisplayServer caseServer{[&] { return caseClock.elapsed(); }};
        caseServer.add({.id = leftID, .uuid = left, .screenName = "Left"});
        caseServer.add({.id = rightID, .uuid = right, .screenName = "Right"});
        if (c.shows) {
            caseServer.switchAfter(rightID, *c.shows);
        } else {
            caseServer.switchNever(rightID);
        }
        MemoryDefaultsStore caseDefaults;
        PresetController caseController(
            std::make_unique<DisplayManager>(caseServer, caseDefaults, errors), caseClock,
            PresetRepository::standard(), bridge());
        // Building the controller may already have listed the displays. Clearing the log here
        // leaves the calls of the step alone to be counted below.
        caseServer.clearLog();

        const TaskHandle handle = start(caseController.set(false, right));
        caseClock.runUntil([&] { return handle.isDone(); });

        EXPECT_EQ(outcome(handle).error, c.error);
        EXPECT_EQ(seconds(caseClock.elapsed()), seconds(c.ends));
        if (!c.shows) {
            // One enumeration to switch, 20 checks after waiting and the last one at once.
            const auto listCalls = std::count(caseServer.log().begin(), caseServer.log().end(),
                                              std::string("displays"));
            EXPECT_EQ(listCalls, 1 + 20 + 1);
        }
    }
}

// --- Applying ------------------------------------------------------------------------------

TEST_F(PresetControllerTest, RefusesWhileBusyAndUnknownPresetsBeforeReadingAnything) {
    // The preset exists and its display is attached, so the refusals below can come only from the
    // busy flag.
    const auto preset = disconnecting("Desk", {right});
    auto& c = makeWith({preset});
    const std::string busy = "Another display change is in progress. Try again shortly.";
    const std::string focusBusy =
        "A display change is in progress. Do Not Disturb will retry shortly.";
    const std::string deleted =
        "This preset was deleted. Choose another in Do Not Disturb Settings.";

    // Cleared after the controller is built, so the empty log expected at the end speaks for the
    // refused calls alone.
    server.clearLog();
    c.setBusy(true);
    EXPECT_EQ(run(c.apply(preset.id, false)).error, busy);
    EXPECT_EQ(run(c.apply(preset.id, true)).error, busy);
    EXPECT_EQ(run(c.focusChanged(preset.id, true)).error, focusBusy);
    // The busy test comes before the comparison with the current preset.
    EXPECT_EQ(run(c.focusChanged(std::nullopt, true)).error, focusBusy);
    // The flag has to be lowered first, or the unknown id would be answered with the busy sentence
    // instead.
    c.setBusy(false);
    EXPECT_EQ(run(c.apply(Uuid::random(), false)).error, deleted);

    // No entry at all, not even a listing: the refusals come before the display server is asked
    // anything. The Focus session, the flag and the lit displays are untouched as well.
    EXPECT_THAT(server.log(), ::testing::IsEmpty());
    EXPECT_EQ(c.focus(), FocusSession{});
    EXPECT_FALSE(c.isBusy());
    EXPECT_EQ(lit(), (std::map<std::string, bool>{{left, true}, {middle, true}, {right, true}}));
}

TEST_F(PresetControllerTest, AppliesAPresetAndSaysHowManySavedScreensAreMissing) {
    auto homePreset = disconnecting("Home", {right});
    // Three saved displays, of which only the middle one is attached. That leaves two for the
    // message to count.
    auto travel = disconnecting("Travel", {middle, "DDDDDDDD-0000-4000-8000-000000000014",
                                           "EEEEEEEE-0000-4000-8000-000000000015"});
    auto away = disconnecting("Away", {"FFFFFFFF-0000-4000-8000-000000000016"});
    auto& c = makeWith({homePreset, travel, away});

    EXPECT_EQ(run(c.apply(homePreset.id, false)).error, "");
    EXPECT_EQ(c.message(), "Applied Home.");
    EXPECT_EQ(c.activePreset(), homePreset.id);
    EXPECT_EQ(lit(), (std::map<std::string, bool>{{left, true}, {middle, true}, {right, false}}));
    // A successful apply also records the setup it reached. Wake recovery later compares against
    // this record, so it must match what is really lit.
    EXPECT_EQ(c.lastConfiguration(), lit());
    EXPECT_FALSE(c.isBusy());

    EXPECT_EQ(run(c.apply(travel.id, false)).error, "");
    EXPECT_EQ(c.message(), "Applied Travel. 2 saved displays are not attached.");
    EXPECT_EQ(c.activePreset(), travel.id);
    // Connections first: the right display comes back before the middle one goes dark.
    EXPECT_EQ(lit(), (std::map<std::string, bool>{{left, true}, {middle, false}, {right, true}}));
    EXPECT_EQ(c.lastConfiguration(), lit());
    // The dark display stays in the list, which is why three entries are expected with two
    // displays lit. Without it a user could not pick the display to switch it on again.
    ASSERT_EQ(c.displays().size(), 3u);
    EXPECT_FALSE(c.displays()[1].active); // "Middle", the dark one the application owns

    // One missing display takes the singular.
    EXPECT_EQ(run(c.apply(away.id, false)).error, "");
    EXPECT_EQ(c.message(), "Applied Away. 1 saved display is not attached.");
}

TEST_F(PresetControllerTest, ADisplayThatNeverReportsFailsAfterFiveSecondsAndIsRolledBack) {
    auto first = disconnecting("First", {left});
    auto second = disconnecting("Second", {right});
    auto& c = makeWith({first, second});
    // Applied for a Focus, so that no takeover clears the active preset beforehand.
    ASSERT_EQ(run(c.apply(first.id, true)).error, "");
    ASSERT_EQ(c.activePreset(), first.id);
    // Left is dark and the others are lit. The rollback has to come back to this state, not to one
    // with everything lit.
    const auto before = lit();
    server.switchNever(rightID);
    // Watching starts after the first apply, so the log holds the failing change alone.
    auto busy = watchBusy();
    // The first apply took one check, so the clock stands at 0.25 s here. The times in the busy
    // log below are absolute and include it.
    const auto started = clock.elapsed();

    // The left display is switched on (shown after the first check, 0.25 s), then the right one
    // never reports going dark (20 checks, 5 s) and the left one is switched off again.
    EXPECT_EQ(run(c.apply(second.id, true)).error, neverReported);
    // 0.25 s to light the left display, 5 s waiting for the right one and 0.25 s to switch the
    // left one off again make 5.5 s. Counted from the start at 0.25 s, the flag drops at 5.75 s.
    EXPECT_EQ(seconds(clock.elapsed() - started), "5.5s");
    EXPECT_EQ(lit(), before);
    // The active preset is cleared even though the rollback brought back exactly the setup of
    // First.
    EXPECT_EQ(c.activePreset(), std::nullopt);
    EXPECT_FALSE(c.isBusy());
    EXPECT_EQ(c.message(), "Applied First."); // the caller shows the failure
    // One change from start to end, however long the checks and the rollback took.
    EXPECT_EQ(busyLog, (std::vector<std::string>{"0.25s busy", "5.75s idle"}));
}

TEST_F(PresetControllerTest, AFailureThatLeavesTheSetupChangedIsShownInTheDisplayList) {
    // The right display is dark and owned; B lights it and switches the middle one off.
    defaults.setValue(DisplayManager::ownedKey, nlohmann::json::array({right}));
    // The dark display is recorded as owned before the controller is built. It therefore starts
    // with the right display in its list and marked off, as the assertion below confirms.
    server.display(rightID).active = false;
    auto b = disconnecting("B", {middle});
    auto& c = makeWith({b});
    ASSERT_THAT(describe(c.displays()), ::testing::Contains(right + " off"));
    // The middle display's switch fails, and so does the rollback's switch-off of the right one.
    server.failOn(FakeCall::complete, -3, 2);
    // The last argument picks which completion fails. The first lights the right display and
    // succeeds, the second should darken the middle one and fails with -3, and the third is the
    // rollback and fails with -4. The sentence carries the rollback's code.
    server.failOn(FakeCall::complete, -4, 3);

    EXPECT_EQ(
        run(c.apply(b.id, false)).error,
        "The preset could not be applied and some displays could not be restored. Use "
        "Reconnect All Displays. The display server could not apply the display change (-4).");
    ASSERT_EQ(lit(), (std::map<std::string, bool>{{left, true}, {middle, true}, {right, true}}));
    // The list said the right display was off before the apply. The failed rollback leaves it lit,
    // so the list must be read again on the failure path too, or it would keep showing the old
    // state.
    EXPECT_THAT(describe(c.displays()),
                ::testing::UnorderedElementsAre(left + " on", middle + " on", right + " on"));
}

// --- Focus -------------------------------------------------------------------------------

TEST_F(PresetControllerTest, FocusFromOnePresetToAnotherRestoresTheSetupFromBeforeTheFirst) {
    // A darkens right, then B lights right and darkens middle. The snapshot must still be the
    // setup from before A: if it were taken again on the change to B, the end of the Focus would
    // bring back A's setup with the right display dark.
    auto a = disconnecting("A", {right});
    auto b = disconnecting("B", {middle});
    auto& c = makeWith({a, b});
    const auto original = lit();

    ASSERT_EQ(run(c.focusChanged(a.id, true)).error, "");
    EXPECT_TRUE(c.focusActive());
    EXPECT_EQ(c.activePreset(), a.id);
    ASSERT_EQ(run(c.focusChanged(b.id, true)).error, "");
    EXPECT_EQ(lit(), (std::map<std::string, bool>{{left, true}, {middle, false}, {right, true}}));
    EXPECT_EQ(c.focus().snapshot, original);

    // An empty preset id reports that the Focus has ended.
    ASSERT_EQ(run(c.focusChanged(std::nullopt, true)).error, "");
    EXPECT_EQ(lit(), original);
    EXPECT_EQ(c.message(), "Restored the display setup from before Do Not Disturb.");
    EXPECT_FALSE(c.focusActive());
    EXPECT_EQ(c.activePreset(), std::nullopt);
    EXPECT_EQ(c.focus(), FocusSession{});
    EXPECT_EQ(c.lastConfiguration(), original);
}

TEST_F(PresetControllerTest, AFailedRestoreAtTheFocusEndRelightsItsDisplaysAndKeepsTheSession) {
    auto a = disconnecting("A", {right});
    auto& c = makeWith({a});
    const auto original = lit();
    ASSERT_EQ(run(c.focusChanged(a.id, true)).error, "");
    ASSERT_FALSE(lit()[right]);
    // Copied before the failure, so the comparison below shows that the session, with its
    // snapshot, came through the failed restore unchanged.
    const FocusSession session = c.focus();

    // The fault strikes the restore's own attempt to light the right display. That the display is
    // lit afterwards shows a later attempt went through.
    server.failOn(FakeCall::setEnabled, 1001);
    EXPECT_EQ(run(c.focusChanged(std::nullopt, true)).error,
              "The display server rejected the display change (1001).");
    EXPECT_EQ(lit(), original) << "the display the Focus switched off must not stay dark";
    EXPECT_EQ(c.focus(), session);
    EXPECT_TRUE(c.focusActive());
    EXPECT_FALSE(c.isBusy());
    // The failure path refreshes the list as well: the display the Focus had darkened must read as
    // on again.
    EXPECT_EQ(describe(c.displays()),
              (std::vector<std::string>{left + " on", middle + " on", right + " on"}));
}

TEST_F(PresetControllerTest, AFocusWhoseFirstApplyFailedAppliesTheSamePresetWhenItComesAgain) {
    auto a = disconnecting("A", {right});
    auto& c = makeWith({a});
    server.failOn(FakeCall::complete, -3);
    EXPECT_EQ(run(c.focusChanged(a.id, true)).error,
              "The display server could not apply the display change (-3).");
    EXPECT_TRUE(lit()[right]);
    // No session may remain after a failed first apply. A repeated report of the current preset
    // applies nothing, so a leftover session would turn the second report below into a no-op and
    // leave the right display lit.
    EXPECT_EQ(c.focus(), FocusSession{});
    EXPECT_FALSE(c.focusActive());

    EXPECT_EQ(run(c.focusChanged(a.id, true)).error, "");
    EXPECT_FALSE(lit()[right]);
    EXPECT_EQ(c.activePreset(), a.id);
    EXPECT_TRUE(c.focusActive());
}

// An apply with false as its second argument counts as the user's own choice and takes over from
// the Focus. The end of the Focus then has nothing to restore, even though it is reported with the
// restore option on.
TEST_F(PresetControllerTest, APresetAppliedByHandDuringAFocusMeansNothingIsRestored) {
    auto a = disconnecting("A", {right});
    auto b = disconnecting("B", {middle});
    auto& c = makeWith({a, b});

    ASSERT_EQ(run(c.focusChanged(a.id, true)).error, "");
    ASSERT_EQ(run(c.apply(b.id, false)).error, "");
    EXPECT_FALSE(c.focusActive());
    const auto byHand = lit();
    EXPECT_EQ(byHand, (std::map<std::string, bool>{{left, true}, {middle, false}, {right, true}}));

    // The check below looks only at calls made for the end of the Focus. The server may still be
    // read, but no configuration change may begin.
    server.clearLog();
    ASSERT_EQ(run(c.focusChanged(std::nullopt, true)).error, "");
    EXPECT_EQ(lit(), byHand);
    EXPECT_THAT(server.log(), ::testing::Not(::testing::Contains(::testing::HasSubstr("begin"))));
    EXPECT_EQ(c.message(), "Applied B.");
    EXPECT_FALSE(c.focusActive());
    // The active preset is cleared when the Focus ends, although the displays stay as B left them.
    EXPECT_EQ(c.activePreset(), std::nullopt);
    EXPECT_EQ(c.focus(), FocusSession{});
    EXPECT_EQ(c.lastConfiguration(), byHand);
}

// The option that counts is the one from the last report that named a preset. In the four rows the
// value sent at the end is the opposite of the outcome, so a controller that used that value would
// fail every row.
TEST_F(PresetControllerTest, TheSessionsRestoreOptionDecidesWhenTheFocusEnds) {
    struct Case {
        bool onEnter;
        std::optional<bool> sameAgain; // the same preset reported again with this option
        bool onEnd;
        bool restored;
    };
    const Case cases[] = {
        {true, std::nullopt, false, true},
        {false, std::nullopt, true, false},
        {true, false, true, false},
        {false, true, false, true},
    };
    auto a = disconnecting("A", {right});
    auto& c = makeWith({a});
    const auto original = lit();
    for (const auto& k : cases) {
        SCOPED_TRACE(::testing::Message()
                     << k.onEnter << " " << k.sameAgain.value_or(-1) << " " << k.onEnd);
        ASSERT_EQ(run(c.focusChanged(a.id, k.onEnter)).error, "");
        ASSERT_FALSE(lit()[right]);
        if (k.sameAgain) {
            // Cleared so that the repeated report is judged by its own calls: it may change the
            // stored option but must not touch the displays.
            server.clearLog();
            ASSERT_EQ(run(c.focusChanged(a.id, *k.sameAgain)).error, "");
            EXPECT_THAT(server.log(), ::testing::IsEmpty()); // nothing applied again
        }
        ASSERT_EQ(run(c.focusChanged(std::nullopt, k.onEnd)).error, "");
        EXPECT_EQ(lit()[right], k.restored);
        EXPECT_EQ(c.focus(), FocusSession{});
        EXPECT_FALSE(c.focusActive());
        EXPECT_EQ(c.activePreset(), std::nullopt);
        // Back to the start for the next case.
        ASSERT_NO_THROW(server.display(rightID).active = true);
    }
    EXPECT_EQ(lit(), original);
}

// --- Wake recovery -------------------------------------------------------------------------

TEST_F(PresetControllerTest, AWakeDuringAnApplyCancelsItReconnectsAndWaitsForTheBusyFlag) {
    auto desk = disconnecting("Desk", {right});
    auto& c = makeWith({desk});
    c.recordConfiguration(); // everything lit
    // The switch-off takes effect 2 s after it is asked for, which leaves the apply waiting when
    // the wake arrives at 0.5 s.
    server.switchAfter(rightID, 2s);
    auto busy = watchBusy();

    const TaskHandle applying = start(c.apply(desk.id, false));
    clock.advance(500ms);
    c.wakeRecovery();
    // The recovery's reconnection shows at once.
    server.switchAfter(rightID, 0s);
    clock.runUntil([&] { return applying.isDone(); });

    EXPECT_EQ(outcome(applying).error, "Display change cancelled after wake or unlock.");
    // The cancelled apply does not end at 0.5 s. It ends at 2 s, the moment the pending switch-off
    // takes effect, and the right display is then lit again with no further wait.
    EXPECT_EQ(seconds(clock.elapsed()), "2s");
    EXPECT_TRUE(lit()[right]);
    // The display is lit again, so the manager must no longer count it as one it holds dark.
    EXPECT_THAT(c.manager().owned(), ::testing::IsEmpty());
    EXPECT_EQ(c.activePreset(), std::nullopt);

    // Lets the waiting wake task run its passes. The setup already matches the recorded one, so a
    // pass has nothing to switch and raises and lowers the flag at the same instant.
    clock.runAll();
    EXPECT_TRUE(c.wakeTask().isDone());
    // The wake task came due at 1.5 s, found the flag raised and looked again every 0.25 s
    // until it was lowered; its three passes follow 2 and 4 s apart.
    EXPECT_EQ(busyLog,
              (std::vector<std::string>{"0s busy", "2s idle", "2.25s busy", "2.25s idle",
                                        "4.25s busy", "4.25s idle", "8.25s busy", "8.25s idle"}));
    EXPECT_EQ(c.message(), std::nullopt);
}

TEST_F(PresetControllerTest, OfTwoWakesHalfASecondApartOnlyTheSecondRunsItsPasses) {
    // The user had switched the right display off; after the wake the system lights it again.
    defaults.setValue(DisplayManager::ownedKey, nlohmann::json::array({right}));
    server.display(rightID).active = false;
    auto& c = make();
    // Records the right display as off, the setup the wake passes have to bring back.
    c.recordConfiguration();
    ASSERT_EQ(c.lastConfiguration(), (DisplaySetup{{left, true}, {middle, true}, {right, false}}));
    // Set straight on the fake server, so the controller does not hear of it, just as when the
    // system lights a display by itself.
    server.display(rightID).active = true;
    auto busy = watchBusy();

    c.wakeRecovery();
    // Taken now because the second wake puts a new task in its place, and the cancelled one could
    // not be looked up afterwards.
    const TaskHandle first = c.wakeTask();
    clock.advance(500ms);
    c.wakeRecovery();
    clock.runAll();

    EXPECT_TRUE(first.isCancelled());
    EXPECT_FALSE(lit()[right]);
    // Passes at 1.5 s (switching takes one check), 3.75 s and 7.75 s; none at 1 s.
    EXPECT_EQ(busyLog, (std::vector<std::string>{"1.5s busy", "1.75s idle", "3.75s busy",
                                                 "3.75s idle", "7.75s busy", "7.75s idle"}));
    // The first pass switches the display off, and the two later passes find it dark and leave it
    // alone. The 13 in the log entry is rightID.
    EXPECT_EQ(std::count(server.log().begin(), server.log().end(), "set(13,off)"), 1);
}

TEST_F(PresetControllerTest, AFailedWakePassSaysSoAndTheNextPassStillRuns) {
    defaults.setValue(DisplayManager::ownedKey, nlohmann::json::array({right}));
    server.display(rightID).active = false;
    auto& c = make();
    c.recordConfiguration();
    server.display(rightID).active = true;
    // One fault, which the first pass uses up. The next pass meets a working server.
    server.failOn(FakeCall::complete, -7);

    c.wakeRecovery();
    // The first pass comes 1 s after the wake, so this advance reaches it and stops well before
    // the second, 2 s later.
    clock.advance(1s);
    EXPECT_EQ(c.message(),
              "Could not restore the previous display setup: The display server could not apply "
              "the display change (-7).");
    EXPECT_TRUE(lit()[right]);
    clock.runAll();
    EXPECT_FALSE(lit()[right]);
}

TEST_F(PresetControllerTest, ATakeoverOrTheControllersEndStopsTheWakeTaskQuietly) {
    defaults.setValue(DisplayManager::ownedKey, nlohmann::json::array({right}));
    server.display(rightID).active = false;
    auto& c = make();
    c.recordConfiguration();
    server.display(rightID).active = true;
    // The pass begins at 1 s and its switch shows at 2 s, so 1.1 s falls inside the wait.
    server.switchAfter(rightID, 1s);

    c.wakeRecovery();
    clock.advance(1100ms); // inside the first pass, waiting for the switch to show
    ASSERT_TRUE(c.isBusy());
    c.manualOverride();
    clock.runAll();
    EXPECT_TRUE(c.wakeTask().isDone());
    EXPECT_FALSE(c.isBusy());
    // Being stopped by the user is not a failure, so no message may appear.
    EXPECT_EQ(c.message(), std::nullopt);

    // Destroyed while its wake task waits inside a pass: the task must not touch it again.
    server.display(rightID).active = true;
    c.wakeRecovery();
    clock.advance(1100ms);
    // The handle has to be fetched before the reset, which leaves c dangling. After it, running
    // the clock wakes the task while no controller exists.
    const TaskHandle task = c.wakeTask();
    controller.reset();
    clock.runAll();
    EXPECT_TRUE(task.isDone());
}

// --- Saving and deleting -------------------------------------------------------------------

TEST_F(PresetControllerTest, SavesAndDeletesOnACopyThatIsWrittenFirst) {
    auto desk = disconnecting("Desk", {right});
    auto sofa = disconnecting("Sofa", {left});
    auto& c = makeWith({desk});
    EXPECT_EQ(catalogue(), (std::vector<std::string>{"Desk"})); // published at start

    auto renamed = desk;
    // The copy keeps its id, so saving it replaces Desk at index 0 instead of adding an entry. The
    // spaces around the name are trimmed, and desk.id goes on identifying the renamed preset
    // further down.
    renamed.name = "  Work  ";
    c.save(renamed);
    c.save(sofa);
    EXPECT_EQ(c.message(), "Saved Sofa.");
    ASSERT_EQ(c.collection().presets.size(), 2u);
    EXPECT_EQ(c.collection().presets[0].name, "Work");
    EXPECT_EQ(presetsOnDisk(), c.collection());
    EXPECT_EQ(catalogue(), (std::vector<std::string>{"Work", "Sofa"}));

    // A failed validation or write leaves the collection, and the file, as they were.
    const auto kept = c.collection();
    // The raw bytes are kept because a loaded collection could compare equal even after the file
    // had been rewritten differently.
    const std::string keptBytes = readBytes(presetsFile());
    // "work" clashes with the saved "Work": names are compared without regard to case.
    EXPECT_EQ(failureOf([&] { c.save(disconnecting("work", {middle})); }),
              "A preset already has that name. Choose another name.");
    // The good file is moved aside so that it can be put back and compared byte for byte once the
    // failing writes are over.
    std::filesystem::rename(presetsFile(), presetsFile().string() + ".aside");
    std::filesystem::create_directory(presetsFile()); // the file cannot be replaced now
    EXPECT_THAT(failureOf([&] { c.save(disconnecting("Third", {middle})); }),
                ::testing::HasSubstr(presetsFile().string()));
    EXPECT_THAT(failureOf([&] { c.remove(sofa.id); }),
                ::testing::HasSubstr(presetsFile().string()));
    EXPECT_EQ(c.collection(), kept);
    // Still the text of the last successful save: a failed save or delete throws to its caller and
    // does not set the message.
    EXPECT_EQ(c.message(), "Saved Sofa.");
    // std::filesystem::remove deletes a directory only if it is empty, so this would throw if a
    // failed write had left something inside it.
    std::filesystem::remove(presetsFile());
    std::filesystem::rename(presetsFile().string() + ".aside", presetsFile());
    EXPECT_EQ(readBytes(presetsFile()), keptBytes);

    // Refused while a display change is under way.
    c.setBusy(true);
    EXPECT_EQ(failureOf([&] { c.save(disconnecting("Third", {middle})); }),
              "Wait for the display change to finish.");
    EXPECT_EQ(failureOf([&] { c.remove(sofa.id); }), "Wait for the display change to finish.");
    c.setBusy(false);
    EXPECT_EQ(c.collection(), kept);
    EXPECT_EQ(readBytes(presetsFile()), keptBytes);

    // Deleting another preset keeps the active one; deleting the active one clears it.
    ASSERT_EQ(run(c.apply(desk.id, false)).error, "");
    c.remove(sofa.id);
    EXPECT_EQ(c.activePreset(), desk.id);
    EXPECT_EQ(c.message(), "Preset deleted.");
    c.remove(desk.id);
    EXPECT_EQ(c.activePreset(), std::nullopt);
    EXPECT_EQ(c.collection(), PresetCollection{});
    EXPECT_EQ(presetsOnDisk(), PresetCollection{});
    EXPECT_THAT(catalogue(), ::testing::IsEmpty());

    // A catalogue that cannot be published does not undo the save.
    const auto shared = *FocusBridge::standardFolder();
    std::filesystem::remove_all(shared);
    // A plain file now sits where the catalogue's folder belongs, so publishing must fail while
    // the presets file can still be written.
    writeBytes(shared, "in the way");
    c.save(sofa);
    EXPECT_EQ(presetsOnDisk(), c.collection());
    ASSERT_TRUE(c.message());
    EXPECT_THAT(*c.message(), ::testing::StartsWith("Presets are saved, but Do Not Disturb could "
                                                    "not refresh: "));
}

TEST_F(PresetControllerTest, AnUnreadablePresetsFileBlocksSavingAndDeletingAndStaysAsItWas) {
    // Nothing has written presets in this test yet, so the folder has to be made by hand.
    std::filesystem::create_directories(presetsFile().parent_path());
    const std::string bytes = "{\"presets\": [ {\"id\": \"not a uuid\"} ]}\n";
    writeBytes(presetsFile(), bytes);
    // Compared at the end together with the bytes, so that rewriting the file with identical
    // content is noticed too.
    const auto before = stamp(presetsFile());

    auto& c = make();
    ASSERT_TRUE(c.loadError());
    ASSERT_TRUE(c.message());
    const std::string prefix = "Could not load presets: ";
    ASSERT_THAT(*c.message(), ::testing::StartsWith(prefix));
    // What follows the prefix is the load failure itself. Saving and deleting must later fail with
    // exactly this text.
    const std::string reason = c.message()->substr(prefix.size());
    EXPECT_FALSE(reason.empty());
    EXPECT_EQ(c.collection(), PresetCollection{});
    EXPECT_EQ(c.displays().size(), 3u);
    EXPECT_FALSE(cataloguePublished());

    // The load failure itself.
    for (const auto& call : std::vector<std::function<void()>>{
             [&] { c.save(disconnecting("Desk", {right})); }, [&] { c.remove(Uuid::random()); }}) {
        // Deleting gets the load failure even for an id that does not exist, so the load error is
        // tested before the id is looked up. Writing the empty collection here would wipe out the
        // user's file.
        EXPECT_EQ(failureOf(call), reason);
    }
    // Applying does not report the load failure: it looks in the empty collection and finds no
    // such preset.
    EXPECT_EQ(run(c.apply(Uuid::random(), false)).error,
              "This preset was deleted. Choose another in Do Not Disturb Settings.");

    EXPECT_EQ(readBytes(presetsFile()), bytes);
    EXPECT_EQ(stamp(presetsFile()), before);
    EXPECT_FALSE(cataloguePublished());
    EXPECT_EQ(c.collection(), PresetCollection{});
}

// --- Observers -----------------------------------------------------------------------------

// A view that redraws from notifications only: it copies a field when told that it changed.
// If any change went untold, its copy differs from the controller afterwards.
struct MirrorView {
    explicit MirrorView(PresetController& c) : controller(c) {
        // The callback captures this, so a view must not be copied or moved while subscribed. It
        // must also go before the controller, which it holds by reference.
        subscription = c.observe([this](Field field) {
            ++counts[field];
            switch (field) {
            case Field::collection:
                collection = controller.collection();
                break;
            case Field::displays:
                displays = describe(controller.displays());
                break;
            case Field::isBusy:
                // Appended and not overwritten, because the whole sequence of raises and lowers is
                // checked at the end of the test.
                busy.push_back(controller.isBusy());
                break;
            case Field::message:
                message = controller.message();
                break;
            case Field::activePreset:
                activePreset = controller.activePreset();
                break;
            case Field::focusActive:
                focusActive = controller.focusActive();
                break;
            }
        });
    }
    void expectInStep() const {
        EXPECT_EQ(collection, controller.collection());
        EXPECT_EQ(displays, describe(controller.displays()));
        // With no notification yet the mirror assumes idle, the state a new controller is in.
        EXPECT_EQ(busy.empty() ? false : busy.back(), controller.isBusy());
        EXPECT_EQ(message, controller.message());
        EXPECT_EQ(activePreset, controller.activePreset());
        EXPECT_EQ(focusActive, controller.focusActive());
    }

    PresetController& controller;
    PresetCollection collection;
    std::vector<std::string> displays;
    std::vector<bool> busy;
    std::optional<std::string> message;
    std::optional<Uuid> activePreset;
    bool focusActive = false;
    std::map<Field, int> counts;
    // Declared last and so destroyed first, while the fields its callback writes to still exist.
    PresetController::Observers::Subscription subscription;
};

TEST_F(PresetControllerTest, ObserversAreToldOfEveryChangeOfEachPublishedField) {
    auto a = disconnecting("A", {right});
    auto b = disconnecting("B", {middle});
    auto& c = makeWith({a});
    MirrorView view(c);
    // The mirror starts empty; a save and a refresh bring everything it shows into step.
    c.save(b);
    c.refreshDisplays();
    view.expectInStep();

    const std::vector<std::pair<std::string, std::function<void()>>> steps = {
        {"focus A", [&] { ASSERT_EQ(run(c.focusChanged(a.id, true)).error, ""); }},
        {"apply B by hand", [&] { ASSERT_EQ(run(c.apply(b.id, false)).error, ""); }},
        {"focus ends", [&] { ASSERT_EQ(run(c.focusChanged(std::nullopt, true)).error, ""); }},
        {"focus B", [&] { ASSERT_EQ(run(c.focusChanged(b.id, true)).error, ""); }},
        {"failed apply",
         [&] {
             // The fault is set inside the step, right before the apply it is meant for, so that
             // no earlier step can use it up.
             server.failOn(FakeCall::complete, -3);
             ASSERT_NE(run(c.apply(a.id, true)).error, "");
         }},
        {"wake",
         [&] {
             c.wakeRecovery();
             clock.runAll();
         }},
        {"delete A", [&] { c.remove(a.id); }},
        {"busy by hand", [&] { c.setBusy(true); }},
        {"message by hand", [&] { c.setMessage("Hello."); }},
        {"display gone",
         [&] {
             c.setBusy(false);
             server.remove(leftID);
             c.refreshDisplays();
         }},
    };
    // Comparing after each step, under the step's name, points to the change that went untold. An
    // ASSERT inside a step returns from that lambda alone, so the comparison and the later steps
    // still run.
    for (const auto& [name, step] : steps) {
        SCOPED_TRACE(name);
        step();
        view.expectInStep();
    }
    // Every field was told at least once, and each display change was bracketed by the flag.
    for (const auto field : {Field::collection, Field::displays, Field::isBusy, Field::message,
                             Field::activePreset, Field::focusActive}) {
        EXPECT_GT(view.counts[field], 0) << static_cast<int>(field);
    }
    // Eight pairs: one each for focus A, B by hand, focus B and the failed apply, three for the
    // wake passes, and one raised by hand and lowered in the last step. The end of the Focus adds
    // none, because the preset applied by hand left nothing to restore.
    EXPECT_EQ(view.busy, (std::vector<bool>{true, false, true, false, true, false, true, false,
                                            true, false, true, false, true, false, true, false}));
}

} // namespace
} // namespace orvane::test
