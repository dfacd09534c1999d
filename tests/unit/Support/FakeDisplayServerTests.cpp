/*
 * Checks two kinds of scripted trouble in the fake display server: a call that fails by count, and
 * a switch that takes effect late or not at all. Each test adds displays, scripts the trouble,
 * makes its calls and compares the answers with the log, where a failed call also carries its
 * code.
 */
#include "support/FakeDisplayServer.hpp"

#include <gtest/gtest.h>

namespace orvane::test {
namespace {

using namespace std::chrono_literals;

TEST(FakeDisplayServer, FailsTheNthCallOnlyAndLogsEveryCall) {
    FakeDisplayServer server;
    server.add({.id = 1, .uuid = "A"});
    server.add({.id = 2, .uuid = "B"});
    // The 2 counts calls to displays(): the first succeeds, the second returns -5 and the third
    // succeeds again.
    server.failOn(FakeCall::displays, -5, 2);
    const auto first = server.displays();
    ASSERT_TRUE(first);
    ASSERT_EQ(first.displays.size(), 2u);
    EXPECT_EQ(first.displays[0].number, 1u);
    EXPECT_EQ(first.displays[1].number, 2u);
    EXPECT_EQ(server.displays().result, -5);
    EXPECT_EQ(server.displays().displays.size(), 2u);
    EXPECT_EQ(server.takeLog(),
              (std::vector<std::string>{"displays", "displays -> -5", "displays"}));
}

TEST(FakeDisplayServer, DelayedSwitchShowsOnlyWhenTheClockReachesIt) {
    // The server reads this variable through the lambda, so assigning to it moves the server's
    // time without waiting.
    std::chrono::nanoseconds now{0};
    FakeDisplayServer server([&] { return now; });
    server.add({.id = 1, .uuid = "A", .screenName = "Left"});
    server.add({.id = 2, .uuid = "B", .uuidWhileDark = false, .screenName = "Right"});
    server.switchAfter(2, 3s);
    server.switchNever(1);

    for (DisplayNumber id : {1u, 2u}) {
        const auto start = server.beginSwitch();
        ASSERT_TRUE(start.handle);
        EXPECT_EQ(server.setEnabled(*start.handle, id, false), 0);
        EXPECT_EQ(server.completeForSession(*start.handle), 0);
    }
    EXPECT_FALSE(server.hasOpenTransaction());
    EXPECT_EQ(server.takeLog(), (std::vector<std::string>{"begin", "set(1,off)", "complete",
                                                          "begin", "set(2,off)", "complete"}));
    // Lists anew at each use, because a stored list would keep the state of an earlier time.
    const auto second = [&] { return server.displays().displays.at(1); };
    now = 2999ms;
    EXPECT_TRUE(second().active);
    now = 3s;
    EXPECT_FALSE(second().active);
    EXPECT_FALSE(second().uuid);
    EXPECT_EQ(second().pixelsWide, 0);
    now = 1h;
    EXPECT_TRUE(server.displays().displays.at(0).active);
    ASSERT_EQ(server.screens().size(), 1u);
    EXPECT_EQ(server.screens()[0].name, "Left");
}

} // namespace
} // namespace orvane::test
