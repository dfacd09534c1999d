/*
 * Takes one preset through saving, applying and undoing on a dummy Xorg with three outputs. The
 * controller's message, focus flag and owned set are checked beside what xrandr shows, so a
 * controller that only claims a change would fail. The geometries read before the controller
 * exists are the reference for the restore, so they have to be taken before anything is switched
 * off.
 */
#include "Orvane/Presets/PresetController.hpp"
#include "Platform/Linux/SystemClock.hpp"
#include "Platform/X11/X11Displays.hpp"

#include "support/RecordingPorts.hpp"
#include "support/TemporaryFiles.hpp"
#include "support/XorgDummy.hpp"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>

namespace orvane {
namespace {

// The outputs that `xrandr --query` shows lit (with a place on the screen).
std::set<std::string> litOutputs(const std::string& query) {
    std::set<std::string> lit;
    std::istringstream lines(query);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string name;
        std::string state;
        std::string word;
        words >> name >> state;
        // The exact match drops "disconnected" outputs, the "Screen 0:" header and the mode lines,
        // whose second word is something else.
        if (state != "connected") {
            continue;
        }
        // Only the first word after the state, passing over "primary", is judged. A lit output has
        // its geometry there, such as "1680x1050+1920+0", where the plus signs give the place; a
        // dark one goes on with other text, and the break keeps a later plus from counting.
        while (words >> word) {
            if (word == "primary") {
                continue;
            }
            if (word.find('+') != std::string::npos) {
                lit.insert(name);
            }
            break;
        }
    }
    return lit;
}

// The controller on the real X11 display server of a dummy Xorg, with the real clock and the
// presets file in a temporary HOME: a Focus applies a preset, then ends and brings the earlier
// setup back.
TEST(PresetControllerX11, FocusAppliesAPresetOnTheRealServerAndRestoresTheOldPlaceAtItsEnd) {
    test::TemporaryHome home;
    std::unique_ptr<test::XorgDummy> xorg;
    try {
        xorg = std::make_unique<test::XorgDummy>(3);
    } catch (const std::exception& error) {
        // FAIL() returns from the test, so xorg is set in everything below.
        FAIL() << error.what();
    }
    const std::string outputs[] = {"DUMMY0", "DUMMY1", "DUMMY2"};
    ASSERT_EQ(litOutputs(xorg->xrandr()), (std::set<std::string>{"DUMMY0", "DUMMY1", "DUMMY2"}));
    std::map<std::string, std::string> before;
    for (const auto& output : outputs) {
        before[output] = xorg->geometry(output);
        ASSERT_NE(before[output], "") << output << " is not lit";
    }

    MemoryDefaultsStore defaults;
    test::RecordingErrorLog log;
    X11Displays x11(defaults);
    SystemClock clock;
    PresetController controller(std::make_unique<DisplayManager>(x11, defaults, log), clock,
                                PresetRepository::standard(), FocusBridge::standard(nullptr));
    ASSERT_EQ(controller.message(), std::nullopt);
    ASSERT_EQ(controller.displays().size(), 3u);
    // Presets key displays by uuid, so the one behind DUMMY1 is looked up first; it stays empty if
    // no display has that name.
    std::string middle;
    for (const auto& display : controller.displays()) {
        if (display.name == "DUMMY1") {
            middle = display.uuid;
        }
    }
    ASSERT_FALSE(middle.empty());

    DisplayPreset preset;
    preset.name = "Two screens";
    preset.disconnectedDisplays[middle] = "DUMMY1";
    controller.save(preset);
    // Reading through a second repository shows that the preset reached the file and not only the
    // controller's memory.
    ASSERT_EQ(PresetRepository::standard().load(), controller.collection());

    runSync(clock, controller.focusChanged(preset.id, true));
    EXPECT_EQ(controller.message(), "Applied Two screens.");
    EXPECT_TRUE(controller.focusActive());
    // Exactly the middle output is off; DUMMY2 closes the gap beside DUMMY0.
    EXPECT_EQ(litOutputs(xorg->xrandr()), (std::set<std::string>{"DUMMY0", "DUMMY2"}))
        << xorg->xrandr();
    EXPECT_EQ(xorg->geometry("DUMMY0"), before["DUMMY0"]);
    EXPECT_EQ(xorg->geometry("DUMMY2"), "1680x1050+1920+0");
    EXPECT_TRUE(controller.manager().owned().contains(middle));

    // No preset id means that the focus has ended.
    runSync(clock, controller.focusChanged(std::nullopt, true));
    EXPECT_EQ(controller.message(), "Restored the display setup from before Do Not Disturb.");
    EXPECT_EQ(litOutputs(xorg->xrandr()), (std::set<std::string>{"DUMMY0", "DUMMY1", "DUMMY2"}));
    // Being lit is not enough here: DUMMY2 was moved to x 1920 and must also return to its earlier
    // place.
    for (const auto& output : outputs) {
        EXPECT_EQ(xorg->geometry(output), before[output]) << output << "\n" << xorg->xrandr();
    }
    EXPECT_TRUE(controller.manager().owned().empty());
    EXPECT_FALSE(controller.focusActive());
    EXPECT_TRUE(log.entries.empty());
}

} // namespace
} // namespace orvane
