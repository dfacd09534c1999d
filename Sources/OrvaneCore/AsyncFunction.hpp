#pragma once

#include "OrvaneCore/Task.hpp"

#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace orvane {

namespace detail {

// Whether a callable's declared parameters are all values. Generic lambdas and callables
// with several call operators cannot be inspected and are accepted.
template <typename> struct ParametersByValue : std::true_type {};
template <typename R, typename... P>
struct ParametersByValue<R (*)(P...)> : std::bool_constant<(!std::is_reference_v<P> && ...)> {};
template <typename R, typename... P>
struct ParametersByValue<R (*)(P...) noexcept> : ParametersByValue<R (*)(P...)> {};
template <typename R, typename C, typename... P>
struct ParametersByValue<R (C::*)(P...)> : ParametersByValue<R (*)(P...)> {};
template <typename R, typename C, typename... P>
struct ParametersByValue<R (C::*)(P...) const> : ParametersByValue<R (*)(P...)> {};
template <typename R, typename C, typename... P>
struct ParametersByValue<R (C::*)(P...) noexcept> : ParametersByValue<R (*)(P...)> {};
template <typename R, typename C, typename... P>
struct ParametersByValue<R (C::*)(P...) const noexcept> : ParametersByValue<R (*)(P...)> {};

template <typename F> constexpr bool takesParametersByValue() {
    if constexpr (requires { &F::operator(); }) {
        return ParametersByValue<decltype(&F::operator())>::value;
    } else {
        return ParametersByValue<std::decay_t<F>>::value;
    }
}

} // namespace detail

template <typename Signature> class AsyncFunction;

// An asynchronous operation handed to other code, for example the per-change step of a
// display transaction: a callable returning Task<R>.
//
// The lifetime rule it enforces: every Task it returns keeps the callable alive until that
// task has ended, even when this AsyncFunction (and every copy) is gone first. So a
// capturing coroutine lambda is safe here,
//
//     AsyncFunction<void(DisplayChange)> set = [this](DisplayChange c) -> Task<void> { ... };
//
// although the same lambda called as a temporary is not. Parameters must be taken by
// value, by the signature and by the callable (checked at compile time where the callable
// can be inspected): a reference parameter of a lazy coroutine would outlive its argument.
// What the captures point to (`this` above) must still outlive the task.
template <typename R, typename... Args> class AsyncFunction<R(Args...)> {
    static_assert((!std::is_reference_v<Args> && ...),
                  "AsyncFunction parameters must be values: a lazy task outlives its arguments");

public:
    using Function = std::function<Task<R>(Args...)>;

    AsyncFunction() = default;

    // A callable whose call operator takes a reference parameter is not accepted.
    template <typename F>
    requires(!std::is_same_v<std::decay_t<F>, AsyncFunction> &&
             std::is_invocable_r_v<Task<R>, std::decay_t<F>&, Args...> &&
             detail::takesParametersByValue<std::decay_t<F>>())
        AsyncFunction(F&& function) // NOLINT(google-explicit-constructor): used like std::function
        : function_(std::make_shared<const Function>(std::forward<F>(function))) {}

    explicit operator bool() const noexcept { return static_cast<bool>(function_); }

    // Throws std::bad_function_call when empty.
    Task<R> operator()(Args... args) const {
        if (!function_) {
            throw std::bad_function_call();
        }
        return call(function_, std::move(args)...);
    }

private:
    static Task<R> call(std::shared_ptr<const Function> function, Args... args) {
        co_return co_await (*function)(std::move(args)...);
    }

    std::shared_ptr<const Function> function_;
};

} // namespace orvane
