#pragma once

#include "OrvaneCore/Clock.hpp"
#include "OrvaneCore/Task.hpp"

#include <coroutine>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace orvane {

// A value that arrives later through a callback (an alert's answer), awaited by one task.
//
//     Completion<Answer> answer(clock);
//     port.ask(answer.resolver());
//     const Answer chosen = co_await answer;
//
// The first value given wins; later ones are ignored. The awaiting task is resumed from the
// clock's loop, never inside the call that gives the value, so the code that gives it is not
// re-entered. Cancelling the task ends the wait with Cancelled, like a cancelled sleep. A wait
// that is never given a value and never cancelled never ends.
template <typename T> class Completion {
    struct State {
        explicit State(Clock& c) : clock(c) {}
        Clock& clock;
        std::optional<T> value;
        bool cancelled = false;
        // The waiting coroutine and its task's cancellation, while it waits.
        std::coroutine_handle<> waiting;
        std::shared_ptr<detail::CancelState> cancel;
    };

public:
    explicit Completion(Clock& clock) : state_(std::make_shared<State>(clock)) {}

    // Gives the value. Does nothing once a value has been given or the wait was cancelled.
    void resolve(T value) const { give(state_, std::move(value)); }
    // A callback that gives the value; it does nothing once this Completion is gone.
    std::function<void(T)> resolver() const {
        return [weak = std::weak_ptr<State>(state_)](T value) {
            if (const auto state = weak.lock()) {
                give(state, std::move(value));
            }
        };
    }
    bool resolved() const noexcept { return state_->value.has_value(); }

    class Awaiter {
    public:
        explicit Awaiter(std::shared_ptr<State> state) : state_(std::move(state)) {}
        bool await_ready() const noexcept { return state_->value.has_value(); }
        template <detail::TaskPromise P> bool await_suspend(std::coroutine_handle<P> self) {
            state_->cancel = self.promise().cancel;
            if (state_->cancel && state_->cancel->cancelled) {
                state_->cancelled = true;
                return false;
            }
            state_->waiting = self;
            if (state_->cancel) {
                state_->cancel->onCancel = [weak = std::weak_ptr<State>(state_)] {
                    const auto state = weak.lock();
                    if (!state || !state->waiting) {
                        return;
                    }
                    state->cancelled = true;
                    post(*state);
                };
            }
            return true;
        }
        T await_resume() {
            if (state_->cancel) {
                state_->cancel->onCancel = nullptr;
            }
            if (state_->cancelled) {
                throw Cancelled();
            }
            return std::move(*state_->value);
        }

    private:
        std::shared_ptr<State> state_;
    };

    Awaiter operator co_await() const noexcept { return Awaiter(state_); }

private:
    static void give(const std::shared_ptr<State>& state, T value) {
        if (state->value || state->cancelled) {
            return;
        }
        state->value.emplace(std::move(value));
        if (state->waiting) {
            post(*state);
        }
    }

    // Resumes the waiting coroutine from the loop. Should the clock drop the wake-up without
    // running it, the task's frame is destroyed with it, as for a sleep.
    static void post(State& state) {
        auto wakeup = std::make_shared<detail::Wakeup>();
        wakeup->coroutine = std::exchange(state.waiting, {});
        wakeup->state = state.cancel;
        state.clock.after(Clock::Duration::zero(), [wakeup] { wakeup->resume(); });
    }

    std::shared_ptr<State> state_;
};

} // namespace orvane
