#pragma once

#include <cassert>
#include <concepts>
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

// Coroutine tasks for work that suspends on the main thread (waits, display changes).
//
// Rules for writing coroutines (g++ 12 keeps them, the compiler does not check them):
// - A coroutine takes its parameters BY VALUE. A reference parameter bound to a temporary
//   dangles as soon as the caller's full expression ends, which for a lazy task is before
//   its body runs.
// - A coroutine lambda captures NOTHING. Its captures live in the lambda object, not in the
//   coroutine frame, so `[x]() -> Task<> { use(x); }()` reads `x` after the temporary
//   lambda is gone. Pass what it needs as by-value parameters instead, or hand the lambda to
//   something that keeps it alive for the whole run (AsyncFunction).
// - Never build an aggregate with braces inside a co_await expression, as in
//   `co_await step(DisplayChange{uuid, true})`: g++ 12 destroys that temporary twice (a
//   double free under the sanitizer, heap corruption without it). Name it first:
//   `const DisplayChange change{uuid, true}; co_await step(change);`.
// - Never pass a temporary (a capturing lambda, a std::function built on the spot, a braced
//   value) as an argument inside a co_await expression: g++ 12 may read it after it is gone.
//   Create the task first and await it by name:
//   `Task<void> run = DisplayTransaction::apply(...); co_await std::move(run);`.
// - Everything runs on one thread; there are no locks. Nothing here may be touched from
//   another thread.

namespace orvane {

// Ends a task whose wait was cancelled. It is deliberately not an orvane::Error: a
// cancellation is the expected end of overtaken work and is never shown to the user.
class Cancelled : public std::exception {
public:
    const char* what() const noexcept override { return "The task was cancelled."; }
};

template <typename T = void> class Task;

namespace detail {

// Shared by a started task (through all the tasks it awaits) and its handles.
struct CancelState {
    bool cancelled = false;
    bool finished = false;
    // Set while the task waits at a cancellable point; cancelling calls it once.
    std::function<void()> onCancel;
    // The frame of a started task while it lives. When the clock drops a pending wake-up
    // of this task (the clock is destroyed first), the frame is destroyed with it.
    std::coroutine_handle<> root;
    // An exception other than Cancelled that ended a started task.
    std::exception_ptr failure;
};

struct PromiseBase {
    std::coroutine_handle<> continuation;
    // True once the awaiting coroutine has really suspended on this task; only then does
    // the task resume it at its end. A task that ends without suspending returns to its
    // parent through `await_suspend` returning false, so a loop of such tasks never grows
    // the stack (g++ 12 does not guarantee the tail call of symmetric transfer).
    bool parentWaiting = false;
    std::shared_ptr<CancelState> cancel;
};

template <typename P>
concept TaskPromise = std::derived_from<P, PromiseBase>;

struct FinalAwaiter {
    bool await_ready() const noexcept { return false; }
    template <TaskPromise P> void await_suspend(std::coroutine_handle<P> self) noexcept {
        PromiseBase& promise = self.promise();
        if (promise.parentWaiting) {
            // The parent may destroy this frame; nothing here is touched afterwards.
            const std::coroutine_handle<> parent = promise.continuation;
            parent.resume();
        }
    }
    void await_resume() const noexcept {}
};

template <typename T> struct Promise : PromiseBase {
    std::optional<T> value;
    std::exception_ptr error;

    Task<T> get_return_object() noexcept;
    std::suspend_always initial_suspend() const noexcept { return {}; }
    FinalAwaiter final_suspend() const noexcept { return {}; }
    template <typename U>
    requires std::convertible_to<U&&, T>
    void return_value(U&& result) { value.emplace(std::forward<U>(result)); }
    void unhandled_exception() noexcept { error = std::current_exception(); }
    T take() {
        if (error) {
            std::rethrow_exception(error);
        }
        return std::move(*value);
    }
};

template <> struct Promise<void> : PromiseBase {
    std::exception_ptr error;

    Task<void> get_return_object() noexcept;
    std::suspend_always initial_suspend() const noexcept { return {}; }
    FinalAwaiter final_suspend() const noexcept { return {}; }
    void return_void() const noexcept {}
    void unhandled_exception() noexcept { error = std::current_exception(); }
    void take() const {
        if (error) {
            std::rethrow_exception(error);
        }
    }
};

struct TaskAccess;

} // namespace detail

// A lazy coroutine task: its body starts when it is awaited (or started, or run), and the
// awaiting coroutine receives its result or its exception. Move-only; awaited at most once.
template <typename T> class [[nodiscard]] Task {
public:
    using promise_type = detail::Promise<T>;
    using Handle = std::coroutine_handle<promise_type>;

    explicit Task(Handle handle) noexcept : handle_(handle) {}
    Task(Task&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
    Task& operator=(Task&& other) noexcept {
        if (this != &other) {
            reset();
            handle_ = std::exchange(other.handle_, {});
        }
        return *this;
    }
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;
    ~Task() { reset(); }

    class Awaiter {
    public:
        explicit Awaiter(Handle child) noexcept : child_(child) {}
        bool await_ready() const noexcept { return false; }
        template <detail::TaskPromise P> bool await_suspend(std::coroutine_handle<P> parent) {
            assert(child_ && !child_.done() && "a task is awaited at most once");
            auto& promise = child_.promise();
            promise.continuation = parent;
            promise.cancel = parent.promise().cancel;
            child_.resume();
            if (child_.done()) {
                return false;
            }
            promise.parentWaiting = true;
            return true;
        }
        T await_resume() { return child_.promise().take(); }

    private:
        Handle child_;
    };

    Awaiter operator co_await() && noexcept { return Awaiter(handle_); }
    Awaiter operator co_await() & noexcept { return Awaiter(handle_); }

private:
    friend struct detail::TaskAccess;
    void reset() noexcept {
        if (handle_) {
            handle_.destroy();
            handle_ = {};
        }
    }
    Handle handle_;
};

namespace detail {

template <typename T> Task<T> Promise<T>::get_return_object() noexcept {
    return Task<T>(std::coroutine_handle<Promise<T>>::from_promise(*this));
}

inline Task<void> Promise<void>::get_return_object() noexcept {
    return Task<void>(std::coroutine_handle<Promise<void>>::from_promise(*this));
}

struct TaskAccess {
    template <typename T> static typename Task<T>::Handle handle(const Task<T>& task) noexcept {
        return task.handle_;
    }
};

} // namespace detail

// Read-only view of a started task's cancellation, for predicates that run inside it.
class CancellationToken {
public:
    CancellationToken() = default;
    explicit CancellationToken(std::shared_ptr<const detail::CancelState> state) noexcept
        : state_(std::move(state)) {}
    bool isCancelled() const noexcept { return state_ && state_->cancelled; }
    void throwIfCancelled() const {
        if (isCancelled()) {
            throw Cancelled();
        }
    }

private:
    std::shared_ptr<const detail::CancelState> state_;
};

// Handle of a started task. Copies refer to the same task; an empty handle does nothing.
class TaskHandle {
public:
    TaskHandle() = default;
    explicit TaskHandle(std::shared_ptr<detail::CancelState> state) noexcept
        : state_(std::move(state)) {}

    // Marks the task cancelled. A task waiting in `sleep` is resumed later from its loop
    // (never inside this call) and ends with Cancelled; a task that is not waiting ends
    // with Cancelled at its next wait. Does nothing to a task that has finished.
    void cancel();
    bool isCancelled() const noexcept { return state_ && state_->cancelled; }
    // The task has ended (returned, failed, was cancelled, or was destroyed with its clock).
    bool isDone() const noexcept { return !state_ || state_->finished; }
    // The exception other than Cancelled that ended the task, if any.
    std::exception_ptr failure() const noexcept { return state_ ? state_->failure : nullptr; }
    CancellationToken token() const noexcept { return CancellationToken(state_); }
    explicit operator bool() const noexcept { return static_cast<bool>(state_); }

private:
    std::shared_ptr<detail::CancelState> state_;
};

// Starts `task` on its own: it runs at once until its first wait, then continues from the
// loop that resumes it. The task owns itself; a Cancelled ending is quiet, another exception
// is kept in the handle's failure(). Nothing waits for it.
TaskHandle start(Task<void> task);

// `co_await currentCancellation()` gives the cancellation token of the started task that
// the awaiting coroutine runs in, without suspending. Outside a started task the token is
// never cancelled.
struct CurrentCancellation {
    std::shared_ptr<const detail::CancelState> state;
    bool await_ready() const noexcept { return false; }
    template <detail::TaskPromise P> bool await_suspend(std::coroutine_handle<P> self) noexcept {
        state = self.promise().cancel;
        return false;
    }
    CancellationToken await_resume() const noexcept { return CancellationToken(state); }
};

inline CurrentCancellation currentCancellation() noexcept {
    return {};
}

} // namespace orvane
