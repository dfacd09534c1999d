#pragma once

#include "OrvaneCore/Clock.hpp"

#include <optional>

namespace orvane::test {

// A clock whose time moves only when the test moves it. Nothing sleeps: advancing runs the
// callbacks that fall due, in time order, each at its own moment of virtual time. Time
// starts at Clock::TimePoint{} (elapsed() == 0).
//
//   VirtualClock clock;
//   auto handle = start(work(clock));
//   clock.advance(5s);                 // runs everything due within the next 5 s
//   EXPECT_EQ(clock.elapsed(), 5s);
class VirtualClock final : public Clock {
public:
    TimePoint now() const override { return now_; }
    TimerId after(Duration delay, std::function<void()> callback) override;
    void cancel(TimerId id) override { queue_.cancel(id); }
    // Jumps from one due callback to the next until `done()`; throws std::logic_error when
    // nothing is pending and `done()` is still false.
    void runUntil(const std::function<bool()>& done) override;

    // Moves time forward by `delay`, running every callback due up to the new time (also
    // those scheduled meanwhile), each with now() at its due time.
    void advance(Duration delay);
    // Runs what is due now (for example resumes posted after a cancel) without moving time.
    void runDue() { advance(Duration::zero()); }
    // Runs until nothing is pending, moving time as far as needed. Throws std::logic_error
    // after `limit` callbacks (a timer that keeps scheduling itself).
    void runAll(std::size_t limit = 100000);

    Duration elapsed() const { return now_ - TimePoint{}; }
    std::size_t pending() const { return queue_.size(); }
    // Time from now to the earliest pending callback.
    std::optional<Duration> nextDelay() const;

private:
    bool runNext(TimePoint limit);

    TimePoint now_{};
    TimerQueue queue_;
};

} // namespace orvane::test
