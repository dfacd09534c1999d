/*
 * Runs coroutines on the Qt clock against real time. A sleeping task is started, the loop is run,
 * and the task notes on waking where and when it woke. Cancelling and running a task to its result
 * are covered too.
 */
#include "Platform/Qt/QtClock.hpp"
#include "QtTestApplication.hpp"

#include "OrvaneCore/Clock.hpp"
#include "OrvaneCore/Task.hpp"

#include <gtest/gtest.h>

#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <optional>

namespace orvane {
namespace {

using namespace std::chrono_literals;

// Lives in the test and is filled in by the coroutine through a pointer, so it must outlast the
// task.
struct Observed {
    bool resumed = false;
    bool onMainThread = false;
    bool loopRunning = false;
    Clock::Duration waited{};
};

Task<void> waitOnce(Clock& clock, Clock::Duration delay, QEventLoop* loop, Observed* seen) {
    const auto begin = clock.now();
    co_await sleep(clock, delay);
    // Nothing from here on runs if the sleep is cancelled, so this flag tells a normal wake from a
    // cancelled one.
    seen->resumed = true;
    seen->waited = clock.now() - begin;
    seen->onMainThread = QThread::currentThread() == QCoreApplication::instance()->thread();
    seen->loopRunning = loop->isRunning();
    loop->quit();
}

TEST(QtClock, RealQuarterSecondWaitResumesOnTheMainThreadInsideTheRunningLoop) {
    auto& app = test::qtTestApplication();
    ASSERT_EQ(QThread::currentThread(), app.thread());
    QtClock clock;
    QEventLoop loop;
    Observed seen;
    bool timedOut = false;
    // Stops the loop after five seconds if the task never wakes. Tying the timer to the loop
    // object keeps it from firing once the loop is gone.
    QTimer::singleShot(5000, &loop, [&] {
        timedOut = true;
        loop.quit();
    });

    const TaskHandle handle = start(waitOnce(clock, 250ms, &loop, &seen));
    EXPECT_FALSE(seen.resumed); // waiting, not run inline
    loop.exec();

    ASSERT_FALSE(timedOut);
    EXPECT_TRUE(handle.isDone());
    EXPECT_TRUE(seen.resumed);
    EXPECT_TRUE(seen.onMainThread);
    EXPECT_TRUE(seen.loopRunning);
    EXPECT_GE(seen.waited, 250ms);
    EXPECT_LT(seen.waited, 1s); // generous: other programs share this machine
}

TEST(QtClock, CancelledWaitEndsFromTheLoopAndRunSyncReturnsResults) {
    test::qtTestApplication();
    QtClock clock;
    QEventLoop loop;
    Observed seen;
    TaskHandle handle = start(waitOnce(clock, 10s, &loop, &seen));
    const auto begin = clock.now();
    handle.cancel();
    EXPECT_FALSE(handle.isDone()); // the resume is posted, not run inside cancel()
    clock.runUntil([&] { return handle.isDone(); });
    EXPECT_FALSE(seen.resumed);
    // The wait was for ten seconds, so ending within one shows that cancelling cuts it short.
    EXPECT_LT(clock.now() - begin, 1s);

    // The lambda captures nothing; what the coroutine needs comes in as parameters, and 21 comes
    // out as 42.
    const auto twice = [](Clock& c, int value) -> Task<int> {
        co_await sleep(c, 20ms);
        co_return value * 2;
    };
    EXPECT_EQ(runSync(clock, twice(clock, 21)), 42);
}

} // namespace
} // namespace orvane
