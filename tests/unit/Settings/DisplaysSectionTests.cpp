/*
 * Checks the displays section of the settings window as it is derived from the tray menu. Each
 * test fills StatusMenuInputs, builds the status menu and converts that into rows, notes and
 * button states. Going through the real menu keeps the two views under the same rules, so a change
 * to the menu's wording or limits shows up here too.
 */
#include "Orvane/Settings/DisplaysSection.hpp"

#include "Orvane/Tray/StatusMenuModel.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvane::test {
namespace {

const std::string laptopUuid = "11111111-0000-4000-8000-000000000001";
const std::string studioUuid = "22222222-0000-4000-8000-000000000002";

// A display that is off reports a size of 0 × 0, so the helper ties the size to the active flag.
Display laptop(bool active = true) {
    return {.id = 1,
            .uuid = laptopUuid,
            .name = "Laptop",
            .active = active,
            .builtIn = true,
            .width = active ? 2560 : 0,
            .height = active ? 1600 : 0};
}

Display studio(bool active = true) {
    return {.id = 7,
            .uuid = studioUuid,
            .name = "Studio",
            .active = active,
            .width = active ? 5120 : 0,
            .height = active ? 2880 : 0};
}

// No value means the displays could not be read, while an empty vector means they were read and
// there were none. The two lead to different notes.
StatusMenuInputs inputs(std::optional<std::vector<Display>> displays) {
    StatusMenuInputs result;
    result.version = "1.1.0";
    result.displays = std::move(displays);
    return result;
}

DisplaysSection section(const StatusMenuInputs& in) {
    return makeDisplaysSection(makeStatusMenu(in));
}

// With two lit displays either may be switched off, since one would remain. The status text is
// built from the size: 2560 and 1600 give "Connected · 2560 × 1600".
TEST(DisplaysSectionTest, TwoLitDisplaysGiveTwoUsableSwitches) {
    const auto shown = section(inputs(std::vector<Display>{laptop(), studio()}));
    EXPECT_EQ(shown.rows,
              (std::vector<DisplaysSectionRow>{
                  {"Laptop", "Connected · 2560 × 1600", true, true, "Disconnect", laptopUuid, {}},
                  {"Studio", "Connected · 5120 × 2880", true, true, "Disconnect", studioUuid, {}},
              }));
    EXPECT_TRUE(shown.notes.empty());
    EXPECT_TRUE(shown.reconnectAllEnabled);
    EXPECT_TRUE(shown.quitEnabled);
}

TEST(DisplaysSectionTest, SwitchesFollowTheMenusRules) {
    // The last lit display: its switch is off limits and says why.
    auto lastLit = inputs(std::vector<Display>{laptop(), studio(false)});
    // Listing the UUID as owned goes with the "Virtually disconnected" status and the usable
    // Reconnect switch expected below.
    lastLit.owned = {studioUuid};
    const auto one = section(lastLit);
    // Fatal on purpose, because the lines after it index both rows.
    ASSERT_EQ(one.rows.size(), 2u);
    EXPECT_FALSE(one.rows[0].enabled);
    EXPECT_EQ(one.rows[0].reason,
              std::optional<std::string>("Your last active display must stay connected."));
    EXPECT_EQ(one.rows[1],
              (DisplaysSectionRow{
                  "Studio", "Virtually disconnected", false, true, "Reconnect", studioUuid, {}}));

    // Busy: nothing that changes displays, and no Quit.
    auto busy = inputs(std::vector<Display>{laptop(), studio()});
    // The displays are the same two lit ones as in the first test, so the busy flag alone accounts
    // for the disabled switches.
    busy.busy = true;
    const auto waiting = section(busy);
    EXPECT_FALSE(waiting.rows[0].enabled);
    EXPECT_FALSE(waiting.rows[1].enabled);
    EXPECT_FALSE(waiting.reconnectAllEnabled);
    EXPECT_FALSE(waiting.quitEnabled);

    // Without display control: the menu's line comes after the rows.
    auto unavailable = inputs(std::vector<Display>{laptop(), studio()});
    // The rows remain listed when control is missing; only their switches and the reconnect button
    // are disabled.
    unavailable.controlsAvailable = false;
    const auto noControl = section(unavailable);
    EXPECT_FALSE(noControl.rows[1].enabled);
    EXPECT_FALSE(noControl.reconnectAllEnabled);
    EXPECT_EQ(noControl.notes, std::vector<std::string>{StatusMenuText::controlsUnavailable});
}

TEST(DisplaysSectionTest, UnreadableOrEmptyListsShowTheMenusLine) {
    // Neither case has rows, so the note is the only thing that tells a failed read from an empty
    // list.
    const struct {
        std::optional<std::vector<Display>> displays;
        const char* note;
    } cases[] = {{std::nullopt, StatusMenuText::unreadable},
                 {std::vector<Display>{}, StatusMenuText::noDisplays}};
    for (const auto& c : cases) {
        const auto shown = section(inputs(c.displays));
        EXPECT_TRUE(shown.rows.empty()) << c.note;
        EXPECT_EQ(shown.notes, std::vector<std::string>{c.note});
    }
}

} // namespace
} // namespace orvane::test
