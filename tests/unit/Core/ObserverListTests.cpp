#include "OrvaneCore/ObserverList.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace orvane {
namespace {

TEST(ObserverList, DeliversToLiveSubscriptionsInOrderUntilTheyEnd) {
    ObserverList<int> list;
    std::vector<std::string> calls;
    auto first = list.subscribe([&](int v) { calls.push_back("first " + std::to_string(v)); });
    auto second = list.subscribe([&](int v) { calls.push_back("second " + std::to_string(v)); });

    list.notify(1);
    first.cancel();
    list.notify(2);
    {
        auto moved = std::move(second);
        EXPECT_FALSE(second.active());
        EXPECT_TRUE(moved.active());
        list.notify(3);
    }
    list.notify(4);

    EXPECT_EQ(calls, (std::vector<std::string>{"first 1", "second 1", "second 2", "second 3"}));
    EXPECT_EQ(list.size(), 0u);
}

TEST(ObserverList, ChangesDuringANotificationTakeEffectSafely) {
    ObserverList<> list;
    std::vector<std::string> calls;
    ObserverList<>::Subscription later;
    ObserverList<>::Subscription added;
    // The first callback ends the second one and adds a third while the list is being walked:
    // the ended one must not run, the new one waits for the next notification.
    auto first = list.subscribe([&] {
        calls.push_back("first");
        later.cancel();
        if (!added.active()) {
            added = list.subscribe([&] { calls.push_back("added"); });
        }
    });
    later = list.subscribe([&] { calls.push_back("later"); });
    // A callback that ends its own subscription finishes its call normally.
    ObserverList<>::Subscription self;
    self = list.subscribe([&] {
        self.cancel();
        calls.push_back("self");
    });

    list.notify();
    list.notify();

    EXPECT_EQ(calls, (std::vector<std::string>{"first", "self", "first", "added"}));
}

TEST(ObserverList, SubscriptionMayOutliveItsList) {
    std::optional<ObserverList<>> list(std::in_place);
    int calls = 0;
    auto subscription = list->subscribe([&] { ++calls; });
    list->notify();
    list.reset();
    EXPECT_FALSE(subscription.active());
    subscription.cancel(); // must not touch the destroyed list
    EXPECT_EQ(calls, 1);
}

} // namespace
} // namespace orvane
