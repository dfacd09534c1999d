/*
 * Runs queued callbacks by moving now_ straight to their due times. The public loops differ in
 * when they stop, but all go through runNext(), which runs at most one callback.
 */
#include "VirtualClock.hpp"

#include <stdexcept>

namespace orvane::test {

Clock::TimerId VirtualClock::after(Duration delay, std::function<void()> callback) {
    return queue_.add(now_ + std::max(delay, Duration::zero()), std::move(callback));
}

bool VirtualClock::runNext(TimePoint limit) {
    auto due = queue_.takeDue(limit);
    if (!due) {
        return false;
    }
    // Time moves before the callback runs, so whatever it schedules counts from its own due time;
    // an overdue callback never turns time back.
    now_ = std::max(now_, due->first);
    due->second();
    return true;
}

void VirtualClock::advance(Duration delay) {
    const TimePoint target = now_ + std::max(delay, Duration::zero());
    while (runNext(target)) {
    }
    now_ = target;
}

void VirtualClock::runUntil(const std::function<bool()>& done) {
    while (!done()) {
        if (!runNext(TimePoint::max())) {
            throw std::logic_error("The virtual clock has nothing left to run.");
        }
    }
}

void VirtualClock::runAll(std::size_t limit) {
    for (std::size_t count = 0; runNext(TimePoint::max()); ++count) {
        // The check follows the call: with a limit of 2, a third callback still runs before this
        // throws.
        if (count >= limit) {
            throw std::logic_error("The virtual clock kept running callbacks past its limit.");
        }
    }
}

std::optional<Clock::Duration> VirtualClock::nextDelay() const {
    const auto due = queue_.nextDue();
    if (!due) {
        return std::nullopt;
    }
    return *due - now_;
}

} // namespace orvane::test
