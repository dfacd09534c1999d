/*
 * Checks which settings program is started on each desktop, the hint about a missing tray, and the
 * login item kept as a desktop entry. The command functions get the desktop, the KDE version and
 * an installed predicate as plain values, so their rules are tested without any real program; one
 * test takes the predicate from the real PATH instead. The login item tests share a temporary home
 * and go through registerItem, status and unregisterItem on real files there. PATH and
 * XDG_CONFIG_HOME belong to the whole process, so a change to them reaches code outside the test
 * as well.
 */
#include "Platform/Linux/AutostartLoginItem.hpp"
#include "Platform/Linux/DisplaySettingsCommand.hpp"
#include "Platform/Linux/TrayHint.hpp"
#include "support/SavedEnvironment.hpp"
#include "support/TemporaryFiles.hpp"

#include "OrvaneCore/Errors.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <cstdlib>

namespace orvane {
namespace {

using Command = std::optional<std::vector<std::string>>;

// A row for either command function. The expected command is the program followed by its
// arguments, or nullopt where no command can be offered.
struct SettingsCase {
    const char* desktop;
    const char* kdeVersion;
    std::set<std::string> installed;
    Command expected;
};

// Desktop names match whatever their case, and a list is split at colons. KDE 5 takes
// systemsettings even when kcmshell6 is installed; KDE 6 prefers kcmshell6 and falls back to
// systemsettings without it.
TEST(DisplaySettingsCommand, FollowsTheDesktopAndWhatIsInstalled) {
    const std::set<std::string> everything = {
        "gnome-control-center",   "systemsettings",      "kcmshell6",
        "xfce4-display-settings", "lxqt-config-monitor", "arandr"};
    const std::vector<SettingsCase> cases = {
        {"GNOME", "", everything, {{"gnome-control-center", "display"}}},
        {"ubuntu:GNOME", "", everything, {{"gnome-control-center", "display"}}},
        {"KDE", "5", everything, {{"systemsettings", "kcm_kscreen"}}},
        {"KDE", "6", everything, {{"kcmshell6", "kcm_kscreen"}}},
        {"KDE", "6", {"systemsettings"}, {{"systemsettings", "kcm_kscreen"}}},
        {"xfce", "", everything, {{"xfce4-display-settings"}}},
        {"XFCE", "", everything, {{"xfce4-display-settings"}}},
        {"LXQt", "", everything, {{"lxqt-config-monitor"}}},
        // The desktop's own tool is missing: arandr if it is there, else nothing.
        {"GNOME", "", {"arandr", "xfce4-display-settings"}, {{"arandr"}}},
        {"GNOME", "", {"xfce4-display-settings"}, std::nullopt},
        // An unknown desktop first in the list does not hide a known one after it.
        {"i3:XFCE", "", everything, {{"xfce4-display-settings"}}},
        {"i3", "", everything, {{"arandr"}}},
        {"", "", {}, std::nullopt},
    };
    for (const auto& c : cases) {
        // The predicate refers to the set of this row, so the environment must not be kept beyond
        // this turn of the loop.
        const DisplaySettingsEnvironment environment{
            c.desktop, c.kdeVersion,
            [&](const std::string& program) { return c.installed.count(program) > 0; }};
        EXPECT_EQ(displaySettingsCommand(environment), c.expected)
            << c.desktop << " " << c.kdeVersion;
    }
}

// This lookup reads real files: a name counts as installed only when a folder of PATH holds it and
// its permissions let it run.
TEST(DisplaySettingsCommand, FindsAProgramInAnyFolderOfPathThatRunsIt) {
    test::TemporaryHome home;
    const test::SavedEnvironment saved{"PATH"};
    const auto folder = [&](const char* name) {
        const auto path = home.path() / name;
        std::filesystem::create_directories(path);
        return path;
    };
    // The temporary stream closes at the end of its statement, so the text is on disk before the
    // permissions change.
    const auto write = [](const std::filesystem::path& file, std::filesystem::perms perms) {
        std::ofstream(file) << "#!/bin/sh\n";
        std::filesystem::permissions(file, perms);
    };
    const auto first = folder("first");
    const auto tools = folder("tools");
    const auto other = folder("other");
    write(tools / "tool", std::filesystem::perms::owner_all);
    write(other / "plain",
          std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    // Empty entries are skipped, the first and the last folder count as the others do.
    const std::string path = ":" + first.string() + "::" + tools.string() + ":" + other.string();
    ::setenv("PATH", path.c_str(), 1);
    const auto installed = currentDisplaySettingsEnvironment().installed;
    // The entries are empty, first, empty, tools, other. The search reaches "tool" only in the
    // fourth, so neither an empty entry nor a folder without the program may end it.
    EXPECT_TRUE(installed("tool"));
    EXPECT_FALSE(installed("plain")) << "a file that cannot run";
    EXPECT_FALSE(installed("missing"));
    ::setenv("PATH", (tools.string() + ":").c_str(), 1);
    EXPECT_TRUE(installed("tool"));
}

TEST(NotificationSettingsCommand, FollowsTheDesktopAndHasNoFallback) {
    const std::set<std::string> everything = {
        "gnome-control-center",      "systemsettings", "kcmshell6", "xfce4-notifyd-config",
        "lxqt-config-notificationd", "arandr"};
    const std::vector<SettingsCase> cases = {
        {"ubuntu:GNOME", "", everything, {{"gnome-control-center", "notifications"}}},
        {"KDE", "5", everything, {{"systemsettings", "kcm_notifications"}}},
        {"KDE", "6", everything, {{"kcmshell6", "kcm_notifications"}}},
        {"KDE", "6", {"systemsettings"}, {{"systemsettings", "kcm_notifications"}}},
        {"XFCE", "", everything, {{"xfce4-notifyd-config"}}},
        {"LXQt", "", everything, {{"lxqt-config-notificationd"}}},
        {"i3:XFCE", "", everything, {{"xfce4-notifyd-config"}}},
        // arandr has no notification settings, and a missing tool is not replaced.
        {"i3", "", everything, std::nullopt},
        {"GNOME", "", {"xfce4-notifyd-config"}, std::nullopt},
    };
    for (const auto& c : cases) {
        const DisplaySettingsEnvironment environment{
            c.desktop, c.kdeVersion,
            [&](const std::string& program) { return c.installed.count(program) > 0; }};
        EXPECT_EQ(notificationSettingsCommand(environment), c.expected)
            << c.desktop << " " << c.kdeVersion;
    }
}

// A desktop may stand in several rows, each with another text that its one hint must hold: GNOME's
// names both the package and the command that enables the extension. An unknown desktop and an
// empty name get the same general advice.
TEST(TrayHint, NamesWhatThisDesktopNeedsForATrayIcon) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"GNOME", "gnome-shell-extension-appindicator"},
        {"GNOME", "gnome-extensions enable ubuntu-appindicators@ubuntu.com"},
        {"ubuntu:GNOME", "gnome-shell-extension-appindicator"},
        {"sway", "waybar"},
        {"sway", "swaybar"},
        {"KDE", "System Tray widget"},
        {"XFCE", "Status Tray Plugin"},
        {"LXQt", "Status Notifier widget"},
        {"i3", "run a system tray"},
        {"", "run a system tray"},
    };
    for (const auto& [desktop, needle] : cases) {
        const std::string hint = trayHint(desktop);
        EXPECT_NE(hint.find(needle), std::string::npos) << desktop << ": " << hint;
        EXPECT_EQ(hint.back(), '.');
        EXPECT_EQ(hint.find('\n'), std::string::npos);
    }
}

// The home comes first because the entry's path is built from it and members are initialised in
// the order of their declaration. The entry is where the item writes while XDG_CONFIG_HOME is not
// set.
class AutostartLoginItemTest : public ::testing::Test {
protected:
    test::TemporaryHome home;
    std::filesystem::path entry = home.path() / ".config/autostart/io.orvane.Orvane.desktop";
    AutostartLoginItem item{"/opt/My Apps/Orvane"};
};

TEST_F(AutostartLoginItemTest, RegisteringWritesAnEntryThatStartsThisExecutable) {
    EXPECT_EQ(item.status(), LoginItemStatus::notRegistered);
    item.registerItem();
    EXPECT_EQ(item.status(), LoginItemStatus::enabled);
    const std::string text = test::readBytes(entry);
    // A search backwards from position 0 can match only at the very start, so the group header has
    // to be the first line.
    EXPECT_EQ(text.rfind("[Desktop Entry]\n", 0), 0u);
    EXPECT_NE(text.find("\nType=Application\n"), std::string::npos);
    // A path with a space is quoted as the desktop-entry format asks; a start at login opens
    // no window.
    EXPECT_NE(text.find("\nExec=\"/opt/My Apps/Orvane\" --at-login\n"), std::string::npos) << text;
    // The first and the last match are at the same position only if there is one. A second Exec
    // line would fail here, and so would a TryExec key, which contains the same text.
    EXPECT_EQ(text.find("Exec="), text.rfind("Exec=")) << text;
    EXPECT_EQ(text.find('@'), std::string::npos) << "a placeholder left: " << text;
    // The installed desktop entry's text, with the installed icon, and on for GNOME.
    EXPECT_NE(text.find("\nIcon=io.orvane.Orvane\n"), std::string::npos) << text;
    EXPECT_TRUE(text.ends_with("\nX-GNOME-Autostart-enabled=true\n")) << text;

    // Unregistering deletes the file; it does not leave an entry marked as hidden.
    item.unregisterItem();
    EXPECT_FALSE(std::filesystem::exists(entry));
    EXPECT_EQ(item.status(), LoginItemStatus::notRegistered);
    item.unregisterItem(); // nothing there: fine
}

// The contents decide, not only that the file exists: Hidden=true or
// X-GNOME-Autostart-enabled=false in the [Desktop Entry] group turns it off, with or without
// spaces around the equals sign.
TEST_F(AutostartLoginItemTest, AnEntryThatHidesItselfCountsAsOff) {
    // No registerItem call has made the autostart folder in this test, so it must exist before
    // entries are written by hand.
    std::filesystem::create_directories(entry.parent_path());
    const std::vector<std::pair<std::string, LoginItemStatus>> cases = {
        {"[Desktop Entry]\nExec=orvane\n", LoginItemStatus::enabled},
        {"[Desktop Entry]\nExec=orvane\nHidden=true\n", LoginItemStatus::notRegistered},
        {"[Desktop Entry]\nExec=orvane\nHidden = true\n", LoginItemStatus::notRegistered},
        {"[Desktop Entry]\nX-GNOME-Autostart-enabled=false\n", LoginItemStatus::notRegistered},
        {"[Desktop Entry]\nX-GNOME-Autostart-enabled=true\nHidden=false\n",
         LoginItemStatus::enabled},
        // Keys of another group are not the entry's.
        {"[Desktop Entry]\nExec=orvane\n[Desktop Action x]\nHidden=true\n",
         LoginItemStatus::enabled},
    };
    for (const auto& [text, status] : cases) {
        // Each text takes the place of the one before it while the item stays the same, so
        // status() has to read the file anew at each call.
        test::writeBytes(entry, text);
        EXPECT_EQ(item.status(), status) << text;
    }
}

TEST_F(AutostartLoginItemTest, FollowsXdgConfigHomeAndFailsInASentenceWhereItCannotWrite) {
    // Nothing has created this folder: registerItem has to make it and the autostart folder inside
    // it.
    const auto config = home.path() / "elsewhere";
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    item.registerItem();
    EXPECT_TRUE(std::filesystem::exists(config / "autostart/io.orvane.Orvane.desktop"));
    // The item was constructed before the variable was set, and from here on it uses .config
    // again. The path is therefore worked out at each call, not once in the constructor.
    unsetenv("XDG_CONFIG_HOME");

    // A file where the autostart folder should be.
    std::filesystem::create_directories(home.path() / ".config");
    test::writeBytes(home.path() / ".config/autostart", "not a folder");
    try {
        item.registerItem();
        FAIL() << "registered into a file";
    } catch (const Error& error) {
        const std::string message = error.message();
        // The message has to name the path that stood in the way.
        EXPECT_NE(message.find(".config/autostart"), std::string::npos) << message;
        EXPECT_EQ(message.back(), '.');
    }
    // With a file in place of the folder no entry can exist below it. That reads as not registered
    // and does not throw, and the entry written under the other folder no longer counts.
    EXPECT_EQ(item.status(), LoginItemStatus::notRegistered);
}

} // namespace
} // namespace orvane
