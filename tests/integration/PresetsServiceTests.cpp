#include "OrvaneCore/PresetRepository.hpp"
#include "OrvaneCore/Presets.hpp"
#include "support/Processes.hpp"
#include "support/TrayRig.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

// Presets applied from a script, as a keyboard shortcut does: gdbus calls on the session bus
// to the real application on a dummy Xorg, the screens checked with xrandr.

namespace orvane {
namespace {

using namespace std::chrono_literals;
using test::eventually;

const std::string destination[] = {"--dest", "io.orvane.Orvane", "--object-path",
                                   "/io/orvane/Orvane"};

class PresetsOverTheBus : public ::testing::Test, protected test::TrayRig {
protected:
    PresetsOverTheBus() {
        desk.name = "Desk";
        sofa.name = "Sofa";
        travel.name = "Travel";
    }
    ~PresetsOverTheBus() override {
        if (activated > 0) {
            ::kill(activated, SIGKILL);
        }
    }

    // Writes the three presets, Desk switching DUMMY1 off, in the order Desk, Sofa, Travel.
    void writePresets() {
        const std::string dummy1 = displayUUID("DUMMY1");
        ASSERT_FALSE(dummy1.empty()) << "Orvane lists no DUMMY1";
        desk.disconnectedDisplays = {{dummy1, "DUMMY1"}};
        PresetCollection collection;
        collection.presets = {desk, sofa, travel};
        PresetRepository::standard().write(collection);
    }

    // `gdbus call` of a method of io.orvane.Orvane.Presets, as a shortcut would run it.
    test::Finished call(const std::string& method, const std::vector<std::string>& arguments = {}) {
        std::vector<std::string> command = {"gdbus", "call", "--session", "--timeout", "60"};
        command.insert(command.end(), std::begin(destination), std::end(destination));
        command.push_back("--method");
        command.push_back("io.orvane.Orvane.Presets." + method);
        command.insert(command.end(), arguments.begin(), arguments.end());
        return test::run(command, environment());
    }
    std::string entity(const DisplayPreset& preset) {
        return "('" + preset.id.string() + "', '" + preset.name + "')";
    }

    DisplayPreset desk;
    DisplayPreset sofa;
    DisplayPreset travel;
    pid_t activated = -1;
};

TEST_F(PresetsOverTheBus, ScriptsListResolveAndApplyPresetsOnTheRunningApplication) {
    writePresets();
    startOrvane();
    ASSERT_TRUE(eventually([&] { return call("SuggestedEntities").exitCode == 0; }))
        << call("SuggestedEntities").err;
    EXPECT_EQ(call("SuggestedEntities").out,
              "([" + entity(desk) + ", " + entity(sofa) + ", " + entity(travel) + "],)\n");
    // Resolving keeps the file's order, drops what matches nothing and compares exact text.
    EXPECT_EQ(
        call("Entities", {"['" + travel.id.string() + "', 'nothing', '" + desk.id.string() + "']"})
            .out,
        "([" + entity(desk) + ", " + entity(travel) + "],)\n");

    // Not an identifier: the sentence as the D-Bus error, and no screen touched.
    const auto refused = call("ApplyPreset", {"Desk"});
    EXPECT_NE(refused.exitCode, 0);
    EXPECT_NE(refused.err.find("io.orvane.Orvane.Error: Select an existing preset."),
              std::string::npos)
        << refused.err;
    EXPECT_TRUE(lit("DUMMY0") && lit("DUMMY1") && lit("DUMMY2")) << xorg.xrandr();

    // The call returns once the change is verified: DUMMY1 is dark when it does.
    const auto applied = call("ApplyPreset", {desk.id.string()});
    EXPECT_EQ(applied.exitCode, 0) << applied.err;
    EXPECT_EQ(applied.out, "()\n");
    EXPECT_FALSE(lit("DUMMY1")) << xorg.xrandr();
    EXPECT_TRUE(lit("DUMMY0") && lit("DUMMY2"));
    // Switched off as from the menu: recorded, so that it comes back after a crash.
    EXPECT_EQ(recoveryRecord(), std::vector<std::string>{desk.disconnectedDisplays.begin()->first});

    // Sofa switches nothing off: DUMMY1 comes back before the call returns. This time as
    // systemd's busctl calls it.
    const auto back = test::run({"busctl", "--user", "--timeout=60", "call", "io.orvane.Orvane",
                                 "/io/orvane/Orvane", "io.orvane.Orvane.Presets", "ApplyPreset",
                                 "s", sofa.id.string()},
                                environment());
    EXPECT_EQ(back.exitCode, 0) << back.err;
    EXPECT_TRUE(lit("DUMMY0") && lit("DUMMY1") && lit("DUMMY2")) << xorg.xrandr();

    // A preset deleted since the shortcut was made: the controller's sentence.
    const auto deleted = call("ApplyPreset", {"1B4E28BA-2FA1-11D2-883F-0016D3CCA427"});
    EXPECT_NE(deleted.err.find("io.orvane.Orvane.Error: This preset was deleted. Choose another "
                               "in Do Not Disturb Settings."),
              std::string::npos)
        << deleted.err;

    // An unreadable file is said with the repository's sentence.
    test::writeBytes(PresetRepository::standard().url(),
                     R"({"presets": [{"id": ")" + desk.id.string() +
                         R"(", "name": "", "disconnectedDisplays": {}}]})");
    const auto invalid = call("SuggestedEntities");
    EXPECT_NE(invalid.err.find("io.orvane.Orvane.Error: Give your preset a name between 1 and 40 "
                               "characters."),
              std::string::npos)
        << invalid.err;
}

TEST_F(PresetsOverTheBus, ApplyPresetStartsTheApplicationWhenItIsNotRunning) {
    writePresets();
    allowActivation();
    const auto applied = call("ApplyPreset", {desk.id.string()});
    activated = busOwner();
    EXPECT_EQ(applied.exitCode, 0) << applied.err;
    EXPECT_GT(activated, 0) << "no application owns io.orvane.Orvane";
    EXPECT_FALSE(lit("DUMMY1")) << xorg.xrandr();
    EXPECT_TRUE(lit("DUMMY0") && lit("DUMMY2"));
}

} // namespace
} // namespace orvane
