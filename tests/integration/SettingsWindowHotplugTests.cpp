#include "support/AccessibilityBus.hpp"
#include "support/PluggableMonitors.hpp"
#include "support/Processes.hpp"
#include "support/TrayRig.hpp"
#include "support/tray/TrayClient.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

// The Settings window of the running application following a monitor that is plugged in and
// pulled out, read as a screen reader reads it (AT-SPI): the rows of its Displays section
// (shown where no tray shows the icon) and the screens of the preset editor opened from it, on
// each server that can plug one in the rig. Each limit of a second runs from the moment the
// server itself reports the change.
namespace orvane {
namespace {

using namespace std::chrono_literals;
using test::eventually;
using ::testing::Contains;
using ::testing::Not;
using Kind = test::PluggableMonitors::Kind;

const std::string settingsTitle = "Orvane";
const std::string editorTitle = "Custom Preset";

class SettingsWindowHotplug : public ::testing::TestWithParam<Kind>, protected test::TrayRig {
protected:
    void SetUp() override {
        try {
            server = test::PluggableMonitors::start(GetParam(), *this, 2);
        } catch (const std::exception& error) {
            FAIL() << error.what();
        }
        const auto runtime = home.path() / "runtime";
        std::filesystem::create_directories(runtime);
        std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
        accessibility = std::make_unique<test::AccessibilityBus>(environment(), runtime.string());
        ASSERT_TRUE(accessibility->ready()) << "the accessibility bus did not start";
    }

    // The top-level object titled `title` as the accessibility bus shows it now; none when it
    // shows none.
    std::optional<test::Accessible> window(const std::string& title) {
        for (auto& shown : accessibility->windows("Orvane")) {
            if (shown.name == title && shown.showing) {
                return shown;
            }
        }
        return std::nullopt;
    }
    // The displays the Displays section of the Settings window lists: the switches of the
    // part headed "Displays".
    std::vector<std::string> displaysSection() {
        const auto settings = window(settingsTitle);
        if (!settings) {
            return {};
        }
        for (const auto* part : settings->below([](const test::Accessible& a) {
                 return std::any_of(a.children.begin(), a.children.end(),
                                    [](const test::Accessible& child) {
                                        return child.role == "label" && child.name == "Displays";
                                    });
             })) {
            return part->shownCheckBoxes();
        }
        return {};
    }
    // The screens the preset editor lists (the automatic option's own list stays hidden while
    // the option is off).
    std::vector<std::string> editorScreens() {
        const auto editor = window(editorTitle);
        if (!editor) {
            return {};
        }
        auto boxes = editor->shownCheckBoxes();
        std::erase(boxes, "Apply automatically when these displays are attached");
        return boxes;
    }
    static bool lists(const std::vector<std::string>& names, const std::string& name) {
        return std::find(names.begin(), names.end(), name) != names.end();
    }
    // Opens the preset editor from the Settings window's first free slot.
    void openEditor() {
        ASSERT_TRUE(eventually([&] { return accessibility->press("Orvane", "Create Preset 1"); }))
            << "the Settings window has no free slot to press";
        ASSERT_TRUE(eventually([&] { return lists(editorScreens(), server->menuName(0)); }))
            << "the preset editor did not open with the attached screens";
    }

    std::unique_ptr<test::PluggableMonitors> server;
    std::unique_ptr<test::AccessibilityBus> accessibility;
};

// Where no tray shows the icon, the window opens at the start with its Displays section.
TEST_P(SettingsWindowHotplug, TheDisplaysSectionAndTheEditorListAPluggedMonitorWithinASecond) {
    ASSERT_TRUE(server);
    startOrvane();
    ASSERT_TRUE(eventually([&] { return lists(displaysSection(), server->menuName(1)); }))
        << "the Settings window did not show its Displays section";
    ASSERT_NO_FATAL_FAILURE(openEditor());
    ASSERT_THAT(displaysSection(), Not(Contains(server->menuName(2))));

    ASSERT_NO_THROW(server->plug());
    const std::string plugged = server->menuName(2);
    EXPECT_TRUE(eventually(
        [&] { return lists(displaysSection(), plugged) && lists(editorScreens(), plugged); }, 1s))
        << "a second after the plug, the Displays section lists "
        << ::testing::PrintToString(displaysSection()) << " and the editor "
        << ::testing::PrintToString(editorScreens());

    ASSERT_NO_THROW(server->unplug());
    EXPECT_TRUE(eventually(
        [&] { return !lists(displaysSection(), plugged) && !lists(editorScreens(), plugged); }, 1s))
        << "a second after the unplug, the Displays section lists "
        << ::testing::PrintToString(displaysSection()) << " and the editor "
        << ::testing::PrintToString(editorScreens());
    EXPECT_TRUE(lists(editorScreens(), server->menuName(1)));
}

// With a tray, `Orvane --settings` opens the running application's window, which has no
// Displays section; its preset editor follows the plug.
TEST_P(SettingsWindowHotplug, ThePresetEditorOfTheTraysWindowListsAPluggedMonitorWithinASecond) {
    ASSERT_TRUE(server);
    test::TrayClient client(*this);
    client.startWatcher();
    startOrvane();
    ASSERT_FALSE(client.trayItem().isEmpty()) << "Orvane's tray item never registered";
    const test::Finished opened = test::run({executable(), "--settings"}, environment());
    ASSERT_EQ(opened.exitCode, 0) << opened.err;
    ASSERT_TRUE(eventually([&] { return window(settingsTitle).has_value(); }))
        << "Orvane --settings did not open the running application's window";
    EXPECT_THAT(displaysSection(), testing::IsEmpty()) << "the tray's window has no Displays";
    ASSERT_NO_FATAL_FAILURE(openEditor());

    ASSERT_NO_THROW(server->plug());
    const std::string plugged = server->menuName(2);
    EXPECT_TRUE(eventually([&] { return lists(editorScreens(), plugged); }, 1s))
        << "a second after the plug, the editor lists "
        << ::testing::PrintToString(editorScreens());
    ASSERT_NO_THROW(server->unplug());
    EXPECT_TRUE(eventually([&] { return !lists(editorScreens(), plugged); }, 1s))
        << "a second after the unplug, the editor lists "
        << ::testing::PrintToString(editorScreens());
}

INSTANTIATE_TEST_SUITE_P(Servers, SettingsWindowHotplug,
                         ::testing::Values(Kind::gnome, Kind::wlroots), [](const auto& info) {
                             return test::PluggableMonitors::name(info.param);
                         });

} // namespace
} // namespace orvane
