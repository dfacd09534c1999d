#pragma once

#include "OrvaneCore/Clock.hpp"

#include <memory>

namespace orvane {

// The application's clock: callbacks run from the Qt event loop of the thread that created
// the clock (the main thread), on precise timers so that a deadline does not drift by the
// tens of milliseconds a coarse timer may add. Qt has no run-loop modes: callbacks keep
// running inside a modal dialog's exec(). Use it on its own thread only.
class QtClock final : public Clock {
public:
    QtClock();
    ~QtClock() override;
    QtClock(const QtClock&) = delete;
    QtClock& operator=(const QtClock&) = delete;

    TimePoint now() const override;
    // Delays are rounded up to whole milliseconds, so a callback never runs early.
    TimerId after(Duration delay, std::function<void()> callback) override;
    void cancel(TimerId id) override;
    // Processes Qt events (waiting for them) until `done()`.
    void runUntil(const std::function<bool()>& done) override;

private:
    class Timers;
    std::unique_ptr<Timers> timers_;
};

} // namespace orvane
