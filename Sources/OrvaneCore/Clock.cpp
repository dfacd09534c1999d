/*
 * Keeps timers in due order and suspends coroutines until a clock wakes them. `TimerQueue` stores
 * each timer in two maps that must change together, one sorted by due time and id, the other
 * finding the due time by id. A sleep passes from `suspend` through the clock's callback to
 * `await_resume`, which turns a cancel into `Cancelled`.
 */
#include "OrvaneCore/Clock.hpp"

namespace orvane {

TimerQueue::TimerId TimerQueue::add(TimePoint due, std::function<void()> callback) {
    // Ids only grow, so timers with equal due times sort in scheduling order.
    const TimerId id = nextId_++;
    entries_.emplace(Key{due, id}, std::move(callback));
    dueById_.emplace(id, due);
    return id;
}

void TimerQueue::cancel(TimerId id) {
    const auto found = dueById_.find(id);
    if (found == dueById_.end()) {
        return;
    }
    const auto entry = entries_.find(Key{found->second, id});
    dueById_.erase(found);
    if (entry != entries_.end()) {
        // Destroy the callback only after it has left the queue: its destructor may cancel.
        auto callback = std::move(entry->second);
        entries_.erase(entry);
    }
}

std::optional<TimerQueue::TimePoint> TimerQueue::nextDue() const {
    if (entries_.empty()) {
        return std::nullopt;
    }
    return entries_.begin()->first.first;
}

std::optional<std::pair<TimerQueue::TimePoint, std::function<void()>>>
TimerQueue::takeDue(TimePoint limit) {
    if (entries_.empty() || entries_.begin()->first.first > limit) {
        return std::nullopt;
    }
    auto node = entries_.extract(entries_.begin());
    dueById_.erase(node.key().second);
    return std::pair{node.key().first, std::move(node.mapped())};
}

void TimerQueue::clear() {
    while (!entries_.empty()) {
        auto node = entries_.extract(entries_.begin());
        dueById_.erase(node.key().second);
        // `node` (and the callback) is destroyed here, outside the queue.
    }
}

namespace detail {

Wakeup::~Wakeup() {
    if (resumed || !state || !state->root) {
        return;
    }
    // Taking the root out of the shared state first leaves no handle there for a second destroy.
    const auto root = state->root;
    state->root = {};
    state->onCancel = nullptr;
    root.destroy();
}

} // namespace detail

bool SleepAwaiter::suspend(std::coroutine_handle<> self,
                           const std::shared_ptr<detail::CancelState>& state) {
    state_ = state;
    if (state_ && state_->cancelled) {
        cancelledBeforeWait_ = true;
        return false;
    }
    auto wakeup = std::make_shared<detail::Wakeup>();
    wakeup->coroutine = self;
    wakeup->state = state_;
    // A raw pointer suffices: the callback that resumes the coroutine holds the wake-up while
    // `await_resume` reads it.
    wakeup_ = wakeup.get();
    Clock& clock = clock_;
    const Clock::TimerId timer = clock.after(delay_, [wakeup] { wakeup->resume(); });
    if (state_) {
        // The weak pointer avoids a cycle, since the wake-up itself owns this state.
        state_->onCancel = [weak = std::weak_ptr<detail::Wakeup>(wakeup), &clock, timer] {
            const auto pending = weak.lock();
            if (!pending || pending->resumed) {
                return;
            }
            pending->cancelled = true;
            // `pending` must keep the wake-up alive here: dropping its last owner before it
            // resumed would destroy the waiting task's frames.
            clock.cancel(timer);
            clock.after(Clock::Duration::zero(), [pending] { pending->resume(); });
        };
    }
    return true;
}

void SleepAwaiter::await_resume() {
    if (state_) {
        state_->onCancel = nullptr;
    }
    if (cancelledBeforeWait_ || (wakeup_ && wakeup_->cancelled)) {
        throw Cancelled();
    }
}

} // namespace orvane
