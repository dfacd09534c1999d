/*
 * Checks against live headless compositors that a display change is either carried out or reported
 * as failed, with the outputs and the recovery record left as they were. A test first starts a
 * compositor through the fixture's rig, since the child's environment and the output placements
 * are both read from that rig. Some tests run the executable as a child process with its own home,
 * then compare its exit code and text with what the compositor itself shows. Others build the
 * display classes inside the test process and look at return codes, exceptions and the error log.
 */
#include "Orvane/Displays/DisplayManager.hpp"
#include "Platform/Display/ConnectorNumbers.hpp"
#include "Platform/Display/DisplayBackend.hpp"
#include "Platform/Wlroots/WlrConnection.hpp"
#include "Platform/Wlroots/WlrootsDisplays.hpp"

#include "support/ListedDisplays.hpp"
#include "support/Processes.hpp"
#include "support/RecordingPorts.hpp"
#include "support/RecoveryRecordFile.hpp"
#include "support/TemporaryFiles.hpp"
#include "support/WlrootsRig.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <memory>

// Orvane on wlroots compositors refusing or misreporting changes: the project's test compositor
// told to refuse, and what real ones do that it does not: phoc refuses to switch a headless output
// off (and moves the others before it says so); sway 1.7 headless lights no output and fails every
// configuration its test passed.
namespace orvane {
namespace {

using test::Finished;
using test::WlrootsRig;

class WlrootsCompositorTest : public ::testing::Test {
protected:
    // mkdtemp writes the final name into its argument, so the pattern has to be a writable array
    // and not a pointer to a literal.
    WlrootsCompositorTest() {
        char pattern[] = "/tmp/orvane-home.XXXXXX";
        home_ = mkdtemp(pattern);
    }
    ~WlrootsCompositorTest() override {
        // Members are destroyed only after this body, so without the reset the rig would outlive
        // the home directory deleted below.
        rig_.reset();
        std::error_code ignored;
        // The overload taking an error code reports a failed removal there; an exception leaving a
        // destructor would end the whole test run.
        std::filesystem::remove_all(home_, ignored);
    }

    // FAIL only returns from this function, not from the test. Callers therefore wrap the call in
    // ASSERT_NO_FATAL_FAILURE; without it they would go on and dereference a null rig_.
    void start(WlrootsRig::Compositor compositor) {
        try {
            const std::vector<std::string> sizes{"1280x720", "1280x720", "1280x720"};
            std::vector<std::string> arguments;
            for (std::size_t i = 0; i < sizes.size(); ++i) {
                // The test compositor takes an option and a description for an output, the real
                // ones a bare size. For i = 1 the pair is "--output" and "1280x720:ACM:T:S1"; the
                // index in the last field keeps the three descriptions distinct.
                if (compositor == WlrootsRig::Compositor::test) {
                    arguments.insert(arguments.end(),
                                     {"--output", sizes[i] + ":ACM:T:S" + std::to_string(i)});
                } else {
                    arguments.push_back(sizes[i]);
                }
            }
            rig_ = std::make_unique<WlrootsRig>(compositor, arguments);
        } catch (const std::exception& error) {
            FAIL() << error.what();
        }
    }

    // Needs a started rig. The empty DISPLAY and the bus path that does not exist leave the child
    // only the rig's compositor to talk to, and the home and XDG paths keep its files under home_,
    // where the tests look for the recovery record.
    std::map<std::string, std::string> environment() const {
        return {{"WAYLAND_DISPLAY", rig_->socket()},
                {"DISPLAY", ""},
                {"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/orvane-no-session-bus"},
                {"HOME", home_},
                {"XDG_CONFIG_HOME", home_ + "/.config"},
                {"XDG_DATA_HOME", home_ + "/.local/share"}};
    }
    std::string orvane() const { return test::binaryDir() + "/Sources/Orvane"; }
    Finished run(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), orvane());
        return test::run(arguments, environment());
    }
    // An output that is off gives an empty string. The order is fixed, so two results can be
    // compared as a whole to show that nothing moved or went dark.
    std::vector<std::string> placements() const {
        return {rig_->placement("HEADLESS-1"), rig_->placement("HEADLESS-2"),
                rig_->placement("HEADLESS-3")};
    }

    std::string home_;
    // Null until start() or a test fills it.
    std::unique_ptr<WlrootsRig> rig_;
};

TEST_F(WlrootsCompositorTest, OnPhocARefusedSwitchOffSaysSoAndLeavesEveryOutputLitAndUnmoved) {
    ASSERT_NO_FATAL_FAILURE(start(WlrootsRig::Compositor::phoc));
    const auto before = placements();
    // Without this check, outputs that were dark from the beginning would also compare equal at
    // the end and the test would prove nothing.
    for (const auto& place : before) {
        ASSERT_NE(place, "") << "phoc lights its headless outputs";
    }
    const auto listing = test::listDisplays(orvane(), environment());
    ASSERT_EQ(listing.displays.size(), 3u) << listing.describe();

    const Finished cycled = run({"--test-cycle", listing.displays[1].uuid});
    EXPECT_EQ(cycled.exitCode, 1);
    EXPECT_EQ(cycled.out, "");
    EXPECT_EQ(cycled.err, "The display server could not apply the display change (-67).\n");
    EXPECT_EQ(placements(), before);
    // An empty array means the refused change left no display noted for a later launch to bring
    // back.
    EXPECT_EQ(test::recoveryRecordIn(home_), nlohmann::json::array());
}

// The test compositor refusing, as real ones do: changes of one output, or switching every
// output off (which Orvane never asks: its own rule refuses first).
TEST_F(WlrootsCompositorTest, OnTheTestCompositorARefusalIsReportedAndChangesNothing) {
    struct Case {
        std::vector<std::string> arguments;
        std::string head;
        std::string err;
    };
    const std::vector<Case> cases{
        {{"--refuse", "HEADLESS-2", "--output", "1920x1080:ACM:A:S0", "--output",
          "1280x1024:ACM:B:S1", "--output", "1680x1050:ACM:C:S2"},
         "HEADLESS-2",
         "The display server could not apply the display change (-67).\n"},
        {{"--refuse-all-off", "--output", "1920x1080:ACM:A:S0"},
         "HEADLESS-1",
         "Your last active display must stay connected.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.head);
        // Assigning a new rig directly would construct it while the old one still existed, so the
        // previous compositor is ended first.
        rig_.reset();
        try {
            rig_ = std::make_unique<WlrootsRig>(WlrootsRig::Compositor::test, c.arguments);
        } catch (const std::exception& error) {
            FAIL() << error.what();
        }
        const auto before = placements();
        // This case has a single output, so switching it off would leave none lit. Asking through
        // the rig shows that the compositor does refuse; the run below then has to fail with
        // Orvane's own sentence instead of error -67.
        if (c.head == "HEADLESS-1") {
            EXPECT_THROW(rig_->switchOff("HEADLESS-1"), std::runtime_error);
        }
        const auto listing = test::listDisplays(orvane(), environment());
        // The listing identifies a display by number, so the head's name is converted to its
        // connector number to find the matching entry.
        const auto display =
            listing.numbered(std::to_string(connector_numbers::numberFor(c.head, {})));
        ASSERT_TRUE(display) << listing.describe();
        const Finished cycled = run({"--test-cycle", display->uuid});
        EXPECT_EQ(cycled.exitCode, 1);
        EXPECT_EQ(cycled.out, "");
        EXPECT_EQ(cycled.err, c.err);
        EXPECT_EQ(placements(), before);
        EXPECT_EQ(test::recoveryRecordIn(home_), nlohmann::json::array());
    }
}

// The compositor killed under a running Orvane: each call then fails with its number and a
// sentence in the log, and nothing ends the process.
TEST_F(WlrootsCompositorTest, TheCompositorGoneMidRunGivesASentenceNotACrash) {
    ASSERT_NO_FATAL_FAILURE(start(WlrootsRig::Compositor::test));
    MemoryDefaultsStore defaults;
    test::RecordingErrorLog log;
    WlrootsDisplays displays(defaults, log);
    ASSERT_TRUE(displays.available());
    const DisplayListing before = displays.displays();
    ASSERT_TRUE(before);
    ASSERT_EQ(before.displays.size(), 3u);

    rig_->kill();
    const DisplayListing after = displays.displays();
    EXPECT_FALSE(after);
    // Either code is accepted, as the test does not fix how the loss is first noticed.
    EXPECT_TRUE(after.result == wlr::failure::connectionLost ||
                after.result == wlr::failure::noCompositor)
        << after.result;
    const auto start = displays.beginSwitch();
    ASSERT_TRUE(start.handle);
    // The display number comes from the listing taken before the kill. setEnabled still returns 0
    // with no compositor there, so the failure has to surface when the switch is completed.
    EXPECT_EQ(displays.setEnabled(*start.handle, before.displays[1].number, false), 0);
    EXPECT_NE(displays.completeForSession(*start.handle), 0);
    ASSERT_FALSE(log.entries.empty());
    EXPECT_TRUE(log.entries.front() == wlr::sentence(wlr::failure::connectionLost) ||
                log.entries.front() == wlr::sentence(wlr::failure::noCompositor))
        << log.entries.front();
}

// Scale and place go to phoc as the protocol's fixed-point and integer values and come back as
// sent, in the compositor's own state and in Orvane's listing.
TEST_F(WlrootsCompositorTest, OnPhocScaleAndPlaceRoundTrip) {
    ASSERT_NO_FATAL_FAILURE(start(WlrootsRig::Compositor::phoc));
    wlr::WlrConnection connection;
    ASSERT_EQ(connection.open(), 0);
    EXPECT_EQ(connection.boundVersion(), 2u);
    const wlr::State state = *connection.model().state();
    // Built from the current state on both sides; the loop below then edits only scale and
    // position.
    wlr::Request request = wlr::restoring(state, state);
    // HEADLESS-1 at scale 2 (640 × 360 on the desktop) on the left, the others right of it.
    std::int32_t x = 0;
    for (const char* name : {"HEADLESS-1", "HEADLESS-2", "HEADLESS-3"}) {
        const wlr::Head* head = state.head(name);
        ASSERT_NE(head, nullptr);
        for (wlr::HeadConfig& config : request.heads) {
            if (config.head == head->id) {
                // x is 0 only for the first head, because it grows after each match. Scale 2 makes
                // 1280 pixels 640 wide, so the second head starts at 640; scale 1.25 makes it 1024
                // wide, so the third starts at 640 + 1024 = 1664.
                config.scale = x == 0 ? 2.0 : 1.25;
                config.x = x;
                config.y = 0;
                x += static_cast<std::int32_t>(1280 / config.scale);
            }
        }
    }
    ASSERT_EQ(connection.send(request, true), 0);
    ASSERT_EQ(connection.send(request, false), 0);
    // No mismatch is expected twice: in this connection's own model, and in a state the rig reads
    // separately, so a model that merely echoed the request would not be enough.
    EXPECT_EQ(wlr::mismatch(*connection.model().state(), request), std::nullopt);
    EXPECT_EQ(wlr::mismatch(rig_->state(), request), std::nullopt) << "read by a new client";

    MemoryDefaultsStore defaults;
    test::RecordingErrorLog log;
    WlrootsDisplays displays(defaults, log);
    const DisplayListing listing = displays.displays();
    ASSERT_TRUE(listing);
    // Keyed by connector so that the order of the listing does not matter. The width stays 1280 at
    // either scale because it counts pixels, while the origins are in scaled desktop units.
    std::map<std::string, std::int64_t> origins;
    for (const auto& display : listing.displays) {
        ASSERT_TRUE(display.origin);
        origins[display.connector] = display.origin->x;
        EXPECT_EQ(display.pixelsWide, 1280);
    }
    EXPECT_EQ(origins, (std::map<std::string, std::int64_t>{
                           {"HEADLESS-1", 0}, {"HEADLESS-2", 640}, {"HEADLESS-3", 1664}}));
    EXPECT_NE(displays.description().find("phoc"), std::string::npos) << displays.description();
}

// sway 1.7 headless here keeps every output off and fails each configuration its test passed:
// Orvane reports the failure and never a switch that did not happen.
TEST_F(WlrootsCompositorTest, OnSwayHeadlessNoFalsePass) {
    ASSERT_NO_FATAL_FAILURE(start(WlrootsRig::Compositor::sway));
    const auto listing = test::listDisplays(orvane(), environment());
    ASSERT_EQ(listing.displays.size(), 3u) << listing.describe();
    const Finished listed = run({"--list"});
    EXPECT_EQ(listed.exitCode, 0) << listed.err;

    for (const auto& display : listing.displays) {
        const Finished cycled = run({"--test-cycle", display.uuid});
        EXPECT_EQ(cycled.exitCode, 1);
        EXPECT_EQ(cycled.out.find("PASS"), std::string::npos) << cycled.out;
    }

    // environment() reaches only child processes. The manager below runs in this process, so it
    // gets a temporary home of its own.
    test::TemporaryHome home;
    MemoryDefaultsStore defaults;
    test::RecordingErrorLog log;
    DisplayBackend backend(defaults, log);
    ASSERT_EQ(backend.kind(), DisplayBackend::Kind::wlroots) << backend.description();
    EXPECT_EQ(backend.description(), "sway (wlroots output management)");
    DisplayManager manager(backend.server(), defaults, log);
    const std::string uuid = listing.displays.front().uuid;
    // Both the switch and the later check must throw; if either returned quietly, it would claim a
    // display that is still dark.
    EXPECT_THROW(manager.setEnabled(true, uuid), DisplayError);
    EXPECT_THROW(manager.verifyEnabled(true, uuid), DisplayError);
    EXPECT_FALSE(log.entries.empty());
    for (const auto& place : placements()) {
        EXPECT_EQ(place, "");
    }
}

} // namespace
} // namespace orvane
