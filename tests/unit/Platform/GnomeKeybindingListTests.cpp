/*
 * Checks how GNOME's list of custom keybindings is read, changed and written back as text, and how
 * accelerators are brought to one spelling. parse turns gsettings output into paths, merged puts
 * Orvane's own paths in or takes them out, and format makes text of a list again. acceleratorsIn
 * keys its map by the normal spelling, so a chord is found whichever way GNOME wrote it.
 */
#include "Platform/Linux/GnomeKeybindingList.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace orvane {
namespace {

using Paths = std::vector<std::string>;
namespace List = GnomeKeybindingList;

const std::string custom0 = std::string(List::folder) + "custom0/";
const std::string custom1 = std::string(List::folder) + "custom1/";

TEST(GnomeKeybindingList, ReadsWhatGsettingsPrintsAndWritesItBack) {
    struct Case {
        std::string text;
        Paths paths;
    };
    // GVariant text writes an empty string array as @as [], because the brackets alone do not tell
    // the element type. A string with an apostrophe stands in double quotes, and a backslash is
    // doubled.
    const Case cases[] = {
        {"@as []\n", {}},
        {"['/a/']\n", {"/a/"}},
        {"['/a/', '/b/']", {"/a/", "/b/"}},
        {R"(["/it's/", '/back\\slash/'])", {"/it's/", "/back\\slash/"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(List::parse(c.text), c.paths);
        // The round trip compares paths and not text, so format is free in its choice of quotes
        // and spacing.
        EXPECT_EQ(List::parse(List::format(c.paths)), c.paths);
    }
    // Malformed text gives no value, which must stay distinct from the valid empty list: a caller
    // that took one for the other would lose the user's entries on writing back.
    for (const char* broken : {"", "['/a/'", "['/a/',]", "['/a/' '/b/']", "[/a/]", "@as"}) {
        EXPECT_FALSE(List::parse(broken)) << broken;
    }
}

TEST(GnomeKeybindingList, FindsGnomesOwnAcceleratorsWhateverTheirSpelling) {
    // As `gsettings list-recursively` prints a schema: arrays, a single string, a disabled
    // key, and values that are no accelerators at all.
    const std::string listing =
        "org.gnome.desktop.wm.keybindings close ['<Alt>F4']\n"
        "org.gnome.desktop.wm.keybindings switch-to-workspace-1 ['<Super>Home', "
        "'<Primary><Alt>Home']\n"
        "org.gnome.desktop.wm.keybindings minimize @as []\n"
        "org.gnome.desktop.wm.keybindings begin-move ['disabled']\n"
        "org.gnome.settings-daemon.plugins.media-keys screensaver '<Super>L'\n"
        "org.gnome.settings-daemon.plugins.media-keys volume-step 6\n"
        "org.gnome.settings-daemon.plugins.media-keys custom-keybindings ['" +
        custom0 + "']\n";
    // The empty array, the word disabled and the number 6 add nothing. The custom keybinding path
    // is a quoted string like the others and comes through unchanged.
    const auto found = List::acceleratorsIn(listing);
    EXPECT_EQ(found,
              (std::map<std::string, std::string>{{"<Alt>F4", "close"},
                                                  {"<Super>Home", "switch-to-workspace-1"},
                                                  {"<Alt><Control>Home", "switch-to-workspace-1"},
                                                  {"<Super>l", "screensaver"},
                                                  {custom0, "custom-keybindings"}}));
    // The chords Orvane writes meet them in the same spelling.
    EXPECT_EQ(List::normalAccelerator("<Control><Alt>Home"), "<Alt><Control>Home");
    // Aliases of a modifier become one name and the modifiers take a fixed order, Alt before
    // Control. A single letter is lowered, so L meets l, but a longer key name keeps its case:
    // home stays home.
    EXPECT_EQ(List::normalAccelerator("<Ctrl><Mod1>home"), "<Alt><Control>home");
    EXPECT_EQ(List::normalAccelerator("<Super>l"), List::normalAccelerator("<Meta>L"));
    // An unknown modifier, an empty string and an unclosed bracket have no normal form.
    EXPECT_FALSE(List::normalAccelerator("<Hyper>x"));
    EXPECT_FALSE(List::normalAccelerator(""));
    EXPECT_FALSE(List::normalAccelerator("<Super"));
}

TEST(GnomeKeybindingList, ChangesOnlyOrvanesEntries) {
    const std::string desk = List::pathFor("9C6B4B8E-0000-4000-8000-000000000001");
    const std::string games = List::pathFor("9C6B4B8E-0000-4000-8000-000000000002");
    EXPECT_TRUE(desk.starts_with(List::folder)) << desk;
    EXPECT_EQ(desk.substr(List::folder.size()), "orvane-9c6b4b8e-0000-4000-8000-000000000001/");
    // An entry is ours only when the orvane- prefix follows the folder; either one alone is not
    // enough.
    EXPECT_TRUE(List::isOurs(desk));
    EXPECT_FALSE(List::isOurs(custom0));
    EXPECT_FALSE(List::isOurs("/elsewhere/orvane-1/"));

    struct Case {
        const char* name;
        Paths current;
        Paths ours;
        Paths expected;
    };
    // The current order is kept, entries of ours that are no longer wanted drop out, and new ones
    // go last. With custom0, desk, custom1 and the wanted desk and games, desk stays second and
    // games becomes fourth.
    const Case cases[] = {
        {"added after the user's", {custom0, custom1}, {desk}, {custom0, custom1, desk}},
        {"kept in place", {custom0, desk, custom1}, {desk, games}, {custom0, desk, custom1, games}},
        {"removed, the user's untouched",
         {desk, custom0, games, custom1},
         {games},
         {custom0, games, custom1}},
        {"all of ours gone", {custom0, desk}, {}, {custom0}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(List::merged(c.current, c.ours), c.expected) << c.name;
    }
}

} // namespace
} // namespace orvane
