#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace orvane {

// A list of callbacks told about changes, for views that redraw from an object's state.
//
// `subscribe` returns a Subscription; the callback stays registered as long as that handle
// lives (or until `cancel`). Either side may go first: a subscription that outlives its list
// does nothing when destroyed, and a list never calls a callback whose subscription has ended,
// even when the subscription ends during a notification. Callbacks added during a notification
// are first called at the next one. Everything runs on one thread; there is no locking.
template <typename... Args> class ObserverList {
    struct Entry {
        std::function<void(Args...)> callback;
        bool active = true;
    };
    struct State {
        std::vector<std::shared_ptr<Entry>> entries;
    };

public:
    class Subscription {
    public:
        Subscription() = default;
        Subscription(const Subscription&) = delete;
        Subscription& operator=(const Subscription&) = delete;
        Subscription(Subscription&& other) noexcept
            : state_(std::move(other.state_)), entry_(std::move(other.entry_)) {}
        Subscription& operator=(Subscription&& other) noexcept {
            if (this != &other) {
                cancel();
                state_ = std::move(other.state_);
                entry_ = std::move(other.entry_);
            }
            return *this;
        }
        ~Subscription() { cancel(); }

        // Ends the subscription; the callback is never called again.
        void cancel() noexcept {
            const auto entry = entry_.lock();
            const auto state = state_.lock();
            entry_.reset();
            state_.reset();
            if (!entry) {
                return;
            }
            entry->active = false;
            if (!state) {
                return;
            }
            auto& entries = state->entries;
            std::erase_if(entries, [&](const auto& e) { return e == entry; });
        }

        bool active() const noexcept {
            const auto entry = entry_.lock();
            return entry && entry->active;
        }

    private:
        friend class ObserverList;
        Subscription(std::weak_ptr<State> state, std::weak_ptr<Entry> entry)
            : state_(std::move(state)), entry_(std::move(entry)) {}

        std::weak_ptr<State> state_;
        std::weak_ptr<Entry> entry_;
    };

    ObserverList() = default;
    ObserverList(const ObserverList&) = delete;
    ObserverList& operator=(const ObserverList&) = delete;

    [[nodiscard]] Subscription subscribe(std::function<void(Args...)> callback) {
        auto entry = std::make_shared<Entry>();
        entry->callback = std::move(callback);
        state_->entries.push_back(entry);
        return Subscription(state_, entry);
    }

    // Calls every callback registered now, in the order of subscription. Callbacks must not
    // throw: they run in the middle of state changes that must not be torn apart.
    void notify(const Args&... args) const noexcept {
        const auto snapshot = state_->entries;
        for (const auto& entry : snapshot) {
            if (entry->active) {
                entry->callback(args...);
            }
        }
    }

    std::size_t size() const noexcept { return state_->entries.size(); }

private:
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

} // namespace orvane
