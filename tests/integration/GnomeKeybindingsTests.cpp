/*
 * Sets, renames and removes preset shortcuts through PresetShortcuts, then reads the stored keys
 * back with gsettings and compares the printed text. The fixture first points the process at a
 * private bus, a dconf backend and a temporary runtime folder, which has to happen before anything
 * reaches for settings. A shortcut that cannot be put in place is not thrown as an error but shows
 * up in problem under the preset's id. Throughout, the user's own keybinding and the list that
 * names it must survive unchanged.
 */
#include "Orvane/Shortcuts/PresetShortcuts.hpp"
#include "Platform/Qt/GnomeCustomKeybindings.hpp"
#include "support/PrivateBus.hpp"
#include "support/Processes.hpp"
#include "support/TemporaryFiles.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

// Preset shortcuts as GNOME custom keybindings, written with the real `gsettings` into dconf
// on a private session bus, in a temporary home, beside a keybinding of the user's own.

namespace orvane {
namespace {

const std::string mediaKeys = "org.gnome.settings-daemon.plugins.media-keys";
// A schema without a fixed path: it describes one keybinding, and gsettings needs a path after it
// to know which.
const std::string keybinding = mediaKeys + ".custom-keybinding";
// The trailing slash is required, as the path of a settings schema has to begin and end with one.
const std::string folder = "/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/";

// Sets environment variables for the life of the object, then puts the old values back.
class ScopedEnvironment {
public:
    explicit ScopedEnvironment(const std::map<std::string, std::string>& variables) {
        for (const auto& [name, value] : variables) {
            const char* old = std::getenv(name.c_str());
            // The old value is copied before setenv runs, because that call may invalidate the
            // pointer from getenv. nullopt marks a variable that was not set, so the destructor
            // can remove it instead of leaving it empty.
            saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
            ::setenv(name.c_str(), value.c_str(), 1);
        }
    }
    ~ScopedEnvironment() {
        for (const auto& [name, value] : saved_) {
            if (value) {
                ::setenv(name.c_str(), value->c_str(), 1);
            } else {
                ::unsetenv(name.c_str());
            }
        }
    }
    // A copy would put the same old values back a second time, possibly over later changes.
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    std::map<std::string, std::optional<std::string>> saved_;
};

class GnomeKeybindings : public ::testing::Test {
protected:
    GnomeKeybindings()
        : runtime(home.path() / "runtime"),
          environment({{"DBUS_SESSION_BUS_ADDRESS", bus.address()},
                       {"GSETTINGS_BACKEND", "dconf"},
                       {"XDG_RUNTIME_DIR", runtime.string()}}) {
        std::filesystem::create_directories(runtime);
        // The XDG rules ask for a runtime folder that only its owner can access, mode 0700.
        std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
        desk.name = "Desk";
        games.name = "Games";
        // The collection holds copies: renaming a preset in it leaves desk and games as they are,
        // and only their ids still link the two.
        collection.presets = {desk, games};
    }

    // The output keeps its final newline, which is why the expected texts below end in one. EXPECT
    // is used because ASSERT cannot return from a function that yields a string.
    static std::string gsettings(const std::vector<std::string>& arguments) {
        std::vector<std::string> command = {"gsettings"};
        command.insert(command.end(), arguments.begin(), arguments.end());
        const auto finished = test::run(command);
        EXPECT_EQ(finished.exitCode, 0) << finished.err;
        return finished.out;
    }
    // Gives the "schema:path" form in which gsettings addresses one keybinding.
    static std::string at(const std::string& path) { return keybinding + ":" + path; }
    // Every key of one keybinding, as gsettings prints them.
    static std::string keys(const std::string& path) {
        return gsettings({"list-recursively", at(path)});
    }
    // The path uses the id in lower case and does not depend on the name, so a renamed preset
    // keeps its keybinding. The stored command has the id as string() gives it.
    std::string deskPath() const { return folder + "orvane-" + lower(desk.id.string()) + "/"; }
    static std::string lower(std::string text) {
        for (auto& c : text) {
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        return text;
    }

    // The user's own keybinding, made the way GNOME's Settings makes one.
    void userKeybinding() {
        gsettings({"set", at(folder + "custom0/"), "name", "Terminal"});
        gsettings({"set", at(folder + "custom0/"), "command", "gnome-terminal"});
        gsettings({"set", at(folder + "custom0/"), "binding", "<Super>t"});
        // The keys alone have no effect; GNOME looks only at the paths named in this list. Setting
        // it replaces the whole list.
        gsettings({"set", mediaKeys, "custom-keybindings", "['" + folder + "custom0/']"});
    }

    test::TemporaryHome home;
    test::PrivateBus bus;
    std::filesystem::path runtime;
    // Declared after the bus and the runtime folder, whose values it needs, and before registry
    // and shortcuts. Destruction runs the other way, so the old variables are back before the bus
    // and the home go.
    ScopedEnvironment environment;
    MemoryDefaultsStore defaults;
    GnomeCustomKeybindings registry;
    PresetShortcuts shortcuts{defaults, ShortcutDesktop::gnome, &registry, "/usr/bin/Orvane", {}};
    DisplayPreset desk;
    DisplayPreset games;
    PresetCollection collection;
};

TEST_F(GnomeKeybindings, FollowThePresetAndLeaveTheUsersOwnAsTheyWere) {
    ASSERT_TRUE(GnomeCustomKeybindings::available()) << "no media-keys schema for gsettings";
    userKeybinding();
    const std::string userList = gsettings({"get", mediaKeys, "custom-keybindings"});
    const std::string userKeys = keys(folder + "custom0/");

    shortcuts.setPresetShortcut(desk.id, "Ctrl+Alt+1", collection);
    EXPECT_FALSE(shortcuts.problem(desk.id.string()));
    // The new path is added behind the user's entry, which keeps its place.
    EXPECT_EQ(gsettings({"get", mediaKeys, "custom-keybindings"}),
              "['" + folder + "custom0/', '" + deskPath() + "']\n");
    EXPECT_EQ(keys(deskPath()), keybinding + " binding '<Control><Alt>1'\n" + keybinding +
                                    " command '/usr/bin/Orvane --apply-preset " + desk.id.string() +
                                    "'\n" + keybinding + " name 'Apply preset Desk'\n");

    collection.presets[0].name = "Office";
    shortcuts.sync(collection);
    // The rename reaches GNOME only through sync, and at the same path as before.
    EXPECT_EQ(gsettings({"get", at(deskPath()), "name"}), "'Apply preset Office'\n");

    // The user's own keys are theirs: reported, not taken.
    shortcuts.setPresetShortcut(games.id, "Meta+T", collection);
    // The clash is found although the spellings differ: "Meta+T" here, "<Super>t" in the user's
    // keybinding.
    EXPECT_EQ(shortcuts.problem(games.id.string()),
              "Meta+T is already GNOME’s custom shortcut “Terminal”.");
    // And so are GNOME's own, as the user has set them.
    gsettings({"set", "org.gnome.desktop.wm.keybindings", "close", "['<Primary><Alt>q']"});
    shortcuts.setPresetShortcut(games.id, "Alt+Ctrl+Q", collection);
    // <Primary> is another way to write Control, and the modifiers were given as "Alt+Ctrl"; the
    // message shows them in the normal order, "Ctrl+Alt+Q".
    EXPECT_EQ(shortcuts.problem(games.id.string()),
              "Ctrl+Alt+Q is already GNOME’s own shortcut “close”.");
    // Both refused attempts left nothing behind: the key still reads as its empty default.
    EXPECT_EQ(
        gsettings({"get", at(folder + "orvane-" + lower(games.id.string()) + "/"), "binding"}),
        "''\n");

    collection.remove(desk.id);
    shortcuts.sync(collection);
    // Once the preset is gone, sync takes its path off the list and resets its keys, leaving the
    // list text exactly as it was before the first shortcut.
    EXPECT_EQ(gsettings({"get", mediaKeys, "custom-keybindings"}), userList);
    EXPECT_EQ(gsettings({"get", at(deskPath()), "binding"}), "''\n");
    EXPECT_EQ(keys(folder + "custom0/"), userKeys);
}

TEST_F(GnomeKeybindings, AListThatCannotBeReadIsLeftAlone) {
    ASSERT_TRUE(GnomeCustomKeybindings::available()) << "no media-keys schema for gsettings";
    // With the schemas out of its reach gsettings cannot read the list: nothing is written,
    // and the shortcut says why it does not work.
    ScopedEnvironment noSchemas({{"GSETTINGS_SCHEMA_DIR", (home.path() / "none").string()},
                                 {"XDG_DATA_DIRS", (home.path() / "none").string()}});
    shortcuts.setPresetShortcut(desk.id, "Ctrl+Alt+1", collection);
    // The call above must return normally even though gsettings fails, since an exception would
    // end the test before this check.
    EXPECT_EQ(shortcuts.problem(desk.id.string()),
              "Orvane could not read GNOME’s custom keyboard shortcuts, so it left them as they "
              "are.");
}

} // namespace
} // namespace orvane
