/*
 * Runs timers on real time for a single thread: after() queues a callback with its due time, and
 * runUntil() sleeps and runs the queue.
 */
#include "Platform/Linux/SystemClock.hpp"

#include <stdexcept>
#include <thread>

namespace orvane {

Clock::TimePoint SystemClock::now() const {
    return std::chrono::steady_clock::now();
}

Clock::TimerId SystemClock::after(Duration delay, std::function<void()> callback) {
    // A negative delay counts as zero, so the callback is due at once, not in the past.
    return queue_.add(now() + std::max(delay, Duration::zero()), std::move(callback));
}

void SystemClock::runUntil(const std::function<bool()>& done) {
    while (!done()) {
        const auto due = queue_.nextDue();
        if (!due) {
            throw std::logic_error("The loop has nothing left to run.");
        }
        std::this_thread::sleep_until(*due);
        // One callback at a time, so that `done` is asked after each.
        if (auto next = queue_.takeDue(now())) {
            next->second();
        }
    }
}

} // namespace orvane
