#pragma once

#include "OrvaneCore/Task.hpp"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <unordered_map>

namespace orvane {

// The clock port: the time and the loop of the thread that runs the tasks. The application
// runs it on the Qt event loop, command-line modes on a plain loop, tests on a virtual clock.
class Clock {
public:
    using Duration = std::chrono::nanoseconds;
    using TimePoint = std::chrono::steady_clock::time_point;
    using TimerId = std::uint64_t;

    virtual ~Clock() = default;

    virtual TimePoint now() const = 0;
    // Runs `callback` once on this clock's loop when `delay` has passed (a delay of zero or
    // less: as soon as the loop gets to it), never inside this call. Callbacks due at the
    // same moment run in the order they were scheduled. A callback that never runs (it is
    // cancelled, or the clock is destroyed first) is destroyed without being called.
    virtual TimerId after(Duration delay, std::function<void()> callback) = 0;
    // Drops a pending callback. Does nothing when it has run or was cancelled already.
    virtual void cancel(TimerId id) = 0;
    // Runs the loop until `done()` is true; `done` is checked before and after each callback.
    // A loop that knows it has nothing more to run throws std::logic_error instead of
    // waiting forever.
    virtual void runUntil(const std::function<bool()>& done) = 0;
};

// Pending callbacks ordered by due time, then by scheduling order: the store of the plain
// loops (the virtual clock and the command-line clock).
class TimerQueue {
public:
    using TimePoint = Clock::TimePoint;
    using TimerId = Clock::TimerId;

    TimerQueue() = default;
    TimerQueue(const TimerQueue&) = delete;
    TimerQueue& operator=(const TimerQueue&) = delete;
    // Destroys the pending callbacks; callbacks destroyed meanwhile may still cancel timers.
    ~TimerQueue() { clear(); }

    TimerId add(TimePoint due, std::function<void()> callback);
    void cancel(TimerId id);
    bool empty() const noexcept { return entries_.empty(); }
    std::size_t size() const noexcept { return entries_.size(); }
    std::optional<TimePoint> nextDue() const;
    // Removes and returns the earliest callback due at or before `limit`, with its due time.
    std::optional<std::pair<TimePoint, std::function<void()>>> takeDue(TimePoint limit);
    void clear();

private:
    using Key = std::pair<TimePoint, TimerId>;
    std::map<Key, std::function<void()>> entries_;
    std::unordered_map<TimerId, TimePoint> dueById_;
    TimerId nextId_ = 1;
};

namespace detail {

// The wake-up of one waiting coroutine, owned by the clock's pending callback. If the clock
// destroys the callback without calling it, the started task the coroutine belongs to can
// never go on, so its whole frame chain is destroyed instead of leaked.
struct Wakeup {
    std::coroutine_handle<> coroutine;
    std::shared_ptr<CancelState> state;
    bool resumed = false;
    bool cancelled = false;

    void resume() {
        resumed = true;
        coroutine.resume();
    }
    ~Wakeup();
};

} // namespace detail

// Awaitable of `sleep`.
class [[nodiscard]] SleepAwaiter {
public:
    SleepAwaiter(Clock& clock, Clock::Duration delay) noexcept : clock_(clock), delay_(delay) {}

    bool await_ready() const noexcept { return false; }
    template <detail::TaskPromise P> bool await_suspend(std::coroutine_handle<P> self) {
        return suspend(self, self.promise().cancel);
    }
    void await_resume();

private:
    bool suspend(std::coroutine_handle<> self, const std::shared_ptr<detail::CancelState>& state);

    Clock& clock_;
    Clock::Duration delay_;
    std::shared_ptr<detail::CancelState> state_;
    detail::Wakeup* wakeup_ = nullptr;
    bool cancelledBeforeWait_ = false;
};

// `co_await sleep(clock, d)` resumes the awaiting task `d` later on the clock's loop. When
// the task is cancelled before or during the wait, the wait ends with Cancelled (thrown from
// the co_await); the resume after a cancel is posted to the loop.
inline SleepAwaiter sleep(Clock& clock, Clock::Duration delay) noexcept {
    return SleepAwaiter(clock, delay);
}

// Runs `task` to its end on `clock`'s loop and returns its result or throws its exception.
// For command-line modes, which have no other loop running.
template <typename T> T runSync(Clock& clock, Task<T> task) {
    const auto handle = detail::TaskAccess::handle(task);
    handle.promise().cancel = std::make_shared<detail::CancelState>();
    handle.resume();
    clock.runUntil([handle] { return handle.done(); });
    return handle.promise().take();
}

} // namespace orvane
