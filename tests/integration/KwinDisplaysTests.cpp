#include "OrvaneCore/Errors.hpp"
#include "Platform/Kwin/KwinClient.hpp"
#include "Platform/Kwin/KwinDisplays.hpp"

#include "support/KwinRig.hpp"
#include "support/RecordingPorts.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <stdexcept>

namespace orvane {
namespace {

using test::KwinRig;
namespace failure = kwin::failure;

std::unique_ptr<KwinRig> startKwin(int count) {
    try {
        return std::make_unique<KwinRig>(count);
    } catch (const std::exception& error) {
        ADD_FAILURE() << error.what();
        return nullptr;
    }
}

// Each output's priority by connector (0 while disabled).
std::map<std::string, std::uint32_t> priorities(KwinRig& rig) {
    std::map<std::string, std::uint32_t> result;
    for (const auto& output : rig.outputs()) {
        result[output.connector] = output.priority;
    }
    return result;
}

DisplayNumber numberOf(DisplayServer& server, const std::string& connector) {
    for (const auto& display : server.displays().displays) {
        if (display.connector == connector) {
            return display.number;
        }
    }
    ADD_FAILURE() << connector << " is not listed";
    return 0;
}

DisplayResult switchOne(DisplayServer& server, DisplayNumber display, bool enabled) {
    const auto start = server.beginSwitch();
    if (!start.handle) {
        return start.result;
    }
    if (const auto result = server.setEnabled(*start.handle, display, enabled); result != 0) {
        server.cancelSwitch(*start.handle);
        return result;
    }
    return server.completeForSession(*start.handle);
}

// KWin puts an output enabled again last in its order of priority; the adapter puts it back
// where it was, also when several are dark and come back in another order than they left.
TEST(KWinDisplays, OutputsEnabledAgainTakeBackTheirPriority) {
    const auto rig = startKwin(3);
    ASSERT_TRUE(rig);
    const auto before = priorities(*rig);
    ASSERT_EQ(before, (std::map<std::string, std::uint32_t>{
                          {"Virtual-0", 1}, {"Virtual-1", 2}, {"Virtual-2", 3}}));
    MemoryDefaultsStore defaults;
    test::RecordingErrorLog log;
    KwinDisplays server(defaults, log);
    const DisplayNumber first = numberOf(server, "Virtual-0");
    const DisplayNumber second = numberOf(server, "Virtual-1");

    ASSERT_EQ(switchOne(server, first, false), 0);
    EXPECT_EQ(priorities(*rig), (std::map<std::string, std::uint32_t>{
                                    {"Virtual-0", 0}, {"Virtual-1", 1}, {"Virtual-2", 2}}));
    ASSERT_EQ(switchOne(server, second, false), 0);
    ASSERT_EQ(switchOne(server, first, true), 0);
    EXPECT_EQ(priorities(*rig), (std::map<std::string, std::uint32_t>{
                                    {"Virtual-0", 1}, {"Virtual-1", 0}, {"Virtual-2", 2}}));
    ASSERT_EQ(switchOne(server, second, true), 0);
    EXPECT_EQ(priorities(*rig), before) << "the primary output stays the primary";
    const auto screens = server.screens();
    ASSERT_EQ(screens.size(), 3u);
    EXPECT_EQ(screens.front().name, "Virtual-0");
    EXPECT_TRUE(log.entries.empty()) << log.entries.front();
}

// Each lit output's place by connector.
std::map<std::string, DesktopPoint> places(KwinRig& rig) {
    std::map<std::string, DesktopPoint> result;
    for (const auto& output : rig.outputs()) {
        if (output.active) {
            result[output.connector] = *output.origin;
        }
    }
    return result;
}

// Three outputs in a row: switching off the middle one moves the right one next to the left
// one, so the pointer can reach it; coming back, in any order, gives the layout they left.
TEST(KWinDisplays, SwitchingOffAMiddleOutputClosesTheGapAndBackIsExact) {
    const auto rig = startKwin(3);
    ASSERT_TRUE(rig);
    const auto home = places(*rig);
    ASSERT_EQ(home,
              (std::map<std::string, DesktopPoint>{
                  {"Virtual-0", {0, 0}}, {"Virtual-1", {1920, 0}}, {"Virtual-2", {3840, 0}}}));
    MemoryDefaultsStore defaults;
    test::RecordingErrorLog log;
    KwinDisplays server(defaults, log);
    const DisplayNumber left = numberOf(server, "Virtual-0");
    const DisplayNumber middle = numberOf(server, "Virtual-1");

    ASSERT_EQ(switchOne(server, middle, false), 0);
    EXPECT_EQ(places(*rig), (std::map<std::string, DesktopPoint>{{"Virtual-0", {0, 0}},
                                                                 {"Virtual-2", {1920, 0}}}));
    ASSERT_EQ(switchOne(server, middle, true), 0);
    EXPECT_EQ(places(*rig), home);

    ASSERT_EQ(switchOne(server, left, false), 0);
    ASSERT_EQ(switchOne(server, middle, false), 0);
    EXPECT_EQ(places(*rig), (std::map<std::string, DesktopPoint>{{"Virtual-2", {0, 0}}}));
    // Back in the other order than they left.
    ASSERT_EQ(switchOne(server, middle, true), 0);
    EXPECT_EQ(places(*rig), (std::map<std::string, DesktopPoint>{{"Virtual-1", {0, 0}},
                                                                 {"Virtual-2", {1920, 0}}}));
    ASSERT_EQ(switchOne(server, left, true), 0);
    EXPECT_EQ(places(*rig), home);
    EXPECT_EQ(priorities(*rig), (std::map<std::string, std::uint32_t>{
                                    {"Virtual-0", 1}, {"Virtual-1", 2}, {"Virtual-2", 3}}));
    EXPECT_TRUE(log.entries.empty()) << log.entries.front();
}

// KWin keeps its last output enabled. The adapter refuses that before sending, and when it is
// sent anyway, KWin's own refusal comes back as a number with a sentence, the output still lit.
// Defaults that cannot be written (a full disk, a damaged file).
class UnwritableDefaults : public MemoryDefaultsStore {
public:
    void setValue(const std::string&, const nlohmann::json&) override {
        throw Error("The settings cannot be saved.");
    }
    nlohmann::json update(const std::string&, const Change&) override {
        throw Error("The settings cannot be saved.");
    }
};

// Without the order stored it could not come back to its place: the output stays lit, with the
// error that says so. With it stored, the output goes dark and leaves the screens.
TEST(KWinDisplays, AnOutputGoesDarkOnlyWithItsOrderStoredAndThenLeavesTheScreens) {
    const auto rig = startKwin(3);
    ASSERT_TRUE(rig);
    test::RecordingErrorLog log;
    UnwritableDefaults refusing;
    KwinDisplays unsaved(refusing, log);
    const DisplayNumber second = numberOf(unsaved, "Virtual-1");
    EXPECT_EQ(switchOne(unsaved, second, false), failure::orderNotSaved);
    EXPECT_EQ(priorities(*rig), (std::map<std::string, std::uint32_t>{
                                    {"Virtual-0", 1}, {"Virtual-1", 2}, {"Virtual-2", 3}}));

    MemoryDefaultsStore defaults;
    KwinDisplays server(defaults, log);
    const auto numbers = [&] {
        std::vector<DisplayNumber> listed;
        for (const Screen& screen : server.screens()) {
            listed.push_back(screen.number.value_or(0));
        }
        std::sort(listed.begin(), listed.end());
        return listed;
    };
    std::vector<DisplayNumber> all{numberOf(server, "Virtual-0"), second,
                                   numberOf(server, "Virtual-2")};
    std::sort(all.begin(), all.end());
    EXPECT_EQ(numbers(), all);
    ASSERT_EQ(switchOne(server, second, false), 0);
    std::vector<DisplayNumber> lit = all;
    lit.erase(std::find(lit.begin(), lit.end(), second));
    EXPECT_EQ(numbers(), lit);
    ASSERT_EQ(switchOne(server, second, true), 0);
    EXPECT_EQ(numbers(), all);
}

TEST(KWinDisplays, TheLastOutputIsRefusedByTheAdapterAndByKwin) {
    const auto rig = startKwin(1);
    ASSERT_TRUE(rig);
    MemoryDefaultsStore defaults;
    test::RecordingErrorLog log;
    KwinDisplays server(defaults, log);
    const DisplayNumber only = numberOf(server, "Virtual-0");
    EXPECT_EQ(switchOne(server, only, false), failure::lastOutput);
    ASSERT_EQ(log.entries.size(), 1u);
    EXPECT_EQ(log.entries.front(), "KWin keeps at least one output enabled.");

    test::RecordingErrorLog clientLog;
    kwin::KwinClient client(clientLog);
    ASSERT_EQ(client.refresh(), 0);
    const auto listed = kwin::list(client.outputs(), {});
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(client.apply({listed.front().device, false, {{listed.front().device, 0}}}),
              failure::refused);
    ASSERT_EQ(clientLog.entries.size(), 1u);
    EXPECT_EQ(clientLog.entries.front(),
              "KWin refused the output configuration (disabling Virtual-0).");
    EXPECT_EQ(priorities(*rig), (std::map<std::string, std::uint32_t>{{"Virtual-0", 1}}));
}

// The compositor killed while Orvane holds a connection: calls fail with a sentence, and once a
// new compositor is there the next call connects to it.
TEST(KWinDisplays, ACompositorGoneFailsCallsUntilTheNextOneIsThere) {
    const auto rig = startKwin(2);
    ASSERT_TRUE(rig);
    MemoryDefaultsStore defaults;
    test::RecordingErrorLog log;
    KwinDisplays server(defaults, log);
    ASSERT_EQ(server.displays().displays.size(), 2u);
    const DisplayNumber second = numberOf(server, "Virtual-1");

    rig->killCompositor();
    const auto gone = server.displays();
    EXPECT_EQ(gone.result, failure::connectionLost);
    ASSERT_FALSE(log.entries.empty());
    EXPECT_TRUE(log.entries.back().starts_with(
        "The connection to the Wayland compositor broke; it may have ended or restarted ("))
        << log.entries.back();
    // No connection now, and no compositor to make one.
    EXPECT_EQ(switchOne(server, second, false), failure::noCompositor);

    rig->stop();
    ASSERT_NO_THROW(rig->start());
    const auto back = server.displays();
    EXPECT_EQ(back.result, 0);
    EXPECT_EQ(back.displays.size(), 2u);
    EXPECT_EQ(switchOne(server, second, false), 0);
    EXPECT_EQ(priorities(*rig),
              (std::map<std::string, std::uint32_t>{{"Virtual-0", 1}, {"Virtual-1", 0}}));
}

} // namespace
} // namespace orvane
