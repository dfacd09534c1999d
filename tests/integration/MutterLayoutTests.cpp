#include "OrvaneCore/PresetRepository.hpp"
#include "OrvaneCore/Presets.hpp"
#include "Platform/Display/ConnectorNumbers.hpp"
#include "Platform/Gnome/MutterPlan.hpp"

#include "support/ListedDisplays.hpp"
#include "support/MutterRig.hpp"
#include "support/Processes.hpp"
#include "support/RecoveryRecordFile.hpp"
#include "support/TemporaryFiles.hpp"

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <sstream>
#include <thread>

// Layouts the compositor refused or lost monitors in before the layout planner decided them,
// on GNOME's compositor headless, with Orvane run as a user runs it.
namespace orvane {
namespace {

// The lit logical monitors of `state`, in connector order, as text to compare.
std::string layoutOf(const mutter::State& state) {
    // Two monitors side by side give "Meta-0 1920x1080+0+0 primary; Meta-1 1920x1080+1920+0; ".
    // Size, position and the primary mark are all in the text, so a change in one of them makes
    // two layouts differ.
    std::vector<std::string> lines;
    for (const mutter::LogicalMonitor& logical : state.logicalMonitors) {
        std::ostringstream line;
        for (const std::string& connector : logical.monitors) {
            line << connector << " ";
        }
        const mutter::Extent extent = mutter::extentOf(state, logical);
        line << extent.width << "x" << extent.height << "+" << logical.x << "+" << logical.y
             << (logical.primary ? " primary" : "");
        lines.push_back(line.str());
    }
    // Sorting makes the text independent of the order in which the compositor reports its
    // monitors. The connector comes first in each line and so decides the order.
    std::sort(lines.begin(), lines.end());
    std::string text;
    for (const std::string& line : lines) {
        text += line + "; ";
    }
    return text;
}

class MutterLayoutTest : public ::testing::Test {
protected:
    // Monitors Meta-0 … in `modes`, at `places` at scale 1, Meta-0 primary; without places, side
    // by side at the scales the modes give.
    void start(const std::vector<std::string>& modes,
               const std::vector<std::pair<int, int>>& places) {
        try {
            mutter_ = std::make_unique<test::MutterRig>(static_cast<int>(modes.size()), modes);
            if (!places.empty()) {
                mutter_->place(places);
            }
        } catch (const std::exception& error) {
            FAIL() << error.what();
        }
        environment_ = {{"DBUS_SESSION_BUS_ADDRESS", mutter_->address()},
                        {"DISPLAY", ""},
                        {"WAYLAND_DISPLAY", ""}};
    }

    std::string orvane() const { return test::binaryDir() + "/Sources/Orvane"; }

    // The (number, UUID) Orvane lists the monitor on `connector` under.
    std::pair<std::string, std::string> identity(const std::string& connector) {
        // Runs the program once for its listing and finds the monitor by the number worked out
        // from its connector name. If it is not listed, the failure is recorded and the UUID comes
        // back empty, so the test carries on to its next step.
        const auto listing = test::listDisplays(orvane(), environment_);
        const std::string number = std::to_string(connector_numbers::numberFor(connector, {}));
        const auto listed = listing.numbered(number);
        EXPECT_TRUE(listed) << listing.describe();
        return {number, listed ? listed->uuid : std::string()};
    }

    // A cycle test of `connector` killed while the monitor is dark: what a crash leaves.
    void killedWhileDark(const std::string& connector) {
        // The UUID is looked up while the arguments are built, so that listing has ended before
        // the cycle test starts.
        test::Child cycle({orvane(), "--test-cycle", identity(connector).second}, environment_);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (mutter_->state().logicalMonitorOf(connector) != nullptr &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // SIGKILL cannot be caught, so the program gets no chance to light the monitor again or
        // tidy its record. The wait makes sure it has ended before the state is read.
        cycle.signal(SIGKILL);
        cycle.wait();
        // The loop above also ends at its deadline; this check tells a dark monitor from a
        // timeout.
        ASSERT_EQ(mutter_->state().logicalMonitorOf(connector), nullptr)
            << connector << " did not go dark: " << layoutOf(mutter_->state());
    }

    // Declared first and so destroyed last, after the compositor. It lasts for the whole test,
    // which lets a later process find the record a killed one left.
    test::TemporaryHome home_;
    std::unique_ptr<test::MutterRig> mutter_;
    std::map<std::string, std::string> environment_;
};

TEST_F(MutterLayoutTest, TheLAndBesideAStackPassTheCycleTest) {
    struct Case {
        const char* name;
        std::vector<std::string> modes;
        std::vector<std::pair<int, int>> places;
        std::string cycled;
    };
    // In the L, Meta-1 joins the other two: without it, Meta-0 ends at (1920, 1080) and Meta-2
    // begins there, so they touch only at a corner. In the second case the monitor that goes dark
    // is the primary one, and the two left are stacked at x 0.
    const std::vector<Case> cases{
        {"the middle-right of an L",
         {"1920x1080", "1920x1080", "1920x1080"},
         {{0, 0}, {1920, 0}, {1920, 1080}},
         "Meta-1"},
        {"a large one beside a stack",
         {"2560x1440", "1920x1080", "1920x1080"},
         {{1920, 0}, {0, 0}, {0, 1080}},
         "Meta-0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(start(c.modes, c.places));
        const std::string before = layoutOf(mutter_->state());
        const auto cycled =
            test::run({orvane(), "--test-cycle", identity(c.cycled).second}, environment_);
        EXPECT_EQ(cycled.exitCode, 0) << cycled.err;
        EXPECT_EQ(cycled.out, "PASS: target disconnected with identity preserved\n"
                              "PASS: target reconnected and verified active\n");
        EXPECT_EQ(layoutOf(mutter_->state()), before);
        // Ends this compositor before the next start(), which would otherwise build the new rig
        // while the old one still runs.
        mutter_.reset();
    }
}

TEST_F(MutterLayoutTest, TwoDarkMonitorsOfFourComeBackInEitherOrderThroughRecovery) {
    // Each order gets a new compositor with the same four monitors. Meta-3 begins at x 3200, the
    // 1920 of Meta-2 plus its width of 1280, and with Meta-0 and Meta-2 dark no lit monitor is
    // left at x 0.
    for (const bool firstFirst : {true, false}) {
        SCOPED_TRACE(firstFirst ? "Meta-0 back first" : "Meta-2 back first");
        ASSERT_NO_FATAL_FAILURE(start({"1920x1080", "2560x1440", "1280x1024", "1680x1050"},
                                      {{0, 0}, {1920, 0}, {1920, 1440}, {3200, 1440}}));
        const std::string before = layoutOf(mutter_->state());
        const auto first = identity("Meta-0");
        const auto third = identity("Meta-2");
        ASSERT_NO_FATAL_FAILURE(killedWhileDark("Meta-0"));
        ASSERT_NO_FATAL_FAILURE(killedWhileDark("Meta-2"));
        // The second cycle test was killed while the first monitor was still dark, so its entry
        // must be added to the record and not replace the earlier one.
        EXPECT_EQ(test::recoveryRecordIn(home_.path().string()).size(), 2u);

        // The first recovery runs while the other monitor is still dark, so the layout is compared
        // only after both are back.
        for (const auto& [number, uuid] :
             firstFirst ? std::vector{first, third} : std::vector{third, first}) {
            const auto recovered =
                test::run({orvane(), "--recover-saved-display", number, uuid}, environment_);
            EXPECT_EQ(recovered.exitCode, 0) << recovered.err;
            EXPECT_EQ(recovered.out, "Saved display restored and verified active.\n");
        }
        EXPECT_EQ(layoutOf(mutter_->state()), before);
        EXPECT_EQ(test::recoveryRecordIn(home_.path().string()), nlohmann::json::array());
        mutter_.reset();
    }
}

// Two Orvane processes switching at once take turns: a recovery started together with another
// monitor's cycle test brings its monitor back to its place and scale, and the next
// recovery has nothing left to do. Tried a few times, since which one reads first is chance.
TEST_F(MutterLayoutTest, ARecoveryRacingAnotherMonitorsCycleTestBringsItBackInPlace) {
    ASSERT_NO_FATAL_FAILURE(start({"1920x1080", "2560x1440*2", "1280x1024"}, {}));
    const std::string before = layoutOf(mutter_->state());
    const auto dark = identity("Meta-1");
    const auto cycled = identity("Meta-2");
    for (int attempt = 0; attempt < 4; ++attempt) {
        SCOPED_TRACE("attempt " + std::to_string(attempt + 1));
        const auto off = test::run({orvane(), "--disconnect", dark.second}, environment_);
        ASSERT_EQ(off.exitCode, 0) << off.err;
        ASSERT_EQ(mutter_->state().logicalMonitorOf("Meta-1"), nullptr);

        test::Child cycle({orvane(), "--test-cycle", cycled.second}, environment_);
        test::Child recovery({orvane(), "--recover-saved-display", dark.first, dark.second},
                             environment_);
        const test::Finished recovered = recovery.wait();
        const test::Finished cycleEnded = cycle.wait();
        EXPECT_EQ(recovered.exitCode, 0) << recovered.out << recovered.err;
        EXPECT_EQ(recovered.out, "Saved display restored and verified active.\n");
        EXPECT_EQ(cycleEnded.exitCode, 0) << cycleEnded.out << cycleEnded.err;
        EXPECT_EQ(layoutOf(mutter_->state()), before);
        const mutter::State after = mutter_->state();
        const mutter::LogicalMonitor* back = after.logicalMonitorOf("Meta-1");
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->scale, 2);
        EXPECT_EQ(test::recoveryRecordIn(home_.path().string()), nlohmann::json::array());
        if (::testing::Test::HasFailure()) {
            break;
        }
    }
}

// The tray application brings back what a crash left dark when it starts, and at its end (a
// SIGTERM, as at logout) it has nothing left to wait for: both dark monitors are back exactly.
TEST_F(MutterLayoutTest, TheTrayApplicationBringsBothDarkMonitorsOfFourBackAndEnds) {
    ASSERT_NO_FATAL_FAILURE(start({"1920x1080", "2560x1440", "1280x1024", "1680x1050"},
                                  {{0, 0}, {1920, 0}, {1920, 1440}, {3200, 1440}}));
    const std::string before = layoutOf(mutter_->state());
    ASSERT_NO_FATAL_FAILURE(killedWhileDark("Meta-2"));
    ASSERT_NO_FATAL_FAILURE(killedWhileDark("Meta-0"));

    // A copy, so that only the tray application gets the setting. Qt's offscreen platform needs no
    // display server, and both display variables are empty here.
    auto environment = environment_;
    environment["QT_QPA_PLATFORM"] = "offscreen";
    test::Child tray({orvane()}, environment);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Compares the whole layout, so a state with only one monitor back, or one in the wrong place,
    // keeps the loop waiting.
    while (layoutOf(mutter_->state()) != before && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(layoutOf(mutter_->state()), before);
    tray.signal(SIGTERM);
    const test::Finished ended = tray.wait();
    // Signal 0 means the process ended by itself: it handled the SIGTERM instead of being killed
    // by it.
    EXPECT_EQ(ended.signal, 0) << ended.err;
    EXPECT_EQ(test::recoveryRecordIn(home_.path().string()), nlohmann::json::array());
}

// A preset that switches off the first and the third of four, undone by the tray application's
// quit (a SIGTERM, as at logout): both come back to the layout before, in its order, and only
// then does the application end.
TEST_F(MutterLayoutTest, TheTrayApplicationsQuitBringsBackBothMonitorsAPresetSwitchedOff) {
    ASSERT_NO_FATAL_FAILURE(start({"1920x1080", "2560x1440", "1280x1024", "1680x1050"},
                                  {{0, 0}, {1920, 0}, {1920, 1440}, {3200, 1440}}));
    const std::string before = layoutOf(mutter_->state());
    DisplayPreset preset;
    preset.name = "Two dark";
    preset.disconnectedDisplays = {{identity("Meta-0").second, "Meta-0"},
                                   {identity("Meta-2").second, "Meta-2"}};
    PresetCollection collection;
    collection.presets = {preset};
    // Stored before the tray application starts, so the preset is there when it is asked for. The
    // call below passes the id the preset object was created with.
    PresetRepository::standard().write(collection);

    auto environment = environment_;
    environment["QT_QPA_PLATFORM"] = "offscreen";
    test::Child tray({orvane()}, environment);
    const std::vector<std::string> apply = {"gdbus",
                                            "call",
                                            "--session",
                                            "--timeout",
                                            "60",
                                            "--dest",
                                            "io.orvane.Orvane",
                                            "--object-path",
                                            "/io/orvane/Orvane",
                                            "--method",
                                            "io.orvane.Orvane.Presets.ApplyPreset",
                                            preset.id.string()};
    // The first calls may come before the application owns its name on the bus.
    test::Finished applied = test::run(apply, environment_);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Only ServiceUnknown, the bus's answer for a name without an owner, is tried again. Such a
    // call never reached the application, so repeating it cannot apply the preset twice. Another
    // error ends the loop and fails the check below.
    while (applied.exitCode != 0 && applied.err.find("ServiceUnknown") != std::string::npos &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        applied = test::run(apply, environment_);
    }
    ASSERT_EQ(applied.exitCode, 0) << applied.err;
    // Read at once, without polling: the method must not answer before both monitors are dark.
    ASSERT_EQ(mutter_->state().logicalMonitorOf("Meta-0"), nullptr) << layoutOf(mutter_->state());
    ASSERT_EQ(mutter_->state().logicalMonitorOf("Meta-2"), nullptr) << layoutOf(mutter_->state());
    EXPECT_EQ(test::recoveryRecordIn(home_.path().string()).size(), 2u);

    tray.signal(SIGTERM);
    const test::Finished ended = tray.wait();
    EXPECT_EQ(ended.signal, 0) << ended.err;
    EXPECT_EQ(ended.exitCode, 0) << ended.err;
    // There is no polling here either, so the layout must already be restored when the process
    // ends.
    EXPECT_EQ(layoutOf(mutter_->state()), before);
    EXPECT_EQ(test::recoveryRecordIn(home_.path().string()), nlohmann::json::array());
}

} // namespace
} // namespace orvane
