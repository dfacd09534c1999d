/*
 * Checks the tray menu as a pure result of its inputs: a test fills a StatusMenuInputs, has
 * makeStatusMenu build the menu and compares it as text. In the lines from describe, [x] marks a
 * checked item, two leading spaces a submenu row, (off) a disabled item, => the action with its
 * argument, and ^ a shortcut key. One test fixes the whole menu for the usual inputs; the table
 * after it changes those inputs case by case and looks for the lines that must follow. The last
 * two tests cover the login item and the rows that must be missing.
 */
#include "Orvane/Tray/StatusMenuModel.hpp"

#include "support/MenuDescription.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace orvane::test {
namespace {

const std::string laptopUuid = "11111111-0000-4000-8000-000000000001";
const std::string studioUuid = "22222222-0000-4000-8000-000000000002";
// The parse result is dereferenced unchecked during static initialisation, so the text has to be a
// valid uuid. The menu must print it back in the same upper case.
const Uuid deskID = *Uuid::parse("AAAAAAAA-1111-4111-8111-000000000001");
const Uuid talkID = *Uuid::parse("BBBBBBBB-2222-4222-8222-000000000002");

Display laptop() {
    return {.id = 1,
            .uuid = laptopUuid,
            .name = "Laptop",
            .active = true,
            .builtIn = true,
            .width = 2560,
            .height = 1600};
}

// builtIn is left at its default, so the menu describes this display as external and shows its id,
// 7. The laptop's row says built-in and shows no id.
Display studio() {
    return {.id = 7,
            .uuid = studioUuid,
            .name = "Studio",
            .active = true,
            .width = 5120,
            .height = 2880};
}

// Sets only what the menu prints or passes on: the name as the title, the id as the argument of
// applyPreset. The other fields keep their defaults.
DisplayPreset preset(Uuid id, std::string name) {
    DisplayPreset result;
    result.id = id;
    result.name = std::move(name);
    return result;
}

// Two active displays, two presets, nothing special.
StatusMenuInputs usual() {
    StatusMenuInputs inputs;
    inputs.version = "1.1.0";
    // The list is optional: an unset one means the displays could not be read, an empty one that
    // there are none, and the menu words the two differently. The order matters too, since the
    // cases below reach the laptop as index 0 and the studio display as index 1.
    inputs.displays = std::vector<Display>{laptop(), studio()};
    inputs.presets = {preset(deskID, "Desk"), preset(talkID, "Talk")};
    return inputs;
}

TEST(StatusMenuModel, TwoActiveDisplaysGiveTheWholeMenu) {
    // Compares the complete list, so an added, missing or moved row fails here even if no case
    // below looks at it. In 2/3 the first number is the count of presets; it becomes 0/3 once they
    // are cleared.
    EXPECT_EQ(describe(makeStatusMenu(usual())),
              (std::vector<std::string>{
                  "Orvane  ·  1.1.0 (off)",
                  "---",
                  "[x] Laptop <computer-laptop>",
                  "  Connected · 2560 × 1600 (off)",
                  "  Built-in display (off)",
                  "  ---",
                  "  Disconnect => toggleDisplay(" + laptopUuid + ")",
                  "[x] Studio <video-display>",
                  "  Connected · 5120 × 2880 (off)",
                  "  External display · ID 7 (off)",
                  "  ---",
                  "  Disconnect => toggleDisplay(" + studioUuid + ")",
                  "---",
                  "Reconnect All Displays => reconnectAll ^r",
                  "Display Settings… => displaySettings",
                  "---",
                  "Custom Presets · 2/3 (off)",
                  "Desk => applyPreset(AAAAAAAA-1111-4111-8111-000000000001)",
                  "Talk => applyPreset(BBBBBBBB-2222-4222-8222-000000000002)",
                  "Manage Presets… => showSettings",
                  "---",
                  "Start at Login => toggleLogin",
                  "About Orvane… => about",
                  "---",
                  "Quit Orvane => quit ^q",
              }));
}

TEST(StatusMenuModel, EachStateShowsItsLines) {
    struct Case {
        std::string name;
        std::function<void(StatusMenuInputs&)> change;
        // Consecutive lines that must appear, and lines that must not.
        std::vector<std::string> block;
        std::vector<std::string> absent = {};
    };
    // Leaves the laptop as the only active display. It dereferences the optional list, so it has
    // to run on inputs that still hold both displays.
    const auto studioDark = [](StatusMenuInputs& in) { (*in.displays)[1].active = false; };
    const Case cases[] = {
        {"one active display is blocked",
         studioDark,
         {"[x] Laptop <computer-laptop>", "  Connected · 2560 × 1600 (off)",
          "  Built-in display (off)", "  ---",
          "  Disconnect => toggleDisplay(" + laptopUuid + ") (off)",
          "  Your last active display must stay connected. (off)", "Studio <video-display>"}},
        {"virtually disconnected",
         [&](StatusMenuInputs& in) {
             // Dark and recorded gives Virtually disconnected with an enabled Reconnect. The next
             // case has the same dark display without the record, and its status reads Inactive
             // instead.
             studioDark(in);
             in.owned = {studioUuid};
         },
         {"Studio <video-display>", "  Virtually disconnected (off)",
          "  External display · ID 7 (off)", "  ---",
          "  Reconnect => toggleDisplay(" + studioUuid + ")", "---"}},
        {"inactive and not owned",
         studioDark,
         {"Studio <video-display>", "  Inactive · not disconnected by Orvane (off)"}},
        {"mirrored displays",
         [](StatusMenuInputs& in) {
             (*in.displays)[0].mirrored = true;
             (*in.displays)[1].mirrored = true;
         },
         {"  Disconnect => toggleDisplay(" + studioUuid + ") (off)",
          "  Turn off display mirroring in Display Settings before disconnecting a display. "
          "(off)"}},
        {"no display settings to open",
         [](StatusMenuInputs& in) {
             (*in.displays)[0].mirrored = true;
             (*in.displays)[1].mirrored = true;
             // The flag changes two things at once: the hint no longer sends the user to Display
             // Settings, and that item goes, so a separator directly follows Reconnect All
             // Displays.
             in.displaySettings = false;
         },
         {"  Disconnect => toggleDisplay(" + studioUuid + ") (off)",
          "  Turn off display mirroring before disconnecting a display: this desktop has no "
          "display settings, so use its own display tool, or install arandr. (off)",
          "---", "Reconnect All Displays => reconnectAll ^r", "---"},
         {"Display Settings… => displaySettings"}},
        {"busy",
         [](StatusMenuInputs& in) { in.busy = true; },
         {"  Disconnect => toggleDisplay(" + studioUuid + ") (off)", "---",
          "Reconnect All Displays => reconnectAll ^r (off)", "Display Settings… => displaySettings",
          "---", "Custom Presets · 2/3 (off)",
          "Desk => applyPreset(AAAAAAAA-1111-4111-8111-000000000001) (off)",
          "Talk => applyPreset(BBBBBBBB-2222-4222-8222-000000000002) (off)",
          "Manage Presets… => showSettings", "---", "Start at Login => toggleLogin",
          "About Orvane… => about", "---", "Quit Orvane => quit ^q (off)"},
         {"  Disconnect => toggleDisplay(" + laptopUuid + ")"}},
        {"display controls unavailable",
         [](StatusMenuInputs& in) { in.controlsAvailable = false; },
         {"  Disconnect => toggleDisplay(" + studioUuid + ") (off)",
          "Display controls unavailable on this display server (off)", "---",
          "Reconnect All Displays => reconnectAll ^r (off)"}},
        {"no presets",
         [](StatusMenuInputs& in) { in.presets.clear(); },
         {"Custom Presets · 0/3 (off)", "Manage Presets… => showSettings"}},
        {"active preset",
         [](StatusMenuInputs& in) { in.activePreset = talkID; },
         {"Desk => applyPreset(AAAAAAAA-1111-4111-8111-000000000001)",
          "[x] Talk => applyPreset(BBBBBBBB-2222-4222-8222-000000000002)"}},
        {"login enabled",
         [](StatusMenuInputs& in) { in.login = LoginItemStatus::enabled; },
         {"[x] Start at Login => toggleLogin", "About Orvane… => about"}},
        {"login by the desktop's configuration, an autostart entry left from elsewhere",
         [](StatusMenuInputs& in) {
             // Both sources are on, and the configuration has to win: the item becomes Start at
             // Login… with another action, and the toggle may appear neither checked nor
             // unchecked.
             in.login = LoginItemStatus::enabled;
             in.loginByConfiguration = true;
         },
         {"---", "Start at Login… => showLoginLine", "About Orvane… => about"},
         {"[x] Start at Login => toggleLogin", "Start at Login => toggleLogin"}},
        {"last error",
         [](StatusMenuInputs& in) { in.lastError = "Something failed."; },
         {"Start at Login => toggleLogin", "View Last Error… => showLastError",
          "About Orvane… => about"}},
        {"unreadable display list",
         [](StatusMenuInputs& in) {
             // Unset, not empty: the menu says the displays are unreadable rather than that none
             // were detected. Reconnect All Displays stays enabled, as a way out when the list
             // cannot be read.
             in.displays.reset();
             in.lastError = "The display server could not list displays (-1).";
         },
         {"Orvane  ·  1.1.0 (off)", "---", "Unable to read displays (off)", "---",
          "Reconnect All Displays => reconnectAll ^r"},
         {}},
        {"no displays",
         [](StatusMenuInputs& in) { in.displays = std::vector<Display>{}; },
         {"---", "No displays detected (off)", "---"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts from fresh inputs for each case, so one case's change cannot leak into the next.
        StatusMenuInputs inputs = usual();
        c.change(inputs);
        const auto lines = describe(makeStatusMenu(inputs));
        EXPECT_TRUE(containsBlock(lines, c.block)) << ::testing::PrintToString(lines);
        for (const auto& line : c.absent) {
            // Matches whole lines. In the busy case the laptop's Disconnect row must not appear as
            // an enabled item, while the same row ending in (off) is a different line and does not
            // count.
            EXPECT_EQ(std::count(lines.begin(), lines.end(), line), 0) << line;
        }
    }
}

// Start at Login is a setting: its check box shows whether it is on or off.
TEST(StatusMenuModel, StartAtLoginShowsItsCheckBoxOnAndOff) {
    for (const auto login : {LoginItemStatus::enabled, LoginItemStatus::notRegistered}) {
        StatusMenuInputs inputs = usual();
        inputs.login = login;
        const auto menu = makeStatusMenu(inputs);
        const auto& item = itemTitled(menu, "Start at Login");
        EXPECT_TRUE(item.checkable);
        EXPECT_EQ(item.checked, login == LoginItemStatus::enabled);

        // Where a line of the desktop's configuration starts Orvane, no switch pretends to.
        inputs.loginByConfiguration = true;
        // Only the configuration flag has changed since the first menu. The login state is kept,
        // so on the enabled pass the item must come out unchecked although login is on.
        const auto lineMenu = makeStatusMenu(inputs);
        const auto& line = itemTitled(lineMenu, "Start at Login…");
        EXPECT_FALSE(line.checkable);
        EXPECT_FALSE(line.checked);
    }
}

TEST(StatusMenuModel, ItemsThatOnlyInformStayOutOfTheMenuUnlessTheirStateAsks) {
    // Without an error, the error item does not exist, and the unreadable list shows no display
    // rows at all.
    StatusMenuInputs inputs = usual();
    inputs.displays.reset();
    const auto lines = describe(makeStatusMenu(inputs));
    for (const auto* title : {"View Last Error… => showLastError",
                              "Display controls unavailable on this display server (off)"}) {
        EXPECT_EQ(std::count(lines.begin(), lines.end(), title), 0) << title;
    }
    // Two leading spaces mark submenu rows, and in this menu only displays have a submenu. Finding
    // none therefore shows that no display row was built, whatever its title would have been.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& line) { return line.starts_with("  "); }),
              0);
}

} // namespace
} // namespace orvane::test
