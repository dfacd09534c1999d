#include "OrvaneCore/PresetRepository.hpp"
#include "OrvaneCore/Presets.hpp"
#include "Platform/Display/ConnectorNumbers.hpp"

#include "support/ListedDisplays.hpp"
#include "support/PrivateBus.hpp"
#include "support/Processes.hpp"
#include "support/RecoveryRecordFile.hpp"
#include "support/TemporaryFiles.hpp"
#include "support/TrayRig.hpp"
#include "support/WlrootsRig.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <signal.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

// The tray application on a wlroots compositor, end to end: the real executable (Qt offscreen)
// with its displays from the wlroots test compositor, a preset applied over its bus, its quit
// and a crash while outputs are dark.
namespace orvane {
namespace {

class WlrootsTray : public ::testing::Test {
protected:
    // When the rig cannot start, FAIL() returns before environment_ is built from it, and
    // GoogleTest then skips the test body.
    void SetUp() override {
        try {
            rig_ = std::make_unique<test::WlrootsRig>(
                test::WlrootsRig::Compositor::test,
                std::vector<std::string>{"--output", "1920x1080:ACM:Orvane Test:S0", "--output",
                                         "2560x1440*2:ACM:Orvane Test:S1", "--output",
                                         "1680x1050:ACM:Orvane Test:S2"});
        } catch (const std::exception& error) {
            FAIL() << error.what();
        }
        environment_ = {{"WAYLAND_DISPLAY", rig_->socket()},
                        {"DBUS_SESSION_BUS_ADDRESS", bus_.address()},
                        {"DISPLAY", ""},
                        {"QT_QPA_PLATFORM", "offscreen"}};
    }

    std::vector<std::string> placements() const {
        return {rig_->placement("HEADLESS-1"), rig_->placement("HEADLESS-2"),
                rig_->placement("HEADLESS-3")};
    }
    // Matches on the number derived from the connector name, since the listing is searched by
    // number here. ASSERT macros need a void function, so a missing head is recorded with
    // ADD_FAILURE and an empty UUID is returned.
    std::string uuidOf(const std::string& head) {
        const auto listing = test::listDisplays(orvane(), environment_);
        for (const auto& display : listing.displays) {
            if (display.number == std::to_string(connector_numbers::numberFor(head, {}))) {
                return display.uuid;
            }
        }
        ADD_FAILURE() << head << " is not listed: " << listing.describe();
        return {};
    }
    static std::string orvane() { return test::binaryDir() + "/Sources/Orvane"; }
    nlohmann::json record() const { return test::recoveryRecordIn(home_.path().string()); }

    // The bus call that applies preset `id` in the running application.
    static std::vector<std::string> applyCall(const std::string& id) {
        return {"gdbus",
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
                id};
    }

    // Whether `child` ends within `limit`, read from /proc so that a child that keeps running
    // is not waited for: until it is waited for, one that ended stays a zombie.
    static bool endsWithin(const test::Child& child, std::chrono::milliseconds limit) {
        return test::eventually(
            [&] {
                std::ifstream stat("/proc/" + std::to_string(child.pid()) + "/stat");
                std::string line;
                if (!std::getline(stat, line)) {
                    return true;
                }
                const auto close = line.rfind(')');
                return close != std::string::npos && line.size() > close + 2 &&
                       line[close + 2] == 'Z';
            },
            limit);
    }

    // Writes the presets file with `presets`.
    static void savePresets(const std::vector<DisplayPreset>& presets) {
        PresetCollection collection;
        collection.presets = presets;
        PresetRepository::standard().write(collection);
    }

    // Applies preset `id` through the running application's bus interface, waiting for the
    // application to own its name first.
    void applyPreset(const std::string& id) {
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
                                                id};
        test::Finished applied = test::run(apply, environment_);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // ServiceUnknown means that nobody owns the bus name yet, as happens while the tray is
        // starting, so that error alone is worth a retry. Any other failure leaves the loop at
        // once and is reported below. The deadline limits when a new call may begin, not how long
        // one takes: gdbus itself may wait up to 60 seconds.
        while (applied.exitCode != 0 && applied.err.find("ServiceUnknown") != std::string::npos &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            applied = test::run(apply, environment_);
        }
        ASSERT_EQ(applied.exitCode, 0) << applied.err;
    }

    // Members are destroyed in reverse order, so the rig goes first, then the bus, and the home
    // directory last.
    test::TemporaryHome home_;
    test::PrivateBus bus_;
    std::unique_ptr<test::WlrootsRig> rig_;
    std::map<std::string, std::string> environment_;
};

TEST_F(WlrootsTray, APresetAppliedOverTheBusIsUndoneByQuitAndByTheNextLaunchAfterACrash) {
    const auto before = placements();
    DisplayPreset preset;
    preset.name = "Two dark";
    preset.disconnectedDisplays = {{uuidOf("HEADLESS-1"), "Left"},
                                   {uuidOf("HEADLESS-2"), "Middle"}};
    savePresets({preset});

    {
        test::Child tray({orvane()}, environment_);
        ASSERT_NO_FATAL_FAILURE(applyPreset(preset.id.string()));
        EXPECT_EQ(placements()[0], "");
        EXPECT_EQ(placements()[1], "");
        EXPECT_EQ(placements()[2], "1680x1050+0+0 transform 0 scale 1") << "alone at the origin";
        EXPECT_EQ(record().size(), 2u);
        // At the end of the session: both come back where they were, then it ends.
        tray.signal(SIGTERM);
        const test::Finished ended = tray.wait();
        EXPECT_EQ(ended.signal, 0) << ended.err;
        EXPECT_EQ(ended.exitCode, 0) << ended.err;
        EXPECT_EQ(placements(), before);
        EXPECT_EQ(record(), nlohmann::json::array());
    }
    {
        test::Child tray({orvane()}, environment_);
        ASSERT_NO_FATAL_FAILURE(applyPreset(preset.id.string()));
        tray.signal(SIGKILL);
        EXPECT_EQ(tray.wait().signal, SIGKILL);
    }
    ASSERT_EQ(placements()[0], "");
    EXPECT_EQ(record().size(), 2u);
    test::Child tray({orvane()}, environment_);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (placements() != before && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(placements(), before) << "the next launch brings back what the crash left dark";
    tray.signal(SIGTERM);
    EXPECT_EQ(tray.wait().exitCode, 0);
    EXPECT_EQ(record(), nlohmann::json::array());
}

// SIGTERM and, a moment later, a preset over the bus, as a logout meets a script: the quit that
// has begun refuses the preset (or, reached first, the preset runs and the quit waits for it),
// and the application ends with every output back where it was.
TEST_F(WlrootsTray, ASigtermFollowedAtOnceByAPresetStillEndsWithEveryOutputBack) {
    const auto before = placements();
    DisplayPreset first;
    first.name = "Left dark";
    first.disconnectedDisplays = {{uuidOf("HEADLESS-1"), "Left"}};
    DisplayPreset second;
    second.name = "Middle dark";
    second.disconnectedDisplays = {{uuidOf("HEADLESS-2"), "Middle"}};
    savePresets({first, second});

    test::Child tray({orvane()}, environment_);
    ASSERT_NO_FATAL_FAILURE(applyPreset(first.id.string()));
    ASSERT_EQ(placements()[0], "");
    tray.signal(SIGTERM);
    test::Child preset(applyCall(second.id.string()), environment_);
    ASSERT_TRUE(endsWithin(tray, std::chrono::seconds(15)))
        << "the application still runs after SIGTERM";
    const test::Finished ended = tray.wait();
    EXPECT_EQ(ended.signal, 0) << ended.err;
    EXPECT_EQ(ended.exitCode, 0) << ended.err;
    EXPECT_EQ(placements(), before);
    EXPECT_EQ(record(), nlohmann::json::array());
    const test::Finished answered = preset.wait();
    if (answered.exitCode != 0) {
        EXPECT_NE(answered.err.find("Orvane is quitting and makes no more display changes."),
                  std::string::npos)
            << answered.err;
    }
}

// The compositor ends before the session's SIGTERM, as at logout: nothing can come back through
// it, so the quit ends, and the recovery record keeps the outputs for the next start.
TEST_F(WlrootsTray, WithTheCompositorGoneAQuitEndsAndKeepsTheRecord) {
    DisplayPreset preset;
    preset.name = "Left dark";
    preset.disconnectedDisplays = {{uuidOf("HEADLESS-1"), "Left"}};
    savePresets({preset});

    test::Child tray({orvane()}, environment_);
    ASSERT_NO_FATAL_FAILURE(applyPreset(preset.id.string()));
    ASSERT_EQ(record().size(), 1u);
    rig_->kill();
    tray.signal(SIGTERM);
    ASSERT_TRUE(endsWithin(tray, std::chrono::seconds(15)))
        << "the quit waits for a compositor that is gone";
    const test::Finished ended = tray.wait();
    EXPECT_EQ(ended.signal, 0) << ended.err;
    EXPECT_EQ(ended.exitCode, 0) << ended.err;
    EXPECT_EQ(record().size(), 1u) << "the next start has nothing left to bring back";
}

} // namespace
} // namespace orvane
