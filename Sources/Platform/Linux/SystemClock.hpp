#pragma once

#include "OrvaneCore/Clock.hpp"

namespace orvane {

// The clock of the command-line modes: real time (steady clock) and a plain loop on the
// calling thread that sleeps until the next callback is due. No event loop is involved, so
// nothing else is delivered while it waits.
class SystemClock final : public Clock {
public:
    TimePoint now() const override;
    TimerId after(Duration delay, std::function<void()> callback) override;
    void cancel(TimerId id) override { queue_.cancel(id); }
    // Sleeps until each callback is due and runs it, until `done()`; throws std::logic_error
    // when nothing is pending and `done()` is still false.
    void runUntil(const std::function<bool()>& done) override;

private:
    TimerQueue queue_;
};

} // namespace orvane
