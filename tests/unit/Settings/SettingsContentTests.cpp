/*
 * Checks what the settings window shows, with no controller or window involved: a test fills a
 * SettingsInputs and sometimes a SettingsViewFields, hands both to makeSettingsContent and
 * compares the rows, slots and texts that come back. Inputs carry the presets and the controller's
 * state; the view fields carry what the window has open, such as the editor, the delete question
 * or an error. Texts are compared word for word, so a change of wording has to be made here too.
 */
#include "Orvane/Settings/SettingsContent.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace orvane::test {
namespace {

// Sets no id, so each preset keeps the one it was constructed with. The tests for the active mark
// and for Do Not Disturb rely on those ids being distinct.
DisplayPreset preset(std::string name, std::map<std::string, std::string> disconnected = {}) {
    DisplayPreset p;
    p.name = std::move(name);
    p.disconnectedDisplays = std::move(disconnected);
    return p;
}

// Joins number and label, as in "2:Create Preset 2", so that one comparison covers both and the
// order of the slots.
std::vector<std::string> slotLabels(const SettingsContent& content) {
    std::vector<std::string> labels;
    for (const auto& slot : content.freeSlots) {
        labels.push_back(std::to_string(slot.number) + ":" + slot.label);
    }
    return labels;
}

TEST(SettingsContent, RowSummaryListsTheRememberedNamesSortedByCharacterCode) {
    struct Case {
        std::map<std::string, std::string> disconnected;
        std::string summary;
    };
    // The map iterates by identifier, so in the third case an unsorted summary would read "Right,
    // Left". The order is that of the bytes: C is 0x43, Z is 0x5A and É starts with 0xC3 in UTF-8,
    // which puts Écran after Zeta where a dictionary would not.
    const Case cases[] = {
        {{}, "Reconnect all attached displays"},
        {{{"B-uuid", "Right"}}, "Disconnect Right"},
        // The identifiers' order is the opposite of the names' and never shows.
        {{{"A-uuid", "Right"}, {"B-uuid", "Left"}}, "Disconnect Left, Right"},
        {{{"A-uuid", "Screen"}, {"B-uuid", "Screen"}}, "Disconnect Screen, Screen"},
        // Upper case before lower case; code points beyond ASCII after both.
        {{{"1", "b"}, {"2", "B"}, {"3", "a"}}, "Disconnect B, a, b"},
        {{{"1", "Écran"}, {"2", "Zeta"}, {"3", "Café 🖥"}},
         "Disconnect Café 🖥, Zeta, Écran"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.summary);
        EXPECT_EQ(presetSummary(preset("P", c.disconnected)), c.summary);
    }
}

TEST(SettingsContent, CountAndFreeSlotsFollowTheNumberOfPresets) {
    struct Case {
        std::size_t presets;
        std::string count;
        std::vector<std::string> slots;
    };
    // Slots are numbered on from the presets: with one preset stored, numbers 2 and 3 remain. The
    // count and the slots together come to three in each case.
    const Case cases[] = {
        {0, "0 of 3", {"1:Create Preset 1", "2:Create Preset 2", "3:Create Preset 3"}},
        {1, "1 of 3", {"2:Create Preset 2", "3:Create Preset 3"}},
        {2, "2 of 3", {"3:Create Preset 3"}},
        {3, "3 of 3", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        SettingsInputs inputs;
        for (std::size_t i = 0; i < c.presets; ++i) {
            inputs.presets.push_back(preset("P" + std::to_string(i)));
        }
        const auto content = makeSettingsContent(inputs, {});
        EXPECT_EQ(content.countLabel, c.count);
        EXPECT_EQ(slotLabels(content), c.slots);
        // Stops the test on a wrong size, because the loop below indexes the rows.
        ASSERT_EQ(content.rows.size(), c.presets);
        for (std::size_t i = 0; i < c.presets; ++i) {
            EXPECT_EQ(content.rows[i].id, inputs.presets[i].id); // stored order
        }
    }
}

TEST(SettingsContent, RowsShowNameSummaryAndManageLabelVerbatim) {
    SettingsInputs inputs;
    inputs.presets = {preset("  Café ☕", {{"X", "Right"}, {"Y", "Left"}})};
    // The row is copied out, since the content it belongs to is a temporary that ends with this
    // statement.
    const auto row = makeSettingsContent(inputs, {}).rows.at(0);
    EXPECT_EQ(row.name, "  Café ☕");
    EXPECT_EQ(row.summary, "Disconnect Left, Right");
    // Three spaces: one from the label itself and the two that the name starts with, which are not
    // trimmed.
    EXPECT_EQ(row.manageLabel, "Manage   Café ☕");
}

TEST(SettingsContent, TheActiveMarkIsOnExactlyTheActiveRow) {
    SettingsInputs inputs;
    inputs.presets = {preset("A"), preset("B"), preset("C")};
    struct Case {
        std::string name;
        std::optional<Uuid> active;
        std::vector<bool> marks;
    };
    const Case cases[] = {
        {"none", std::nullopt, {false, false, false}},
        {"second", inputs.presets[1].id, {false, true, false}},
        {"third", inputs.presets[2].id, {false, false, true}},
        {"deleted preset", Uuid::random(), {false, false, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the active id changes from case to case. The presets stay the same objects, so the
        // ids copied into the cases above still match their rows; the random one matches none and
        // marks nothing.
        inputs.activePreset = c.active;
        std::vector<bool> marks;
        for (const auto& row : makeSettingsContent(inputs, {}).rows) {
            marks.push_back(row.active);
        }
        EXPECT_EQ(marks, c.marks);
    }
}

TEST(SettingsContent, ABusyControllerDisablesApplyAndTheFreeSlotsAndShowsProgress) {
    for (const bool busy : {false, true}) {
        SCOPED_TRACE(busy ? "busy" : "idle");
        SettingsInputs inputs;
        // Two presets leave one free slot, so rows and a slot are both there to be checked.
        inputs.presets = {preset("A"), preset("B")};
        inputs.isBusy = busy;
        const auto content = makeSettingsContent(inputs, {});
        for (const auto& row : content.rows) {
            EXPECT_EQ(row.applyEnabled, !busy);
        }
        ASSERT_EQ(content.freeSlots.size(), 1u);
        EXPECT_EQ(content.freeSlots[0].enabled, !busy);
        EXPECT_EQ(content.progress,
                  busy ? std::optional<std::string>("Switching displays…") : std::nullopt);
    }
}

TEST(SettingsContent, StatusLineAndAlertsComeFromTheMessageAndTheViewFields) {
    SettingsInputs inputs;
    inputs.presets = {preset("Desk")};
    inputs.message = "Applied Desk. 2 saved displays are not attached.";
    SettingsViewFields view;
    auto content = makeSettingsContent(inputs, view);
    EXPECT_EQ(content.statusLine, inputs.message);
    EXPECT_EQ(content.errorAlert, std::nullopt);
    EXPECT_EQ(content.deleteConfirmation, std::nullopt);
    EXPECT_FALSE(content.editorShown);

    inputs.message.reset();
    view.error = "Wait for the display change to finish.";
    view.deleting = inputs.presets[0];
    // An empty name is enough: the editor is shown because the field is set, whatever the preset
    // in it contains.
    view.editing = preset("");
    content = makeSettingsContent(inputs, view);
    EXPECT_EQ(content.statusLine, std::nullopt);
    EXPECT_EQ(content.errorAlert,
              (ErrorAlertContent{"Couldn’t complete that change",
                                 "Wait for the display change to finish.", "OK"}));
    EXPECT_EQ(content.deleteConfirmation,
              (DeleteConfirmationContent{
                  "Delete this preset?",
                  "This removes Desk. If Do Not Disturb uses it, it will need another preset.",
                  "Cancel", "Delete"}));
    EXPECT_TRUE(content.editorShown);

    // The preset Do Not Disturb turns on: the question says so.
    inputs.doNotDisturbPreset = inputs.presets[0].id;
    EXPECT_EQ(makeSettingsContent(inputs, view).deleteConfirmation->message,
              "This removes Desk. Do Not Disturb uses it and will change no displays until you "
              "choose another preset in Do Not Disturb Settings.");
    // An id other than that of the preset being deleted gives the same cautious sentence as no id
    // at all. The definite one needs a match.
    inputs.doNotDisturbPreset = Uuid::random();
    EXPECT_EQ(makeSettingsContent(inputs, view).deleteConfirmation->message,
              "This removes Desk. If Do Not Disturb uses it, it will need another preset.");
}

} // namespace
} // namespace orvane::test
