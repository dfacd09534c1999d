/*
 * Exercises the fake display server on its own: a fault that hits one chosen call, and display
 * switches that take effect after a set time on a clock the test owns. Calls enter through the
 * server object or through a function pointer fetched from the fake library loader, and both kinds
 * end up in one log. Each test reads that log with takeLog and compares it in full, so the order
 * of calls matters too.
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
    // The last argument picks which call fails: the first query, with room for 0, succeeds, the
    // second returns -5, and the third works again.
    server.failOn(FakeCall::onlineList, -5, 2);
    std::uint32_t count = 0;
    DisplayNumber list[4] = {};
    EXPECT_EQ(server.onlineDisplayList(0, nullptr, count), 0);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(server.onlineDisplayList(4, list, count), -5);
    EXPECT_EQ(server.onlineDisplayList(1, list, count), 0);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(list[0], 1u);
    EXPECT_EQ(server.takeLog(), (std::vector<std::string>{"CGGetOnlineDisplayList(0)",
                                                          "CGGetOnlineDisplayList(4) -> -5",
                                                          "CGGetOnlineDisplayList(1)"}));
}

TEST(FakeDisplayServer, DelayedSwitchShowsOnlyWhenTheClockReachesIt) {
    // The server reads this variable through the lambda's reference, so assigning to it moves the
    // server's time without any waiting.
    std::chrono::nanoseconds now{0};
    FakeDisplayServer server([&] { return now; });
    server.add({.id = 1, .uuid = "A", .screenName = "Left"});
    server.add({.id = 2, .uuid = "B", .uuidWhileDark = false, .screenName = "Right"});
    server.switchAfter(2, 3s);
    server.switchNever(1);
    FakeLibraryLoader loader(server);
    const auto library = loader.open(display_library::path);
    ASSERT_TRUE(library);
    auto symbol = loader.symbol(*library, display_library::configureDisplayEnabledFallback);
    ASSERT_TRUE(symbol);
    auto configure = std::get<ConfigureDisplayEnabledFunction>(*symbol);

    for (DisplayNumber id : {1u, 2u}) {
        const auto start = server.beginConfiguration();
        ASSERT_TRUE(start.handle);
        EXPECT_EQ(configure(*start.handle, id, false), 0);
        EXPECT_EQ(server.completeConfiguration(*start.handle, ConfigureOption::forSession), 0);
    }
    EXPECT_FALSE(server.hasOpenTransaction());
    // Both switches were completed at time 0, so the delay of display 2 ends at exactly 3 s: at
    // 2999 ms it is still active, at 3 s it is dark.
    now = 2999ms;
    EXPECT_TRUE(server.isActive(2));
    now = 3s;
    EXPECT_FALSE(server.isActive(2));
    EXPECT_FALSE(server.uuid(2));
    EXPECT_EQ(server.pixelsWide(2), 0);
    now = 1h;
    EXPECT_TRUE(server.isActive(1));
    ASSERT_EQ(server.screens().size(), 1u);
    EXPECT_EQ(server.screens()[0].name, "Left");
    EXPECT_EQ(server.takeLog(), (std::vector<std::string>{
                                    "begin", "CGSConfigureDisplayEnabled(1,off)", "complete(1)",
                                    "begin", "CGSConfigureDisplayEnabled(2,off)", "complete(1)"}));
}

} // namespace
} // namespace orvane::test
