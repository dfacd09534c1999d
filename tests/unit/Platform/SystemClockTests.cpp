#include "Platform/Linux/SystemClock.hpp"

#include "OrvaneCore/Task.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvane {
namespace {

using namespace std::chrono_literals;

// The command-line clock really waits; these waits are kept well under a second.
Task<Clock::Duration> timedWait(Clock& clock, Clock::Duration delay) {
    const auto begin = clock.now();
    co_await sleep(clock, delay);
    co_return clock.now() - begin;
}

TEST(SystemClock, RunSyncSleepsForRealAndRunsCallbacksInDueOrder) {
    SystemClock clock;
    std::vector<std::string> log;
    // Far enough after the 20 ms wait that a slow, loaded machine still sees it come last.
    clock.after(400ms, [&] { log.push_back("late"); });
    clock.after(10ms, [&] { log.push_back("early"); });
    const auto dropped = clock.after(5ms, [&] { log.push_back("dropped"); });
    clock.cancel(dropped);
    clock.after(10ms, [&] { log.push_back("early-second"); });

    const auto waited = runSync(clock, timedWait(clock, 20ms));
    EXPECT_GE(waited, 20ms);
    EXPECT_EQ(log, (std::vector<std::string>{"early", "early-second"}));
    clock.runUntil([&] { return log.size() == 3; });
    EXPECT_EQ(log.back(), "late");
    EXPECT_THROW(clock.runUntil([] { return false; }), std::logic_error);
}

} // namespace
} // namespace orvane
