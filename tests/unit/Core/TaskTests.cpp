/*
 * Tests the coroutine Task and its handle on a VirtualClock, where time moves only when a test or
 * runSync advances it. start runs a task up to its first wait and returns a handle; runSync drives
 * the clock until the task ends and hands back its result or exception. The coroutines record
 * their progress in a shared Log, so the tests can check which steps ran, in what order and at
 * what virtual time.
 */
#include "OrvaneCore/Clock.hpp"
#include "OrvaneCore/Errors.hpp"
#include "OrvaneCore/Task.hpp"
#include "support/VirtualClock.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace orvane {
namespace {

using namespace std::chrono_literals;
using test::VirtualClock;
using Log = std::vector<std::string>;

Task<int> immediate(int value) {
    co_return value;
}

// Each child finishes without suspending, so the parent goes on at once, a million times in a row
// in the test below.
Task<long> sumOfImmediateChildren(int count) {
    long sum = 0;
    for (int i = 0; i < count; ++i) {
        sum += co_await immediate(1);
    }
    co_return sum;
}

TEST(Task, LoopOfChildrenThatNeverSuspendKeepsTheStackFlat) {
    // A form of task that hands control back by nested resumes overflows the stack here.
    VirtualClock clock;
    EXPECT_EQ(runSync(clock, sumOfImmediateChildren(1'000'000)), 1'000'000);
}

// The coroutine frame holds only a reference to the clock and a pointer to the log, so both must
// outlive the waits. Each entry is the virtual time in milliseconds at which a wait ended.
Task<void> waitSteps(Clock& clock, int steps, Clock::Duration step, Log* log) {
    for (int i = 0; i < steps; ++i) {
        co_await sleep(clock, step);
        log->push_back(std::to_string(
            std::chrono::duration_cast<std::chrono::milliseconds>(clock.now() - Clock::TimePoint{})
                .count()));
    }
}

TEST(Task, TwentyWaitsOfAQuarterSecondEndAtExactlyFiveSecondsOfVirtualTime) {
    VirtualClock clock;
    Log log;
    const auto realStart = std::chrono::steady_clock::now();
    const TaskHandle handle = start(waitSteps(clock, 20, 250ms, &log));

    // The nineteenth wait ends at 4750 ms and the twentieth at 5000, so one millisecond short must
    // leave 19 entries.
    clock.advance(4999ms);
    EXPECT_FALSE(handle.isDone());
    EXPECT_EQ(log.size(), 19u);
    clock.advance(1ms);
    EXPECT_TRUE(handle.isDone());
    EXPECT_EQ(clock.elapsed(), 5s);
    ASSERT_EQ(log.size(), 20u);
    EXPECT_EQ(log.front(), "250");
    EXPECT_EQ(log.back(), "5000");
    // Real time is measured too, to show that the waits do not sleep.
    EXPECT_LT(std::chrono::steady_clock::now() - realStart, 1s);
}

TEST(Task, RunSyncJumpsThroughTheWaitsAndReturnsTheResult) {
    VirtualClock clock;
    Log log;
    runSync(clock, waitSteps(clock, 20, 250ms, &log));
    EXPECT_EQ(clock.elapsed(), 5s);
    EXPECT_EQ(log.size(), 20u);
}

Task<void> failAfterWait(Clock& clock) {
    // Waiting first makes the exception leave a resumed frame, not the initial call.
    co_await sleep(clock, 1s);
    throw PresetError("The second step failed.");
}

Task<int> parentOf(Clock& clock, Log* log) {
    try {
        co_await failAfterWait(clock);
        log->push_back("after child");
    } catch (const PresetError& error) {
        log->push_back("caught: " + error.message());
    }
    // Returning 7 shows that the parent runs on normally after catching its child's exception.
    co_return 7;
}

TEST(Task, ExceptionThrownAfterAWaitReachesTheAwaitingTask) {
    VirtualClock clock;
    Log log;
    EXPECT_EQ(runSync(clock, parentOf(clock, &log)), 7);
    EXPECT_EQ(log, (Log{"caught: The second step failed."}));
}

TEST(Task, ExceptionLeavesRunSyncUnchanged) {
    VirtualClock clock;
    try {
        runSync(clock, failAfterWait(clock));
        FAIL() << "no exception";
    } catch (const PresetError& error) {
        EXPECT_EQ(error.message(), "The second step failed.");
    }
}

Task<void> nestedSteps(Clock& clock, Log* log) {
    log->push_back("begin");
    co_await waitSteps(clock, 2, 1s, log);
    log->push_back("middle");
    co_await waitSteps(clock, 2, 1s, log);
    log->push_back("end");
}

Task<void> guarded(Clock& clock, Log* log) {
    try {
        co_await nestedSteps(clock, log);
    } catch (const Cancelled&) {
        log->push_back("cancelled at " +
                       std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          clock.now() - Clock::TimePoint{})
                                          .count()));
        // Thrown on so that the task itself ends as cancelled. The handle does not report this as
        // a failure.
        throw;
    }
}

TEST(Task, CancelDuringAWaitEndsWithCancellationAndRunsNothingAfterIt) {
    VirtualClock clock;
    Log log;
    TaskHandle handle = start(guarded(clock, &log));
    clock.advance(2500ms); // in the first wait of the second child
    EXPECT_EQ(log, (Log{"begin", "1000", "2000", "middle"}));

    handle.cancel();
    EXPECT_TRUE(handle.isCancelled());
    // The resume is posted to the loop, not done inside cancel().
    EXPECT_EQ(log.size(), 4u);
    EXPECT_FALSE(handle.isDone());

    // Runs what is due now without moving time, hence the entry at 2500 and not at 3000, when the
    // wait would have ended.
    clock.runDue();
    EXPECT_TRUE(handle.isDone());
    EXPECT_FALSE(handle.failure());
    EXPECT_EQ(log, (Log{"begin", "1000", "2000", "middle", "cancelled at 2500"}));
    // The wait's own timer was dropped: later time runs nothing.
    EXPECT_EQ(clock.pending(), 0u);
    clock.advance(10s);
    EXPECT_EQ(log.size(), 5u);
}

Task<void> cancelsItself(Clock& clock, TaskHandle* self, Log* log) {
    log->push_back("running");
    // start runs the task before its handle can be assigned. This wait lets start return, so self
    // points to the filled handle when cancel is called.
    co_await sleep(clock, 1s);
    self->cancel();
    const CancellationToken token = co_await currentCancellation();
    log->push_back(token.isCancelled() ? "token cancelled" : "token live");
    co_await sleep(clock, 1s); // ends at once with Cancelled
    log->push_back("after second wait");
}

TEST(Task, CancelOutsideAWaitEndsTheTaskAtItsNextWait) {
    VirtualClock clock;
    Log log;
    TaskHandle handle;
    handle = start(cancelsItself(clock, &handle, &log));
    clock.advance(1s);
    EXPECT_TRUE(handle.isDone());
    EXPECT_EQ(log, (Log{"running", "token cancelled"}));
    // The second wait needed no further time: the task was done after the single second advanced
    // above.
    EXPECT_EQ(clock.elapsed(), 1s);
}

TEST(Task, StartedTaskKeepsAFailureOtherThanCancellation) {
    VirtualClock clock;
    const TaskHandle handle = start(failAfterWait(clock));
    clock.advance(1s);
    ASSERT_TRUE(handle.isDone());
    // Must be an ASSERT, because rethrowing a null exception_ptr is undefined.
    ASSERT_TRUE(handle.failure());
    EXPECT_THROW(std::rethrow_exception(handle.failure()), PresetError);
}

TEST(Task, CancelledTokenOutsideAStartedTaskIsNeverSet) {
    VirtualClock clock;
    const auto probe = []() -> Task<bool> {
        const CancellationToken token = co_await currentCancellation();
        co_return token.isCancelled();
    };
    EXPECT_FALSE(runSync(clock, probe()));
    // A handle without a task accepts cancel and counts as done.
    TaskHandle empty;
    empty.cancel();
    EXPECT_TRUE(empty.isDone());
}

TEST(Task, DestroyingTheClockDestroysTasksStillWaitingOnIt) {
    // Checked by the sanitizer build: the frames of both started tasks must be freed, one
    // waiting on its timer, one on the resume posted by its cancel.
    Log log;
    // Declared outside the block so that the handles outlive the clock and can be asked
    // afterwards.
    TaskHandle waiting;
    TaskHandle cancelled;
    {
        VirtualClock clock;
        waiting = start(nestedSteps(clock, &log));
        cancelled = start(nestedSteps(clock, &log));
        cancelled.cancel();
        EXPECT_FALSE(waiting.isDone());
        EXPECT_FALSE(cancelled.isDone());
    }
    EXPECT_TRUE(waiting.isDone());
    EXPECT_TRUE(cancelled.isDone());
    // Destroying the frames does not resume them, so neither task gets past its first wait.
    EXPECT_EQ(log, (Log{"begin", "begin"}));
    waiting.cancel(); // harmless after the end
}

TEST(VirtualClock, RunsCallbacksInDueOrderAtTheirOwnTimeAndHonoursCancel) {
    VirtualClock clock;
    Log log;
    const auto stamp = [&](const std::string& name) {
        // The name is captured by copy because the callback runs after stamp has returned.
        return [&log, &clock, name] {
            log.push_back(name + "@" +
                          std::to_string(
                              std::chrono::duration_cast<std::chrono::milliseconds>(clock.elapsed())
                                  .count()));
        };
    };
    clock.after(300ms, stamp("c"));
    clock.after(100ms, [&] {
        stamp("a")();
        clock.after(0ms, stamp("a-posted"));
        clock.after(100ms, stamp("a-later"));
    });
    clock.after(200ms, stamp("b1"));
    const auto dropped = clock.after(200ms, stamp("dropped"));
    clock.after(200ms, stamp("b2"));
    clock.cancel(dropped);
    // Cancelling the same timer twice has no further effect.
    clock.cancel(dropped);
    EXPECT_EQ(clock.nextDelay(), 100ms);

    clock.advance(250ms);
    // Callbacks due at the same time run in the order they were registered: b1 and b2 were set at
    // 0 ms, a-later only at 100 ms, so it comes last of the three at 200. A zero delay runs at the
    // same virtual time but after the callback that set it.
    EXPECT_EQ(log, (Log{"a@100", "a-posted@100", "b1@200", "b2@200", "a-later@200"}));
    EXPECT_EQ(clock.elapsed(), 250ms);
    EXPECT_EQ(clock.nextDelay(), 50ms);
    clock.runAll();
    EXPECT_EQ(log.back(), "c@300");
    EXPECT_EQ(clock.pending(), 0u);
    // With nothing pending the condition can't become true, so runUntil throws and does not loop
    // forever.
    EXPECT_THROW(clock.runUntil([] { return false; }), std::logic_error);
}

} // namespace
} // namespace orvane
