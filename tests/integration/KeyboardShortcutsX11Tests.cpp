#include "OrvaneCore/PresetRepository.hpp"
#include "OrvaneCore/Presets.hpp"
#include "support/Processes.hpp"
#include "support/TrayRig.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <map>
#include <string>

// A preset's keyboard shortcut on an X session without a desktop of its own: the real
// application grabs the keys, a real key press (xdotool, through the X server) applies the
// preset, and the screens are checked with xrandr.

namespace orvane {
namespace {

using test::eventually;

class KeyboardShortcutsOnX11 : public ::testing::Test, protected test::TrayRig {
protected:
    std::map<std::string, std::string> plainX11() const {
        auto variables = environment();
        variables["XDG_CURRENT_DESKTOP"] = "";
        return variables;
    }
    // The user defaults as the tray rig wrote them, with `key` set to `value`.
    void setDefault(const std::string& key, const nlohmann::json& value) {
        auto document = nlohmann::json::parse(test::readBytes(defaultsFile()));
        document[key] = value;
        test::writeBytes(defaultsFile(), document.dump());
    }
    void startAndWait() {
        orvane = std::make_unique<test::Child>(std::vector<std::string>{executable()}, plainX11());
        ASSERT_TRUE(eventually([&] {
            return test::run({"gdbus", "call", "--session", "--dest", "io.orvane.Orvane",
                              "--object-path", "/io/orvane/Orvane", "--method",
                              "io.orvane.Orvane.Presets.SuggestedEntities"},
                             plainX11())
                       .exitCode == 0;
        })) << "Orvane did not come up";
    }
    void press(const std::string& keys) {
        const auto finished = test::run({"xdotool", "key", keys}, plainX11());
        ASSERT_EQ(finished.exitCode, 0) << finished.err;
    }
};

TEST_F(KeyboardShortcutsOnX11, APressedShortcutAppliesItsPreset) {
    const std::string dummy1 = displayUUID("DUMMY1");
    ASSERT_FALSE(dummy1.empty());
    DisplayPreset desk;
    desk.name = "Desk";
    desk.disconnectedDisplays = {{dummy1, "DUMMY1"}};
    DisplayPreset all;
    all.name = "All";
    PresetCollection collection;
    collection.presets = {desk, all};
    PresetRepository::standard().write(collection);
    setDefault("presetShortcuts",
               {{desk.id.string(), "Ctrl+Alt+1"}, {all.id.string(), "Ctrl+Alt+Shift+F5"}});
    startAndWait();
    ASSERT_TRUE(lit("DUMMY0") && lit("DUMMY1") && lit("DUMMY2")) << xorg.xrandr();

    press("ctrl+alt+1");
    EXPECT_TRUE(eventually([&] { return !lit("DUMMY1"); })) << xorg.xrandr();
    EXPECT_TRUE(lit("DUMMY0") && lit("DUMMY2"));

    // A key pressed while a change runs is refused as busy: Desk applied again over the bus
    // answers only once no change runs.
    ASSERT_TRUE(eventually([&] {
        return test::run({"gdbus", "call", "--session", "--timeout", "60", "--dest",
                          "io.orvane.Orvane", "--object-path", "/io/orvane/Orvane", "--method",
                          "io.orvane.Orvane.Presets.ApplyPreset", desk.id.string()},
                         plainX11())
                   .exitCode == 0;
    }));
    // With Num Lock on, as many keyboards start.
    press("Num_Lock");
    press("ctrl+alt+shift+F5");
    EXPECT_TRUE(eventually([&] { return lit("DUMMY1"); })) << xorg.xrandr();
    press("Num_Lock");
}

} // namespace
} // namespace orvane
