#include "OrvaneCore/Task.hpp"

namespace orvane {

namespace {

// The self-owning frame of a started task: it awaits the task, records how it ended and
// frees itself at the end.
struct Detached {
    struct promise_type : detail::PromiseBase {
        Detached get_return_object() noexcept {
            return Detached{std::coroutine_handle<promise_type>::from_promise(*this)};
        }
        std::suspend_always initial_suspend() const noexcept { return {}; }
        std::suspend_never final_suspend() const noexcept { return {}; }
        void return_void() const noexcept {}
        void unhandled_exception() noexcept {
            if (cancel) {
                cancel->failure = std::current_exception();
            }
        }
        ~promise_type() {
            if (cancel) {
                cancel->finished = true;
                cancel->root = {};
                cancel->onCancel = nullptr;
            }
        }
    };
    std::coroutine_handle<promise_type> handle;
};

Detached runDetached(Task<void> task) {
    try {
        co_await std::move(task);
    } catch (const Cancelled&) {
        // A cancelled task ends quietly.
    }
}

} // namespace

void TaskHandle::cancel() {
    if (!state_ || state_->finished || state_->cancelled) {
        return;
    }
    state_->cancelled = true;
    auto hook = std::move(state_->onCancel);
    state_->onCancel = nullptr;
    if (hook) {
        hook();
    }
}

TaskHandle start(Task<void> task) {
    auto state = std::make_shared<detail::CancelState>();
    const auto root = runDetached(std::move(task)).handle;
    root.promise().cancel = state;
    state->root = root;
    root.resume();
    return TaskHandle(std::move(state));
}

} // namespace orvane
