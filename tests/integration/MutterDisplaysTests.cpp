/*
 * Runs the GNOME display code against a live Mutter that each test starts for itself, with one to
 * three virtual monitors lit. Two tests drive MutterDisplays, one of them through DisplayManager;
 * one sends layouts straight over MutterBus; the last runs the Orvane executable as a child
 * process. The rig's own reading of the compositor's state serves as the reference, so that what
 * is tested is not compared with itself. The rig has to be started before anything that talks to
 * it is built, and the tests kill, stop and start it in a fixed order.
 */
#include "Orvane/CommandLine/ShortcutTargets.hpp"
#include "Orvane/Displays/DisplayManager.hpp"
#include "Platform/Display/ConnectorNumbers.hpp"
#include "Platform/Gnome/MutterBus.hpp"
#include "Platform/Gnome/MutterDisplays.hpp"
#include "Platform/Gnome/MutterPlan.hpp"

#include "support/ListedDisplays.hpp"
#include "support/MutterRig.hpp"
#include "support/Processes.hpp"
#include "support/RecordingPorts.hpp"
#include "support/TemporaryFiles.hpp"

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <regex>
#include <thread>

namespace orvane {
namespace {

// Null when the rig cannot start, with the reason recorded as a test failure; each test asserts
// the pointer before using it.
std::unique_ptr<test::MutterRig> startMutter(int lit) {
    try {
        return std::make_unique<test::MutterRig>(lit);
    } catch (const std::exception& error) {
        // Not FAIL(), which returns from the function without a value and so compiles only where
        // the return type is void.
        ADD_FAILURE() << error.what();
        return nullptr;
    }
}

// The numbers keep the listing's order, so a test can pick a monitor by position; `result` is
// overwritten on every call.
std::vector<DisplayNumber> listAll(DisplayServer& server, DisplayResult& result) {
    const auto listing = server.displays();
    result = listing.result;
    std::vector<DisplayNumber> numbers;
    for (const auto& display : listing.displays) {
        numbers.push_back(display.number);
    }
    return numbers;
}

// Takes a fresh listing on each call. A number that is not listed gives false just as a dark
// monitor does, so only true proves something.
bool lit(DisplayServer& server, DisplayNumber number) {
    for (const auto& display : server.displays().displays) {
        if (display.number == number) {
            return display.active;
        }
    }
    return false;
}

// The compositor (or its whole session bus) going away is an error of the call that meets it,
// written to the log, and never the end of the process; the next call after it came back works.
TEST(MutterDisplays, SurvivesTheCompositorGoingAwayAndConnectsAgainWhenItIsBack) {
    auto mutter = startMutter(2);
    ASSERT_TRUE(mutter);
    MemoryDefaultsStore defaults;
    test::RecordingErrorLog log;
    MutterDisplays displays(defaults, log, nullptr);
    ASSERT_TRUE(displays.available());
    DisplayServer& services = displays;
    DisplayResult result = -1;
    const auto numbers = listAll(services, result);
    ASSERT_EQ(result, 0);
    ASSERT_EQ(numbers.size(), 2u);
    EXPECT_TRUE(lit(services, numbers[1]));

    // Only the compositor ends here; its bus goes later, with stop().
    mutter->killCompositor();
    listAll(services, result);
    EXPECT_EQ(result, mutter::failure::noCompositor);
    ASSERT_FALSE(log.entries.empty());
    EXPECT_NE(log.entries.back().find("GetCurrentState"), std::string::npos) << log.entries.back();
    EXPECT_FALSE(displays.available());
    // Beginning a switch and adding a change to it still succeed without a compositor: the error
    // comes out of completeForSession, whose result is therefore the one that tells whether the
    // switch happened.
    const auto start = services.beginSwitch();
    ASSERT_TRUE(start.handle);
    EXPECT_EQ(services.setEnabled(*start.handle, numbers[1], false), 0);
    EXPECT_EQ(services.completeForSession(*start.handle), mutter::failure::noCompositor);

    // A new bus at the same address and a new compositor: the old connection is dead.
    mutter->stop();
    listAll(services, result);
    EXPECT_NE(result, 0);
    mutter->start();
    // The same MutterDisplays object as before the restart: it must connect anew by itself.
    const auto again = listAll(services, result);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(again, numbers) << "numbers are fixed per connector";
    EXPECT_TRUE(displays.available());
}

// Monitors carry the names GNOME's Settings give them (the compositor's display-name); the
// virtual monitors share one, and each keeps the name that tells it apart while it is switched
// off, so that a command naming it works both ways; the name earlier versions gave it works too.
TEST(MutterDisplays, MonitorsCarryGnomesNamesAndTwinsKeepTheirsWhenSwitchedOff) {
    auto mutter = startMutter(3);
    ASSERT_TRUE(mutter);
    std::map<std::string, std::string> gnomeNames;
    for (const auto& monitor : mutter->state().monitors) {
        gnomeNames[monitor.connector] = monitor.displayName;
    }
    ASSERT_EQ(gnomeNames.size(), 3u);
    ASSERT_FALSE(gnomeNames["Meta-1"].empty()) << "the compositor gives no display-name";
    MemoryDefaultsStore defaults;
    test::RecordingErrorLog log;
    MutterDisplays server(defaults, log, nullptr);
    DisplayManager manager(server, defaults, log);
    const auto names = [&] {
        std::map<std::string, std::string> result;
        for (const auto& display : manager.displays()) {
            result[display.connector] = display.name;
        }
        return result;
    };
    const auto lit = names();
    for (const auto& [connector, name] : gnomeNames) {
        // The count includes the monitor itself, so a name used once gives 1 and stays bare, while
        // one shared by two gives 2 and gets its connector added, as in "Name (Meta-1)".
        const bool twin =
            std::count_if(gnomeNames.begin(), gnomeNames.end(),
                          [&](const auto& other) { return other.second == name; }) > 1;
        EXPECT_EQ(lit.at(connector), twin ? name + " (" + connector + ")" : name);
    }
    const Display middle = displayCalled(manager.displays(), lit.at("Meta-1"));
    manager.setEnabled(false, middle.uuid);
    const auto after = manager.displays();
    // Without this check the name comparison below would also pass if nothing had been switched.
    ASSERT_TRUE(std::any_of(after.begin(), after.end(), [&](const Display& d) {
        return d.uuid == middle.uuid && !d.active;
    })) << "not switched off";
    EXPECT_EQ(names(), lit) << "a name changed with switching";
    EXPECT_EQ(displayCalled(manager.displays(), lit.at("Meta-1")).uuid, middle.uuid);
    // Both 2 and 3 before the connector must lead to the same monitor.
    EXPECT_EQ(displayCalled(manager.displays(), gnomeNames["Meta-1"] + " (2, Meta-1)").uuid,
              middle.uuid);
    EXPECT_EQ(displayCalled(manager.displays(), gnomeNames["Meta-1"] + " (3, Meta-1)").uuid,
              middle.uuid);
    manager.setEnabled(true, middle.uuid);
}

TEST(MutterDisplays, ARefusedLayoutIsAnErrorNumberWithTheCompositorsTextInTheLog) {
    auto mutter = startMutter(1);
    ASSERT_TRUE(mutter);
    MemoryDefaultsStore defaults;
    test::RecordingErrorLog log;
    mutter::MutterBus bus(log);
    mutter::State state;
    ASSERT_EQ(bus.currentState(state), 0);
    // Carries the serial just read, so the refusal is about the layout and not about a stale
    // reading.
    mutter::ApplyRequest nothingLit{state.serial, mutter::methodTemporary, {}};
    nothingLit.logicalMonitors.push_back({0, 0, 1.0, 0, true, {{"Meta-0", "640x480@1.000"}}});
    EXPECT_EQ(bus.apply(nothingLit), mutter::failure::configurationRefused);
    ASSERT_EQ(log.entries.size(), 1u);
    EXPECT_NE(log.entries[0].find("ApplyMonitorsConfig"), std::string::npos) << log.entries[0];
    EXPECT_NE(log.entries[0].find("org.freedesktop.DBus.Error"), std::string::npos)
        << log.entries[0];

    // A serial the compositor did not give, as 107 after reading 7. Staleness has an error number
    // of its own, apart from a refused layout.
    mutter::ApplyRequest stale{state.serial + 100, mutter::methodTemporary, {}};
    stale.logicalMonitors.push_back({0, 0, 1.0, 0, true, {{"Meta-0", "1920x1080@60.000"}}});
    EXPECT_EQ(bus.apply(stale), mutter::failure::stateChanged);
}

// The command line with the compositor killed under it while the monitor is dark: one sentence,
// an ordinary exit.
TEST(MutterDisplays, KillingTheCompositorUnderACycleTestEndsItWithASentence) {
    test::TemporaryHome home;
    auto mutter = startMutter(2);
    ASSERT_TRUE(mutter);
    const std::string orvane = test::binaryDir() + "/Sources/Orvane";
    // The empty display variables keep the child from finding an X11 or Wayland server of the
    // machine running the test.
    const std::map<std::string, std::string> environment{
        {"DBUS_SESSION_BUS_ADDRESS", mutter->address()}, {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}};
    const auto listing = test::listDisplays(orvane, environment);
    const auto listed =
        listing.numbered(std::to_string(connector_numbers::numberFor("Meta-1", {})));
    ASSERT_TRUE(listed) << listing.describe();
    const std::string uuid = listed->uuid;

    test::Child cycle({orvane, "--test-cycle", uuid}, environment);
    // Waits, for at most ten seconds, until no logical monitor holds Meta-1, which is the dark
    // phase of the cycle.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (mutter->state().logicalMonitorOf("Meta-1") != nullptr &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Stopped first, so that the child cannot light the monitor again before the compositor is
    // dead; once continued, its next call meets the loss.
    cycle.signal(SIGSTOP);
    mutter->killCompositor();
    cycle.signal(SIGCONT);
    const test::Finished ended = cycle.wait();
    // Zero means that no signal ended the process, so a crash would show here.
    EXPECT_EQ(ended.signal, 0);
    EXPECT_EQ(ended.exitCode, 1);
    // The whole error output has to match: "It failed.\n" does, a second line or a missing full
    // stop does not.
    EXPECT_TRUE(std::regex_match(ended.err, std::regex("[^\n]+\\.\n"))) << ended.err;
}

} // namespace
} // namespace orvane
