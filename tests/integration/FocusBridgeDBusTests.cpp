#include "OrvaneCore/FocusBridge.hpp"
#include "Platform/Linux/SessionBusPoster.hpp"

#include "support/PrivateBus.hpp"
#include "support/Processes.hpp"
#include "support/TemporaryFiles.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <string>

namespace orvane {
namespace {

constexpr int selections = 5;
constexpr int deadlineMs = 20000;

// The listener runs as a program of its own (tests/programs/FocusListener.cpp): a forked copy of
// this process, which may already run Qt's D-Bus threads, could deadlock starting its own.
TEST(FocusBridgeDBus, TheListenerReceivesTheSignalWithTheNewSelectionAlreadyInPlace) {
    test::TemporaryHome home;
    test::PrivateBus bus; // throws, failing the test, when dbus-daemon cannot start

    test::Child listener({test::binaryDir() + "/tests/OrvaneFocusListener", bus.address(),
                          std::to_string(selections)});
    const auto heard = [&](const std::string& text) {
        return test::printsWithin(listener, text, deadlineMs);
    };
    ASSERT_TRUE(heard("ready\n"));

    // The bus named by its address, so that nothing reaches the session bus of whoever runs
    // the tests.
    SessionBusPoster poster(bus.address());
    const FocusBridge bridge = FocusBridge::standard(&poster);
    std::string expected = "ready\n";
    for (int i = 1; i <= selections; ++i) {
        // The next selection only once the listener has read the previous one.
        bridge.select({Uuid::random(), i % 2 == 0, static_cast<double>(i)});
        ASSERT_TRUE(heard("\n" + std::to_string(i) + ":"));
        expected += std::to_string(i) + ":+\n";
    }
    // The listener ends after the last report.
    const test::Finished finished = listener.wait();
    EXPECT_EQ(finished.out, expected);
    EXPECT_EQ(finished.exitCode, 0) << finished.err;
}

TEST(FocusBridgeDBus, WithoutABusPostingQuietlyDoesNothing) {
    test::TemporaryHome home;
    SessionBusPoster poster("unix:path=" + (home.path() / "no-bus").string());
    const FocusBridge bridge = FocusBridge::standard(&poster);
    bridge.select({std::nullopt, true, 1});
    EXPECT_EQ(bridge.selection(), (FocusBridge::Selection{std::nullopt, true, 1}));
}

} // namespace
} // namespace orvane
