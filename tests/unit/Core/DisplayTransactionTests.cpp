/*
 * Drives the apply and restore of DisplayTransaction against screens that change only through the
 * steps handed in, then compares the recorded calls, the error and the final screens. The Rig
 * keeps the screens, the log, the failures to inject and a generation counter; work counts as
 * overtaken once that counter differs from the value captured with its predicate. Waits run on a
 * virtual clock, so an overtaking at a given time falls in a known change. The last tests cancel a
 * task in the middle of a change and run tasks whose step lambdas are already destroyed.
 */
#include "OrvaneCore/DisplayTransaction.hpp"

#include "OrvaneCore/Clock.hpp"
#include "OrvaneCore/Errors.hpp"
#include "support/VirtualClock.hpp"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace orvane {
namespace {

using namespace std::chrono_literals;
using test::VirtualClock;
using Log = std::vector<std::string>;

const std::string changeCancelled = "Display change cancelled after wake or unlock.";
const std::string restorationCancelled = "Display restoration cancelled after wake or unlock.";
// Ends in a space because the cause of the failed rollback is appended, as in the last three table
// cases below.
const std::string rollbackFailed = "The preset could not be applied and some displays could not be "
                                   "restored. Use Reconnect All Displays. ";

PresetScreen on(const std::string& uuid) {
    return {uuid, true, false};
}
PresetScreen off(const std::string& uuid) {
    return {uuid, false, false};
}

std::string setEntry(const DisplayChange& change) {
    return "set " + change.uuid + (change.enabled ? " on" : " off");
}

std::string failureOf(const DisplayChange& change) {
    return "Display " + change.uuid + " did not switch " + (change.enabled ? "on." : "off.");
}

enum class SetFailure {
    Refused,     // nothing changes and the step fails at once
    NotReported, // the display switches but the step's verification gives up
};

// Screens that the transaction switches through its ports, recording every call of `set`,
// `current` and `recovery`. Each `set` waits 0.25 s of virtual time before it ends, so the
// n-th change runs from (n-1)*0.25 s to n*0.25 s; `overtakeAt` bumps the generation at a
// chosen moment in between, as a wake would.
class Rig {
public:
    explicit Rig(std::vector<PresetScreen> screens) : screens_(std::move(screens)) {}

    VirtualClock clock;
    Log log;
    // The count runs on through the rollback: with {3, Refused} and {4, Refused} the third change
    // fails, and so does the first change of the rollback.
    std::map<int, SetFailure> setFailures; // by call number, from 1
    std::set<int> currentFailures;         // by call number, from 1
    int generation = 0;

    const std::vector<PresetScreen>& screens() const { return screens_; }

    void overtakeAt(Clock::Duration when) {
        clock.after(when, [this] { ++generation; });
    }

    DisplayTransaction::SetStep setStep() {
        // set() takes its change by value, so the coroutine frame keeps its own copy after this
        // lambda's parameter is gone. The rig itself is held by pointer and must outlive the task.
        return [this](DisplayChange change) { return set(change); };
    }
    DisplayTransaction::CurrentScreens currentStep() {
        return [this] { return current(); };
    }
    DisplayTransaction::CancelledPredicate cancelledSinceNow() {
        // The generation is captured when this is called, not when the work starts: a bump in
        // between already counts as overtaken.
        return [this, token = generation] { return generation != token; };
    }
    DisplayTransaction::RecoveryAction recoveryStep() {
        return [this] { log.push_back("recovery"); };
    }

    // Not a coroutine itself, so the setup before the change and the generation are taken at the
    // call, while the changes begin only when the returned task runs.
    Task<void> apply(std::vector<DisplayChange> changes) {
        return DisplayTransaction::apply(std::move(changes), PresetTopology::states(screens_),
                                         setStep(), currentStep(), cancelledSinceNow(),
                                         recoveryStep());
    }

    // Runs the work to its end; the error message, or nothing on success.
    std::optional<std::string> run(Task<void> work) {
        try {
            runSync(clock, std::move(work));
            return std::nullopt;
        } catch (const Error& error) {
            return error.message();
        }
    }

private:
    Task<void> set(DisplayChange change) {
        const int call = ++setCalls_;
        log.push_back(setEntry(change));
        const auto failure = setFailures.find(call);
        // A refused change throws before the wait and takes no virtual time. With the third change
        // refused at 500 ms, the rollback's first change runs from 500 to 750 ms, and an
        // overtaking at 600 ms falls inside it.
        if (failure != setFailures.end() && failure->second == SetFailure::Refused) {
            throw DisplayError(failureOf(change));
        }
        // Switched before the wait, so a change that is overtaken or not reported leaves the
        // screen in its new state.
        switchScreen(change);
        co_await sleep(clock, 250ms);
        if (failure != setFailures.end()) {
            throw DisplayError(failureOf(change));
        }
    }

    std::vector<PresetScreen> current() {
        // Logged before it may fail, so a read that throws still shows as "current".
        log.push_back("current");
        if (currentFailures.contains(++currentCalls_)) {
            throw DisplayError("The display list could not be read.");
        }
        return screens_;
    }

    void switchScreen(const DisplayChange& change) {
        for (PresetScreen& screen : screens_) {
            if (screen.uuid == change.uuid) {
                screen.active = change.enabled;
            }
        }
    }

    std::vector<PresetScreen> screens_;
    int setCalls_ = 0;
    int currentCalls_ = 0;
};

struct ApplyCase {
    const char* name;
    std::vector<PresetScreen> screens; // also the setup before (`before`)
    std::vector<DisplayChange> changes;
    std::map<int, SetFailure> setFailures;
    std::set<int> currentFailures;
    bool overtakenAtStart;
    std::optional<Clock::Duration> overtakenAt;
    Log expectedLog;
    std::optional<std::string> expectedError;
    std::vector<PresetScreen> expectedScreens;
};

TEST(DisplayTransaction, ApplyFollowsTheOrderOfChangesRollbackAndRecovery) {
    const std::vector<PresetScreen> fourScreens{on("A"), off("B"), on("C"), on("D")};
    const std::vector<DisplayChange> threeChanges{{"B", true}, {"C", false}, {"D", false}};
    // Listed B first, so that a single pass in list order would switch B off before A on.
    const std::vector<PresetScreen> swapScreens{off("B"), on("A"), off("C")};
    // Once B is on and A is off, only B is lit. A rollback that took B back first would leave no
    // screen lit, so A has to come on before B goes off.
    const std::vector<DisplayChange> swapChanges{{"B", true}, {"A", false}, {"C", true}};

    // The rollback reads the screens before each of its two passes, on and off, and reverses only
    // what differs. If the second change was refused, C is still on and only B is reversed; if it
    // was switched but not reported, C comes on first. An overtaking stops further changes without
    // a rollback, and a failed change keeps its own error. Recovery runs when the work was
    // overtaken or the rollback failed, not after a complete rollback.
    const std::vector<ApplyCase> cases{
        {"empty list", fourScreens, {}, {}, {}, false, {}, {}, std::nullopt, fourScreens},
        {"empty list, overtaken",
         fourScreens,
         {},
         {},
         {},
         true,
         {},
         {"recovery"},
         changeCancelled,
         fourScreens},
        {"all changes made",
         fourScreens,
         threeChanges,
         {},
         {},
         false,
         {},
         {"set B on", "set C off", "set D off"},
         std::nullopt,
         {on("A"), on("B"), off("C"), off("D")}},
        {"overtaken before the first change",
         fourScreens,
         threeChanges,
         {},
         {},
         true,
         {},
         {"recovery"},
         changeCancelled,
         fourScreens},
        {"overtaken between changes (during the second)",
         fourScreens,
         threeChanges,
         {},
         {},
         false,
         300ms,
         {"set B on", "set C off", "recovery"},
         changeCancelled,
         {on("A"), on("B"), off("C"), on("D")}},
        {"overtaken after the last change: nothing rolled back",
         fourScreens,
         threeChanges,
         {},
         {},
         false,
         600ms,
         {"set B on", "set C off", "set D off", "recovery"},
         changeCancelled,
         {on("A"), on("B"), off("C"), off("D")}},
        {"second of three refused: rollback re-reads, third never attempted",
         fourScreens,
         threeChanges,
         {{2, SetFailure::Refused}},
         {},
         false,
         {},
         {"set B on", "set C off", "current", "current", "set B off"},
         "Display C did not switch off.",
         fourScreens},
        {"second of three switched but not reported: rollback reverses it too",
         fourScreens,
         threeChanges,
         {{2, SetFailure::NotReported}},
         {},
         false,
         {},
         {"set B on", "set C off", "current", "set C on", "current", "set B off"},
         "Display C did not switch off.",
         fourScreens},
        {"failing change overtaken meanwhile: recovery, own error, no rollback",
         fourScreens,
         threeChanges,
         {{2, SetFailure::NotReported}},
         {},
         false,
         400ms,
         {"set B on", "set C off", "recovery"},
         "Display C did not switch off.",
         {on("A"), on("B"), off("C"), on("D")}},
        {"rollback switches on before it switches off",
         swapScreens,
         swapChanges,
         {{3, SetFailure::Refused}},
         {},
         false,
         {},
         {"set B on", "set A off", "set C on", "current", "set A on", "current", "set B off"},
         "Display C did not switch on.",
         swapScreens},
        {"rollback overtaken: combined message",
         swapScreens,
         swapChanges,
         {{3, SetFailure::Refused}},
         {},
         false,
         600ms, // during the rollback's switch-on of A
         {"set B on", "set A off", "set C on", "current", "set A on", "current", "recovery"},
         rollbackFailed + restorationCancelled,
         {on("B"), on("A"), off("C")}},
        {"rollback change fails: combined message",
         swapScreens,
         swapChanges,
         {{3, SetFailure::Refused}, {4, SetFailure::Refused}},
         {},
         false,
         {},
         {"set B on", "set A off", "set C on", "current", "set A on", "recovery"},
         rollbackFailed + "Display A did not switch on.",
         {on("B"), off("A"), off("C")}},
        {"rollback cannot read the screens: combined message",
         swapScreens,
         swapChanges,
         {{3, SetFailure::Refused}},
         {2},
         false,
         {},
         {"set B on", "set A off", "set C on", "current", "set A on", "current", "recovery"},
         rollbackFailed + "The display list could not be read.",
         {on("B"), on("A"), off("C")}},
    };

    for (const ApplyCase& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(c.screens);
        rig.setFailures = c.setFailures;
        rig.currentFailures = c.currentFailures;
        // Built before the bump below, since it captures the generation; a task built after the
        // bump would not count as overtaken.
        Task<void> work = rig.apply(c.changes);
        if (c.overtakenAtStart) {
            ++rig.generation;
        }
        if (c.overtakenAt) {
            rig.overtakeAt(*c.overtakenAt);
        }
        EXPECT_EQ(rig.run(std::move(work)), c.expectedError);
        EXPECT_EQ(rig.log, c.expectedLog);
        EXPECT_EQ(rig.screens(), c.expectedScreens);
    }
}

TEST(DisplayTransaction, RestoreTouchesOnlyNamedScreensThatDifferSwitchingOnFirst) {
    Rig rig({on("A"), off("B"), on("C"), off("D"), on("E")});
    // C already fits, D is not named and GONE is not attached, so three changes remain: B on, then
    // A and E off, which at 250 ms each make the 750 ms checked last.
    const DisplaySetup target{{"A", false},
                              {"B", true},
                              {"C", true},
                              {"E", false},
                              {"GONE", true}}; // D not named; GONE not attached
    EXPECT_EQ(rig.run(DisplayTransaction::restore(target, rig.setStep(), rig.currentStep(),
                                                  rig.cancelledSinceNow())),
              std::nullopt);
    EXPECT_EQ(rig.log, (Log{"current", "set B on", "current", "set A off", "set E off"}));
    EXPECT_EQ(rig.screens(),
              (std::vector<PresetScreen>{off("A"), on("B"), on("C"), off("D"), off("E")}));
    EXPECT_EQ(rig.clock.elapsed(), 750ms);
}

TEST(DisplayTransaction, RestoreAloneStopsWhenOvertakenOrWhenAStepFails) {
    const DisplaySetup target{{"A", true}, {"B", true}, {"C", false}};
    {
        SCOPED_TRACE("overtaken during the first switch-on");
        Rig rig({off("A"), off("B"), on("C")});
        auto work = DisplayTransaction::restore(target, rig.setStep(), rig.currentStep(),
                                                rig.cancelledSinceNow());
        // 100 ms lies within A's switch-on, which still runs to its end; the check before B then
        // stops the work. restore() is given no recovery step, so none is logged.
        rig.overtakeAt(100ms);
        EXPECT_EQ(rig.run(std::move(work)), restorationCancelled);
        EXPECT_EQ(rig.log, (Log{"current", "set A on"}));
    }
    {
        SCOPED_TRACE("a switch-on fails: no switch-off is tried");
        Rig rig({off("A"), off("B"), on("C")});
        // The failure of A ends the work: B is not tried, and C, the one screen still lit, stays
        // on.
        rig.setFailures = {{1, SetFailure::Refused}};
        EXPECT_EQ(rig.run(DisplayTransaction::restore(target, rig.setStep(), rig.currentStep(),
                                                      rig.cancelledSinceNow())),
                  "Display A did not switch on.");
        EXPECT_EQ(rig.log, (Log{"current", "set A on"}));
    }
    {
        SCOPED_TRACE("nothing differs: the predicate is never needed");
        Rig rig({on("A"), on("B"), off("C")});
        auto work = DisplayTransaction::restore(target, rig.setStep(), rig.currentStep(),
                                                rig.cancelledSinceNow());
        // Overtaken before it starts, yet it succeeds: the two reads find nothing to change, and
        // the predicate stops only a change that is due.
        ++rig.generation;
        EXPECT_EQ(rig.run(std::move(work)), std::nullopt);
        EXPECT_EQ(rig.log, (Log{"current", "current"}));
    }
}

Task<void> applyInTask(Rig* rig, std::vector<DisplayChange> changes, std::string* outcome) {
    try {
        co_await rig->apply(std::move(changes));
        *outcome = "success";
    } catch (const Cancelled&) {
        *outcome = "cancelled";
        // Passed on so that the task itself ends as cancelled; the text is kept for the test.
        throw;
    } catch (const Error& error) {
        *outcome = error.message();
    }
}

TEST(DisplayTransaction, CancelledTaskRunsRecoveryAndEndsQuietlyWithoutRollback) {
    // The set step waits in the task; cancelling the task ends that wait, and a cancelled
    // task cannot wait through a rollback, so the transaction counts as overtaken.
    Rig rig({on("A"), off("B"), on("C")});
    std::string outcome;
    TaskHandle handle = start(applyInTask(&rig, {{"B", true}, {"C", false}}, &outcome));
    // The first change ends at 250 ms, so the cancel at 300 ms meets the second in its wait.
    rig.clock.advance(300ms);
    handle.cancel();
    rig.clock.runAll();
    EXPECT_TRUE(handle.isDone());
    EXPECT_FALSE(handle.failure());
    EXPECT_EQ(outcome, "cancelled");
    EXPECT_EQ(rig.log, (Log{"set B on", "set C off", "recovery"}));
    // Time has not moved since the cancel: neither the rest of the wait nor a rollback was waited
    // for.
    EXPECT_EQ(rig.clock.elapsed(), 300ms);
}

// Owns the task and awaits it from a new coroutine, after the scope that made it has ended.
Task<void> awaitLater(Task<void> work) {
    co_await std::move(work);
}

// A coroutine frame copies a value parameter but keeps a reference as a reference, which dangles
// once the caller's argument is gone.
struct ByReference {
    Task<void> operator()(const DisplayChange&) const { co_return; }
};
struct ByValue {
    Task<void> operator()(DisplayChange) const { co_return; }
};
static_assert(!std::is_constructible_v<DisplayTransaction::SetStep, ByReference>,
              "a step that takes its change by reference would read a dead argument");
// Shows that the refusal above is due to the reference and not to a SetStep that accepts nothing.
static_assert(std::is_constructible_v<DisplayTransaction::SetStep, ByValue>);

TEST(DisplayTransaction, StepsMayBeCapturingCoroutineLambdasThatDieBeforeTheirTasksRun) {
    // Checked by the sanitizer build and by the values read: the captures of a coroutine
    // lambda stay readable while its tasks run, though every copy of the step is gone.
    VirtualClock clock;
    Log log;
    // The outer lambda is called at once, so `set` and its `prefix` are destroyed on return,
    // before the task has run; `log` is held by reference and lives on.
    Task<void> single = [&] {
        const DisplayTransaction::SetStep set = [prefix = std::string("alone "),
                                                 &log](DisplayChange change) -> Task<void> {
            co_return log.push_back(prefix + change.uuid);
        };
        return set({"X", true});
    }();
    Task<void> transaction = [&] {
        const DisplayTransaction::SetStep set = [prefix = std::string("step "), &log,
                                                 &clock](DisplayChange change) -> Task<void> {
            // The wait puts the reading of `prefix` after a suspension as well.
            co_await sleep(clock, 250ms);
            log.push_back(prefix + change.uuid);
        };
        return DisplayTransaction::apply(
            {{"A", false}, {"B", true}}, {}, set, [] { return std::vector<PresetScreen>{}; },
            [] { return false; }, [] {});
    }();
    runSync(clock, awaitLater(std::move(single)));
    runSync(clock, awaitLater(std::move(transaction)));
    EXPECT_EQ(log, (Log{"alone X", "step A", "step B"}));
}

} // namespace
} // namespace orvane
