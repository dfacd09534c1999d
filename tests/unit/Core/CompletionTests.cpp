/*
 * Checks how a value handed to a callback reaches a coroutine that waits for it: giving the value
 * only queues a wake-up on the clock, and the waiter goes on when the clock next runs due work.
 * The tests drive a VirtualClock by hand and compare a log before and after, or count the pending
 * wake-ups.
 */
#include "OrvaneCore/Completion.hpp"
#include "support/VirtualClock.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace orvane {
namespace {

using namespace std::chrono_literals;
using test::VirtualClock;
using Log = std::vector<std::string>;

// Waits for `answer` and logs what it got.
Task<void> awaitAnswer(Completion<int> answer, Log* log) {
    // start() runs the body up to its first wait, so this entry is there before the clock moves.
    log->push_back("waiting");
    const int value = co_await answer;
    log->push_back("got " + std::to_string(value));
}

TEST(Completion, ResumesTheWaiterFromTheLoopNeverInsideTheCallThatGivesTheValue) {
    VirtualClock clock;
    Log log;
    const Completion<int> answer(clock);
    const auto resolve = answer.resolver();
    const TaskHandle handle = start(awaitAnswer(answer, &log));
    clock.advance(3s);
    EXPECT_EQ(log, (Log{"waiting"}));

    resolve(7);
    EXPECT_EQ(log, (Log{"waiting"})) << "resumed inside the callback";
    resolve(8); // the first value wins
    clock.runDue();
    EXPECT_EQ(log, (Log{"waiting", "got 7"}));
    EXPECT_TRUE(handle.isDone());
    EXPECT_FALSE(handle.failure());
}

TEST(Completion, AValueGivenBeforeTheWaitIsTakenWithoutSuspending) {
    VirtualClock clock;
    Log log;
    const Completion<int> answer(clock);
    answer.resolve(3);
    const TaskHandle handle = start(awaitAnswer(answer, &log));
    EXPECT_TRUE(handle.isDone());
    EXPECT_EQ(log, (Log{"waiting", "got 3"}));
    // The value was there already, so no wake-up was queued.
    EXPECT_EQ(clock.pending(), 0u);
}

TEST(Completion, ACancelledWaitEndsWithCancelledAndLaterValuesAreIgnored) {
    VirtualClock clock;
    Log log;
    const Completion<int> answer(clock);
    TaskHandle handle = start(awaitAnswer(answer, &log));
    handle.cancel();
    EXPECT_FALSE(handle.isDone()) << "a cancel resumes from the loop";
    clock.runDue();
    EXPECT_TRUE(handle.isDone());
    // Cancelling ends the wait with an exception, so "got" is never logged, yet the handle does
    // not count it as a failure.
    EXPECT_FALSE(handle.failure());
    answer.resolve(5);
    clock.runDue();
    EXPECT_EQ(log, (Log{"waiting"}));
}

TEST(Completion, ACallbackOutlivingItsCompletionDoesNothing) {
    VirtualClock clock;
    std::function<void(int)> resolve;
    {
        const Completion<int> answer(clock);
        resolve = answer.resolver();
    }
    resolve(1);
    EXPECT_EQ(clock.pending(), 0u);
}

TEST(Completion, AWaiterWhoseWakeUpTheClockDropsIsDestroyedNotLeaked) {
    auto alive = std::make_shared<int>(0);
    std::weak_ptr<int> watch = alive;
    {
        VirtualClock clock;
        const Completion<int> answer(clock);
        auto waiter = [](Completion<int> a, std::shared_ptr<int> keep) -> Task<void> {
            *keep = co_await a;
        };
        // The coroutine frame now holds the only strong reference, so `watch` expires only if that
        // frame is destroyed. The clock is declared first and so outlives `answer` and `handle`.
        const TaskHandle handle = start(waiter(answer, std::move(alive)));
        answer.resolve(4);
        // The clock goes away with the resume still pending.
    }
    EXPECT_TRUE(watch.expired());
}

} // namespace
} // namespace orvane
