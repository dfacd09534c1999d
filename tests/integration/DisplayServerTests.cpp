/*
 * Runs the built `Orvane` program and an in-process `PresetController` against a display server
 * and checks the result by asking the server itself, not only by what Orvane prints. The fixture
 * owns the server and a home folder; a test calls `start` before anything else, because the other
 * helpers go through the rig it creates. Child runs get that home through `environment`, while the
 * in-process managers keep their settings in a `MemoryDefaultsStore`. The switching tests compare
 * `placements` taken before and after. The last test does without the fixture and covers a session
 * where no server can be reached.
 */
#include "Orvane/Presets/PresetController.hpp"
#include "Platform/Display/DisplayBackend.hpp"
#include "Platform/Linux/SystemClock.hpp"

#include "support/DisplayRig.hpp"
#include "support/ListedDisplays.hpp"
#include "support/Processes.hpp"
#include "support/RecordingPorts.hpp"
#include "support/RecoveryRecordFile.hpp"
#include "support/TemporaryFiles.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <signal.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

namespace orvane {
namespace {

using test::DisplayRig;
using test::Finished;

// The cases that must hold on every display server Orvane drives, each run on the dummy Xorg,
// on GNOME's compositor headless, on KDE Plasma's and on the wlroots test compositor: `Orvane`
// as a user runs it, with a temporary home, and the preset controller in this process on the
// server Orvane chooses.
class DisplayServerTest : public ::testing::TestWithParam<DisplayRig::Kind> {
protected:
    // `mkdtemp` writes the chosen name over the six X's in place, which is why the pattern is a
    // writable array and not a pointer to a literal.
    DisplayServerTest() {
        char pattern[] = "/tmp/orvane-home.XXXXXX";
        home_ = mkdtemp(pattern);
    }
    ~DisplayServerTest() override {
        // The rig is destroyed by hand because members are destroyed only after this body: left to
        // that, it would outlive the home folder.
        rig_.reset();
        // The overload with an error code does not throw on a failed removal; an exception leaving
        // a destructor would end the whole test program.
        std::error_code ignored;
        std::filesystem::remove_all(home_, ignored);
    }

    // Three monitors side by side; the middle one at scale 2 where the server has scales.
    void start(int lit = 3) {
        // `FAIL` returns from this function only, so callers wrap the call in
        // `ASSERT_NO_FATAL_FAILURE`; without that a test would go on with a null `rig_`.
        try {
            rig_ = DisplayRig::start(GetParam(), lit, {"1920x1080", "2560x1440*2", "1680x1050"});
        } catch (const std::exception& error) {
            FAIL() << error.what();
        }
    }

    std::map<std::string, std::string> environment() const {
        auto environment = rig_->environment();
        // The XDG folders are set as well as HOME, since an absolute XDG_CONFIG_HOME takes
        // precedence over HOME when the settings file is located.
        environment["HOME"] = home_;
        environment["XDG_CONFIG_HOME"] = home_ + "/.config";
        environment["XDG_DATA_HOME"] = home_ + "/.local/share";
        return environment;
    }
    std::string orvane() const { return test::binaryDir() + "/Sources/Orvane"; }
    Finished run(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), orvane());
        return test::run(arguments, environment());
    }

    // Monitor `index`'s (number, UUID), through the documented read-only script.
    std::pair<std::string, std::string> identity(int index) {
        const auto listing = test::listDisplays(orvane(), environment());
        EXPECT_EQ(listing.run.exitCode, 0) << listing.describe();
        // The listing's order is not relied on: the rig decides from number and name whether a
        // line is its monitor `index`.
        for (const auto& display : listing.displays) {
            if (rig_->isMonitor(index, display.number, display.name)) {
                return {display.number, display.uuid};
            }
        }
        // A fatal assertion cannot be used in a function that returns a value, so a miss is
        // recorded as a failure and the caller goes on with two empty strings.
        ADD_FAILURE() << "monitor " << index << " is not listed: " << listing.describe();
        return {};
    }

    // One string for each of the first `count` monitors, in rig order. A dark monitor gives an
    // empty string, so comparing two of these lists shows a lost monitor as well as a moved one.
    std::vector<std::string> placements(int count = 3) {
        std::vector<std::string> result;
        for (int i = 0; i < count; ++i) {
            result.push_back(rig_->placement(i));
        }
        return result;
    }

    // An array of UUIDs: a monitor is in it while its switch-off still has to be undone, and the
    // array is empty once nothing is left to recover.
    nlohmann::json recoveryRecord() const { return test::recoveryRecordIn(home_); }

    std::string home_;
    // Null until `start` has succeeded.
    std::unique_ptr<DisplayRig> rig_;
};

TEST_P(DisplayServerTest, ListPrintsEveryLitMonitorWithItsSizeAndAUuid) {
    ASSERT_NO_FATAL_FAILURE(start());
    const Finished listed = run({"--list"});
    ASSERT_EQ(listed.exitCode, 0) << listed.err;
    std::istringstream lines(listed.out);
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(line, "Orvane 1.1.0 | display control available: true");
    // In the order of the modes given to `start`, so that index `i` means the same monitor here
    // and in the rig. `sizeOf` receives the plain size and gives the one to expect on this server.
    const std::vector<std::string> sizes{"1920×1080", "2560×1440", "1680×1050"};
    std::set<int> seen;
    while (std::getline(lines, line)) {
        // A line has four fields separated by tabs; the last read has no separator and so takes
        // the rest of the line.
        std::istringstream fields(line);
        std::string number, name, state, size;
        std::getline(fields, number, '\t');
        std::getline(fields, name, '\t');
        std::getline(fields, state, '\t');
        std::getline(fields, size);
        EXPECT_EQ(state, "connected") << line;
        for (int i = 0; i < 3; ++i) {
            if (rig_->isMonitor(i, number, name)) {
                EXPECT_TRUE(seen.insert(i).second) << "listed twice: " << line;
                EXPECT_EQ(size, rig_->sizeOf(i, sizes[i])) << line;
            }
        }
    }
    // The insertion above catches a monitor listed twice; this comparison catches one that is
    // missing.
    EXPECT_EQ(seen, (std::set<int>{0, 1, 2})) << listed.out;
    std::set<std::string> uuids;
    for (int i = 0; i < 3; ++i) {
        uuids.insert(identity(i).second);
    }
    EXPECT_EQ(uuids.size(), 3u);
    // A UUID in text form is 32 hexadecimal digits and 4 hyphens, 36 characters. The empty string
    // that `identity` returns on a miss would fail here too.
    for (const auto& uuid : uuids) {
        EXPECT_EQ(uuid.size(), 36u) << uuid;
    }
}

TEST_P(DisplayServerTest, CycleTestPutsTheMonitorBackAsItWasAndRefusesTheLastOne) {
    ASSERT_NO_FATAL_FAILURE(start());
    const auto before = placements();
    const Finished cycled = run({"--test-cycle", identity(1).second});
    EXPECT_EQ(cycled.exitCode, 0) << cycled.err;
    EXPECT_EQ(cycled.out, "PASS: target disconnected with identity preserved\n"
                          "PASS: target reconnected and verified active\n");
    EXPECT_EQ(placements(), before) << "mode, place and scale come back";
    EXPECT_EQ(recoveryRecord(), nlohmann::json::array());

    // The UUID is looked up before the other two monitors go dark; after that, monitor 0 is the
    // last one lit and the cycle must refuse it.
    const auto uuid = identity(0).second;
    rig_->switchOff(2);
    rig_->switchOff(1);
    const std::string last = rig_->placement(0);
    // Without this check a monitor that was already dark would satisfy the final comparison, an
    // empty string being equal to an empty string.
    ASSERT_NE(last, "");
    const Finished refused = run({"--test-cycle", uuid});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.err, "Your last active display must stay connected.\n");
    EXPECT_EQ(rig_->placement(0), last);
}

TEST_P(DisplayServerTest, AProcessKilledMidSwitchLeavesARecordThatRecoveryUses) {
    ASSERT_NO_FATAL_FAILURE(start());
    const auto before = placements();
    const auto [number, uuid] = identity(1);
    {
        test::Child cycle({orvane(), "--test-cycle", uuid}, environment());
        // The answer is kept and asserted only after the kill, so that the child is signalled and
        // waited for even when the monitor stayed lit.
        const bool dark = rig_->waitUntilDark(1, std::chrono::seconds(10));
        cycle.signal(SIGKILL);
        EXPECT_EQ(cycle.wait().signal, SIGKILL);
        ASSERT_TRUE(dark) << "monitor 1 did not go dark";
    }
    // The kill has to land between the switch-off and the reconnection. Had the cycle already lit
    // the monitor again, there would be nothing to recover.
    ASSERT_EQ(rig_->placement(1), "") << "the cycle test was killed too late";
    // SIGKILL cannot be handled, so the program had no chance to write anything on its way out:
    // the UUID must have been stored before it died.
    EXPECT_EQ(recoveryRecord(), nlohmann::json::array({uuid}));

    const Finished recovered = run({"--recover-saved-display", number, uuid});
    EXPECT_EQ(recovered.exitCode, 0) << recovered.err;
    EXPECT_EQ(recovered.out, "Saved display restored and verified active.\n");
    EXPECT_EQ(placements(), before);
    EXPECT_EQ(recoveryRecord(), nlohmann::json::array());
}

// A monitor switched off behind Orvane's back (another tool, an earlier session) is still
// listed, dark, so that it can be switched on from Orvane; but it is not Orvane's to bring
// back by itself.
TEST_P(DisplayServerTest, AMonitorSwitchedOffByAnotherToolIsListedAndCanBeSwitchedOn) {
    ASSERT_NO_FATAL_FAILURE(start());
    const auto [number, uuid] = identity(2);
    rig_->switchOff(2);
    ASSERT_TRUE(rig_->waitUntilDark(2, std::chrono::seconds(10)));
    // Taken after monitor 2 went dark, so it holds the layout that switching it on again must
    // leave alone.
    const auto lit = placements(2);

    const Finished listed = run({"--list"});
    EXPECT_EQ(listed.exitCode, 0) << listed.err;
    EXPECT_NE(listed.out.find(number + "\t"), std::string::npos) << listed.out;
    std::istringstream lines(listed.out);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.starts_with(number + "\t")) {
            // The escape takes exactly four hexadecimal digits, so the text ends in the
            // multiplication sign followed by a 0: a dark monitor is listed with the size 0×0.
            EXPECT_TRUE(line.ends_with("\tdisconnected\t0\u00D70")) << line;
        }
    }
    // A failed cycle test brings back what the record holds: nothing here.
    const Finished cleaned = run({"--test-cycle", "00000000-0000-4000-8000-000000000000"});
    EXPECT_EQ(cleaned.err, "Cycle test requires an active display.\n");
    EXPECT_EQ(rig_->placement(2), "");

    // Declared before the backend and the manager that use them, so that they are destroyed after
    // both.
    MemoryDefaultsStore defaults;
    test::RecordingErrorLog log;
    DisplayBackend backend(defaults, log);
    DisplayManager manager(backend.server(), defaults, log);
    manager.setEnabled(true, uuid);
    // Ownership covers monitors that Orvane itself switched off; switching on one that another
    // tool darkened must not add it.
    EXPECT_TRUE(manager.owned().empty());
    // Lit in its preferred mode, beside the others.
    // The server may show the switch a little later.
    for (int check = 0; check < 100 && rig_->placement(2).empty(); ++check) {
        // At most 100 checks with 100 ms between them, so about 10 seconds before the test gives
        // up.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_NE(rig_->placement(2), "");
    EXPECT_NO_THROW(manager.verifyEnabled(true, uuid));
    EXPECT_EQ(placements(2), lit) << "the others stay where they are";
    // The streamed message is evaluated only when the expectation fails, so `front()` is not
    // called on an empty list.
    EXPECT_TRUE(log.entries.empty()) << log.entries.front();
}

// A Focus applies a preset through the controller on the server Orvane chooses for this
// server, then ends and brings the earlier setup back.
TEST_P(DisplayServerTest, ThePresetControllerAppliesAPresetAndRestoresTheSetupBefore) {
    // Redirects this process's own home, which the controller's standard files depend on; `home_`
    // reaches only the programs started with `environment()`.
    test::TemporaryHome home;
    ASSERT_NO_FATAL_FAILURE(start());
    const auto before = placements();

    MemoryDefaultsStore defaults;
    test::RecordingErrorLog log;
    DisplayBackend backend(defaults, log);
    // Pairs the rig's kinds with the backend's. `at` throws for a kind without an entry, so a
    // server added to the suite below needs one here too.
    const std::map<DisplayRig::Kind, DisplayBackend::Kind> chosen{
        {DisplayRig::Kind::x11, DisplayBackend::Kind::x11},
        {DisplayRig::Kind::gnome, DisplayBackend::Kind::gnome},
        {DisplayRig::Kind::kwin, DisplayBackend::Kind::kwin},
        {DisplayRig::Kind::wlroots, DisplayBackend::Kind::wlroots}};
    // Stops the test if another backend was picked, since the rest would then pass or fail for a
    // server other than the one the case is named after.
    ASSERT_EQ(backend.kind(), chosen.at(GetParam())) << backend.description();
    SystemClock clock;
    PresetController controller(std::make_unique<DisplayManager>(backend.server(), defaults, log),
                                clock, PresetRepository::standard(),
                                FocusBridge::standard(nullptr));
    ASSERT_EQ(controller.message(), std::nullopt);
    ASSERT_EQ(controller.displays().size(), 3u);
    std::string middle;
    for (const auto& display : controller.displays()) {
        // The controller holds the number as an integer, while the rig compares it as the text of
        // a listing.
        if (rig_->isMonitor(1, std::to_string(display.id), display.name)) {
            middle = display.uuid;
        }
    }
    ASSERT_FALSE(middle.empty());

    DisplayPreset preset;
    preset.name = "Two screens";
    // Keyed by UUID, with a name as the value. Only the middle monitor is to go off, so the outer
    // two must still be lit after the preset is applied.
    preset.disconnectedDisplays[middle] = "Middle";
    controller.save(preset);

    runSync(clock, controller.focusChanged(preset.id, true));
    EXPECT_EQ(controller.message(), "Applied Two screens.");
    EXPECT_EQ(rig_->placement(1), "");
    EXPECT_NE(rig_->placement(0), "");
    EXPECT_NE(rig_->placement(2), "");
    // Unlike a monitor darkened by another tool, this one was switched off by Orvane and so is its
    // to bring back.
    EXPECT_TRUE(controller.manager().owned().contains(middle));

    // No preset id stands for the Focus having ended, which makes the controller return to the
    // layout it had before applying the preset.
    runSync(clock, controller.focusChanged(std::nullopt, true));
    EXPECT_EQ(controller.message(), "Restored the display setup from before Do Not Disturb.");
    EXPECT_EQ(placements(), before);
    EXPECT_TRUE(controller.manager().owned().empty());
    EXPECT_TRUE(log.entries.empty()) << log.entries.front();
}

// The last argument names each case after its server instead of by index; GoogleTest requires
// these names to be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(OnEachServer, DisplayServerTest,
                         ::testing::Values(DisplayRig::Kind::x11, DisplayRig::Kind::gnome,
                                           DisplayRig::Kind::kwin, DisplayRig::Kind::wlroots),
                         [](const auto& info) { return DisplayRig::name(info.param); });

TEST(DisplayServerChoice, WithoutEitherServerTheCommandLineSaysWhy) {
    test::TemporaryHome home;
    // The display variables are emptied and the bus address names a socket that does not exist, so
    // each way of finding a server fails.
    const std::map<std::string, std::string> nothing{
        {"DISPLAY", ""},
        {"WAYLAND_DISPLAY", ""},
        {"XDG_SESSION_TYPE", ""},
        {"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/orvane-no-session-bus"}};
    const Finished listed = test::run({test::binaryDir() + "/Sources/Orvane", "--list"}, nothing);
    EXPECT_EQ(listed.exitCode, 1);
    EXPECT_EQ(listed.err, "Display controls are unavailable: GNOME’s display configuration is "
                          "not on the session bus, and neither WAYLAND_DISPLAY nor DISPLAY "
                          "names a display server.\n");
    // A WAYLAND_DISPLAY where no compositor answers names no display server either.
    auto wayland = nothing;
    // A relative Wayland name is looked up in XDG_RUNTIME_DIR, here a fresh folder without a
    // socket, so the connection fails and the sentence must be the same as before.
    wayland["WAYLAND_DISPLAY"] = "wayland-0";
    wayland["XDG_RUNTIME_DIR"] = home.path().string();
    const Finished other = test::run({test::binaryDir() + "/Sources/Orvane", "--list"}, wayland);
    EXPECT_EQ(other.exitCode, 1);
    EXPECT_EQ(other.err, listed.err);
}

} // namespace
} // namespace orvane
