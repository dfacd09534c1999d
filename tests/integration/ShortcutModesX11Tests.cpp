/*
 * Runs one fixed list of command lines in order on a rig of three outputs and checks after each
 * the exit code, both output streams, the outputs that are dark and the outputs in the recovery
 * record. The fixture first learns each output's number and UUID and stores two presets, and the
 * expected texts are built from those values. The displays carry over from step to step, so the
 * list works only in its order. A last part takes the X display away from the command, which shows
 * whether the tray application does the switching for it.
 */
#include "OrvaneCore/PresetRepository.hpp"
#include "OrvaneCore/Presets.hpp"
#include "support/EdidFixtures.hpp"
#include "support/ListedDisplays.hpp"
#include "support/Processes.hpp"
#include "support/TrayRig.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <string>
#include <vector>

// The modes a keyboard shortcut runs, as a person runs them: the real executable on a dummy
// Xorg, with and without the tray application on the session bus, each step checked with
// xrandr and against the recovery record.

namespace orvane {
namespace {

using test::eventually;

// One command line and all that must hold once it has ended. The two sets describe the whole rig,
// not just what the step changed, so an output that goes dark by mistake fails the step too.
struct Step {
    std::vector<std::string> arguments;
    int exitCode;
    std::string out;
    std::string err;
    std::set<std::string> dark;   // outputs xrandr shows dark afterwards
    std::set<std::string> record; // outputs whose UUIDs the recovery record holds
};

// The parameter says whether the tray application runs beside the commands; the expected steps are
// the same either way.
class ShortcutModesOnX11 : public ::testing::TestWithParam<bool>, protected test::TrayRig {
protected:
    void SetUp() override {
        // DUMMY0 keeps its connector name; DUMMY1 and DUMMY2 are two monitors of one model,
        // so they share a name.
        const auto before = test::listDisplays(executable(), environment());
        // The numbers are read while each output still goes by its connector name; once the twins
        // have their EDIDs, that name no longer tells them apart.
        for (const auto output : {"DUMMY0", "DUMMY1", "DUMMY2"}) {
            const auto display = before.named(output);
            ASSERT_TRUE(display) << before.describe();
            number[output] = display->number;
        }
        xorg.rig({"edid", "DUMMY1", std::string(test::edid::acmeView24)});
        xorg.rig({"edid", "DUMMY2", std::string(test::edid::acmeView24Twin)});
        // Listed again because the UUIDs wanted are those the displays have with their EDIDs. The
        // number is the key that links both listings, so it has to survive the EDID change.
        const auto after = test::listDisplays(executable(), environment());
        for (const auto& [output, id] : number) {
            const auto display = after.numbered(id);
            ASSERT_TRUE(display) << after.describe();
            uuid[output] = display->uuid;
        }
        ASSERT_EQ(after.numbered(number["DUMMY1"])->name, "Acme View 24");

        // Desk switches off DUMMY1 alone. Sofa names no display, so applying it after Desk lights
        // DUMMY1 again.
        desk.name = "Desk";
        desk.disconnectedDisplays = {{uuid["DUMMY1"], "Acme View 24"}};
        sofa.name = "Sofa";
        PresetCollection collection;
        collection.presets = {desk, sofa};
        PresetRepository::standard().write(collection);

        if (GetParam()) {
            startOrvane();
            // The steps must not begin before the application owns its name, or the first of them
            // could run as if it were alone.
            ASSERT_TRUE(eventually([&] {
                return test::run({"busctl", "--user", "status", "io.orvane.Orvane"}, environment())
                           .exitCode == 0;
            })) << "the tray application never took its bus name";
        }
    }

    std::set<std::string> darkOutputs() {
        std::set<std::string> dark;
        for (const auto output : {"DUMMY0", "DUMMY1", "DUMMY2"}) {
            if (!lit(output)) {
                dark.insert(output);
            }
        }
        return dark;
    }
    // Turns the record's UUIDs back into connector names, so it can be compared with the same kind
    // of set as darkOutputs(). An entry that matches none of the three outputs adds nothing.
    std::set<std::string> recordedOutputs() {
        std::set<std::string> recorded;
        for (const auto& entry : recoveryRecord()) {
            for (const auto& [output, id] : uuid) {
                if (id == entry) {
                    recorded.insert(output);
                }
            }
        }
        return recorded;
    }

    static std::string lower(std::string text) {
        // The character goes through unsigned char because std::tolower is undefined for negative
        // values other than EOF.
        std::transform(text.begin(), text.end(), text.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return text;
    }

    // Both maps are keyed by connector name, such as "DUMMY1", and filled in SetUp.
    std::map<std::string, std::string> number;
    std::map<std::string, std::string> uuid;
    DisplayPreset desk;
    DisplayPreset sofa;
};

TEST_P(ShortcutModesOnX11, PresetsAndDisplaysByNameFoldedNameUuidAndNumber) {
    const std::string ambiguous =
        "More than one display is named \u201CAcme View 24\u201D: " + number["DUMMY1"] + " (" +
        uuid["DUMMY1"] + ") and " + number["DUMMY2"] + " (" + uuid["DUMMY2"] +
        "); give its ID or UUID instead.\n";
    // The twins' names carry their connector, lit or dark, wherever they are listed.
    const std::string dummy1Named = "\u201CAcme View 24 (DUMMY1)\u201D";
    const std::string dummy2Named = "\u201CAcme View 24 (DUMMY2)\u201D";
    // Each step starts from where the one before it left the displays.
    const std::vector<Step> steps = {
        {{"--apply-preset", "Desk"},
         0,
         "Applied the preset \u201CDesk\u201D.\n",
         "",
         {"DUMMY1"},
         {"DUMMY1"}},
        {{"--apply-preset", "SOFA"}, 0, "Applied the preset \u201CSofa\u201D.\n", "", {}, {}},
        {{"--apply-preset", lower(desk.id.string())},
         0,
         "Applied the preset \u201CDesk\u201D.\n",
         "",
         {"DUMMY1"},
         {"DUMMY1"}},
        {{"--reconnect", number["DUMMY1"]}, 0, dummy1Named + " is connected.\n", "", {}, {}},
        {{"--disconnect", "Acme View 24"}, 1, "", ambiguous, {}, {}},
        {{"--toggle", lower(uuid["DUMMY2"])},
         0,
         dummy2Named + " is disconnected.\n",
         "",
         {"DUMMY2"},
         {"DUMMY2"}},
        // Asked for what already holds: nothing is switched, and it says so.
        {{"--disconnect", uuid["DUMMY2"]},
         0,
         dummy2Named + " is already switched off.\n",
         "",
         {"DUMMY2"},
         {"DUMMY2"}},
        {{"--toggle", number["DUMMY2"]}, 0, dummy2Named + " is connected.\n", "", {}, {}},
        {{"--disconnect", "DUMMY0"},
         0,
         "\u201CDUMMY0\u201D is disconnected.\n",
         "",
         {"DUMMY0"},
         {"DUMMY0"}},
        {{"--reconnect", "DUMMY0"}, 0, "\u201CDUMMY0\u201D is connected.\n", "", {}, {}},
        {{"--apply-preset", "Desk"},
         0,
         "Applied the preset \u201CDesk\u201D.\n",
         "",
         {"DUMMY1"},
         {"DUMMY1"}},
        {{"--reconnect-all"}, 0, "Every display is connected.\n", "", {}, {}},
        {{"--disconnect", "Nowhere"},
         1,
         "",
         "Orvane has no display named \u201CNowhere\u201D; Orvane --list --uuids shows the "
         "names, IDs and UUIDs it knows.\n",
         {},
         {}},
        {{"--apply-preset", "Travel"},
         1,
         "",
         "Orvane has no preset named \u201CTravel\u201D.\n",
         {},
         {}},
        {{"--toggle"}, 2, "", "Usage: --toggle DISPLAY\n", {}, {}},
    };
    // The checks are EXPECTs, so a failed step doesn't stop the list, but later steps then start
    // from displays they don't expect. Look at the first failure first.
    for (const auto& step : steps) {
        std::vector<std::string> command = {executable()};
        command.insert(command.end(), step.arguments.begin(), step.arguments.end());
        SCOPED_TRACE(::testing::PrintToString(step.arguments));
        const auto finished = test::run(command, environment());
        EXPECT_EQ(finished.exitCode, step.exitCode);
        EXPECT_EQ(finished.out, step.out);
        EXPECT_EQ(finished.err, step.err);
        EXPECT_EQ(darkOutputs(), step.dark) << xorg.xrandr();
        EXPECT_EQ(recordedOutputs(), step.record);
    }
    if (GetParam()) {
        // The application never ended or got in the way.
        EXPECT_FALSE(orvaneEnded(std::chrono::milliseconds(0)));
    }

    // Who switches: a run that cannot reach the display server itself applies the preset only
    // through the tray application.
    auto noDisplay = environment();
    // Only DISPLAY is emptied, in a copy of the environment.
    noDisplay["DISPLAY"] = "";
    const auto applied = test::run({executable(), "--apply-preset", "Desk"}, noDisplay);
    if (GetParam()) {
        EXPECT_EQ(applied.exitCode, 0) << applied.err;
        EXPECT_EQ(darkOutputs(), std::set<std::string>{"DUMMY1"}) << xorg.xrandr();
    } else {
        EXPECT_EQ(applied.exitCode, 1);
        EXPECT_NE(applied.err, "");
        EXPECT_EQ(darkOutputs(), std::set<std::string>{}) << xorg.xrandr();
    }
    // With the tray application this lights DUMMY1 again. Alone it fails with 1, yet the sets are
    // empty as well, since the preset before it switched nothing off.
    const auto reconnected = test::run({executable(), "--reconnect-all"}, noDisplay);
    EXPECT_EQ(reconnected.exitCode, GetParam() ? 0 : 1) << reconnected.err;
    EXPECT_EQ(darkOutputs(), std::set<std::string>{}) << xorg.xrandr();
    EXPECT_EQ(recordedOutputs(), std::set<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(, ShortcutModesOnX11, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             // These become the ends of the test names, so they must differ and
                             // hold only letters, digits and underscores.
                             return info.param ? "WithTheTrayApplication" : "Alone";
                         });

} // namespace
} // namespace orvane
