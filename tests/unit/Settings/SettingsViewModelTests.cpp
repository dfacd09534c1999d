/*
 * Runs SettingsViewModel against a controller made by ControllerRig, with a fake display server
 * and a clock that the tests move on. An action goes from the model to the controller, observers
 * are told of the change, and a RedrawingWindow then takes a new copy of the content; the tests
 * mostly read that copy, so a missing notification shows up as a stale value. The content joins
 * the controller's state with the model's own fields for the editor, the delete question and the
 * error. A display change outlasts the call that starts it, so a test has to run the clock before
 * it looks at the outcome.
 */
#include "Orvane/Settings/SettingsViewModel.hpp"

#include "Orvane/Settings/PresetEditorModel.hpp"
#include "support/ControllerRig.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace orvane::test {
namespace {

using namespace std::chrono_literals;
using Rig = ControllerRig;

const std::string neverReported = "Right has not reported that it is disconnected. Orvane has "
                                  "kept its recovery information so you can reconnect it.";

std::vector<std::string> rowNames(const SettingsContent& content) {
    std::vector<std::string> names;
    for (const auto& row : content.rows) {
        names.push_back(row.name);
    }
    return names;
}

// A window that redraws only when told: if a change went untold, its copy is stale.
struct RedrawingWindow {
    // Members are initialised in the order they are declared, so model, shown and redraws are
    // ready before observe receives a callback that uses them. The callback captures this, so a
    // window must stay where it was built and not be copied or moved.
    explicit RedrawingWindow(SettingsViewModel& m)
        : model(m), shown(m.content()), subscription(m.observe([this] {
              shown = model.content();
              ++redraws;
          })) {}
    // A reference, so the model has to outlive the window; the tests declare the model first.
    SettingsViewModel& model;
    SettingsContent shown;
    int redraws = 0;
    // Declared last, so it is created after the state its callback writes to and destroyed before
    // it.
    SettingsViewModel::Observers::Subscription subscription;
};

TEST(SettingsViewModel, EnableRulesFollowTheControllerWhateverScreensAreAttached) {
    struct Case {
        std::string name;
        std::function<void(Rig&)> setup; // before the controller is made
        std::size_t presets;
        bool busy;
        std::size_t freeSlots;
    };
    // Being busy changes what is enabled, not how many slots there are: two presets leave one slot
    // whether idle or busy. Taking away the rig's three screens changes neither.
    const Case cases[] = {
        {"idle", [](Rig&) {}, 2, false, 1},
        {"busy", [](Rig&) {}, 2, true, 1},
        {"no displays",
         [](Rig& rig) {
             for (const auto id : {Rig::leftID, Rig::middleID, Rig::rightID}) {
                 rig.server.remove(id);
             }
         },
         2, false, 1},
        {"three presets", [](Rig&) {}, 3, false, 0},
        {"three presets, busy", [](Rig&) {}, 3, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        c.setup(rig);
        std::vector<DisplayPreset> presets;
        for (std::size_t i = 0; i < c.presets; ++i) {
            presets.push_back(presetNamed("P" + std::to_string(i + 1), {{Rig::right, "Right"}}));
        }
        auto& controller = rig.make(presets);
        SettingsViewModel model(controller);
        // Set after the model was built, so content() has to take the state at the time of the
        // call and not a copy from construction.
        controller.setBusy(c.busy);
        const auto content = model.content();
        ASSERT_EQ(content.rows.size(), c.presets);
        for (const auto& row : content.rows) {
            EXPECT_EQ(row.applyEnabled, !c.busy);
        }
        ASSERT_EQ(content.freeSlots.size(), c.freeSlots);
        for (const auto& slot : content.freeSlots) {
            EXPECT_EQ(slot.enabled, !c.busy);
        }
        EXPECT_EQ(content.progress.has_value(), c.busy);
        // The manage menu works while busy: it only opens the editor and the confirmation.
        model.edit(presets[0].id);
        model.askToDelete(presets[0].id);
        EXPECT_EQ(model.fields().editing, presets[0]);
        EXPECT_EQ(model.fields().deleting, presets[0]);
    }
}

TEST(SettingsViewModel, ApplyingShowsProgressThenTheActiveMarkAndTheControllersMessage) {
    Rig rig;
    const auto desk = presetNamed("Desk", {{Rig::right, "Right"}});
    const auto sofa = presetNamed("Sofa", {{Rig::left, "Left"}});
    auto& controller = rig.make({desk, sofa});
    SettingsViewModel model(controller);
    RedrawingWindow window(model);
    // The delay keeps the change running after apply has returned, which gives the checks below a
    // busy state to look at.
    rig.server.switchAfter(Rig::rightID, 1s);

    model.apply(desk.id); // returns while the display change runs
    // Read from the window's copy before the clock has moved, so observers must have been told of
    // the busy state by the time apply returns.
    EXPECT_EQ(window.shown.progress, "Switching displays…");
    EXPECT_FALSE(window.shown.rows[0].applyEnabled);
    EXPECT_FALSE(window.shown.freeSlots[0].enabled);

    rig.clock.runUntil([&] { return !controller.isBusy(); });
    // Exactly the delay set above: the change ends on the display's report and does not wait out
    // the 5 s limit that the next test reaches.
    EXPECT_EQ(rig.clock.elapsed(), 1s);
    EXPECT_EQ(window.shown, model.content());
    EXPECT_EQ(window.shown.progress, std::nullopt);
    EXPECT_EQ(window.shown.statusLine, "Applied Desk.");
    EXPECT_TRUE(window.shown.rows[0].active);
    EXPECT_FALSE(window.shown.rows[1].active);
    EXPECT_EQ(window.shown.errorAlert, std::nullopt);
    EXPECT_FALSE(rig.server.lit(Rig::rightID));
}

TEST(SettingsViewModel, AFailedApplyShowsTheErrorAlertUntilOK) {
    Rig rig;
    const auto desk = presetNamed("Desk", {{Rig::right, "Right"}});
    // Names each of the rig's three displays, so applying it would leave none connected.
    const auto all = presetNamed("All", {{Rig::left, "L"}, {Rig::middle, "M"}, {Rig::right, "R"}});
    auto& controller = rig.make({desk, all});
    SettingsViewModel model(controller);
    RedrawingWindow window(model);

    // Refused by the planner before anything changes: the alert is there at once.
    model.apply(all.id);
    ASSERT_TRUE(window.shown.errorAlert);
    EXPECT_EQ(window.shown.errorAlert->title, "Couldn’t complete that change");
    EXPECT_EQ(window.shown.errorAlert->message,
              "This preset would disconnect every attached display. Keep at least one display "
              "connected.");
    model.dismissError();
    EXPECT_EQ(window.shown.errorAlert, std::nullopt);

    // A display that never reports: the alert comes when the change gives up, 5 s later.
    rig.server.switchNever(Rig::rightID);
    model.apply(desk.id);
    // Just short of the 5 s limit. There is no alert yet and progress is still shown, so the
    // failure checked next comes from the limit and not from something earlier.
    rig.clock.advance(4900ms);
    EXPECT_EQ(window.shown.errorAlert, std::nullopt);
    EXPECT_TRUE(window.shown.progress);
    rig.clock.runUntil([&] { return !controller.isBusy(); });
    ASSERT_TRUE(window.shown.errorAlert);
    EXPECT_EQ(window.shown.errorAlert->message, neverReported);
    EXPECT_FALSE(window.shown.rows[0].active);

    // OK clears it, and later changes of the controller do not bring it back.
    model.dismissError();
    controller.refreshDisplays();
    controller.setMessage("Hello.");
    // Works off what is still scheduled, so that a late callback of the failed change would be
    // caught by the checks below.
    rig.clock.runAll();
    EXPECT_EQ(window.shown.errorAlert, std::nullopt);
    EXPECT_EQ(window.shown, model.content());
}

TEST(SettingsViewModel, AnApplyOutlivesTheModelThatStartedIt) {
    Rig rig;
    const auto desk = presetNamed("Desk", {{Rig::right, "Right"}});
    auto& controller = rig.make({desk});
    rig.server.switchNever(Rig::rightID); // it ends in a failure nobody is left to show
    auto model = std::make_unique<SettingsViewModel>(controller);
    model->apply(desk.id);
    // Destroys the model while the change is still running. Its completion must therefore not
    // reach back into the model; a callback holding a plain pointer to it would use freed memory
    // once the clock runs.
    model.reset();
    rig.clock.runUntil([&] { return !controller.isBusy(); });
    EXPECT_EQ(controller.activePreset(), std::nullopt);
    EXPECT_TRUE(rig.server.lit(Rig::rightID)); // rolled back
}

TEST(SettingsViewModel, DeleteConfirmationOutcomes) {
    struct Case {
        std::string name;
        // Takes the controller as well, because one case has to make it busy between the question
        // and the answer.
        std::function<void(SettingsViewModel&, PresetController&)> answer;
        std::vector<std::string> rows;
        std::size_t freeSlots;
        std::optional<std::string> error;
    };
    const Case cases[] = {
        {"delete",
         [](SettingsViewModel& m, PresetController&) { m.confirmDelete(); },
         {"Sofa"},
         2,
         std::nullopt},
        {"cancel",
         [](SettingsViewModel& m, PresetController&) { m.cancelDelete(); },
         {"Desk", "Sofa"},
         1,
         std::nullopt},
        {"refused while busy",
         [](SettingsViewModel& m, PresetController& c) {
             // Busy only around the answer: the question was opened while idle, and the refusal
             // has to stay on show after the controller is idle again.
             c.setBusy(true);
             m.confirmDelete();
             c.setBusy(false);
         },
         {"Desk", "Sofa"},
         1,
         "Wait for the display change to finish."},
        {"refused by the file",
         [](SettingsViewModel& m, PresetController&) {
             // A directory in place of the file makes saving fail. The rows expected below are
             // still Desk and Sofa, so a failed save must leave the list as it was.
             std::filesystem::remove(Rig::presetsFile());
             std::filesystem::create_directory(Rig::presetsFile()); // cannot be replaced
             m.confirmDelete();
         },
         {"Desk", "Sofa"},
         1,
         "(the file's failure)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        const auto desk = presetNamed("Desk");
        auto& controller = rig.make({desk, presetNamed("Sofa")});
        // Built without a way to ask about Do Not Disturb, so the question uses the cautious
        // sentence.
        SettingsViewModel model(controller);
        RedrawingWindow window(model);
        model.askToDelete(desk.id);
        ASSERT_TRUE(window.shown.deleteConfirmation);
        EXPECT_EQ(window.shown.deleteConfirmation->message,
                  "This removes Desk. If Do Not Disturb uses it, it will need another preset.");

        c.answer(model, controller);
        // Each answer closes the question, refused ones included; a refusal is then told by the
        // error alert.
        EXPECT_EQ(window.shown.deleteConfirmation, std::nullopt);
        EXPECT_EQ(rowNames(window.shown), c.rows);
        EXPECT_EQ(window.shown.freeSlots.size(), c.freeSlots);
        // This text is a marker and not an expected message. For that case it is enough that the
        // alert contains the path of the presets file.
        if (c.error == "(the file's failure)") {
            ASSERT_TRUE(window.shown.errorAlert);
            EXPECT_THAT(window.shown.errorAlert->message,
                        ::testing::HasSubstr(Rig::presetsFile().string()));
        } else {
            // Turns the optional alert into an optional message, so that having no alert compares
            // equal to a case without an error.
            EXPECT_EQ(window.shown.errorAlert ? std::optional(window.shown.errorAlert->message)
                                              : std::nullopt,
                      c.error);
        }
        EXPECT_EQ(window.shown, model.content());
    }
}

TEST(SettingsViewModel, TheDeleteQuestionSaysWhenDoNotDisturbUsesThePreset) {
    Rig rig;
    const auto desk = presetNamed("Desk");
    const auto sofa = presetNamed("Sofa");
    auto& controller = rig.make({desk, sofa});
    int asked = 0;
    // The second argument tells the model which preset Do Not Disturb uses. It names Sofa each
    // time, so the question about Desk shows that another preset's id leaves the cautious sentence
    // in place.
    SettingsViewModel model(controller, [&] {
        ++asked;
        return std::optional(sofa.id);
    });
    RedrawingWindow window(model);
    // The window has already taken its first copy of the content, so zero also means that drawing
    // without an open question does not ask.
    EXPECT_EQ(asked, 0) << "asked without a question open";
    model.askToDelete(desk.id);
    EXPECT_EQ(window.shown.deleteConfirmation->message,
              "This removes Desk. If Do Not Disturb uses it, it will need another preset.");
    model.cancelDelete();
    model.askToDelete(sofa.id);
    EXPECT_EQ(window.shown.deleteConfirmation->message,
              "This removes Sofa. Do Not Disturb uses it and will change no displays until you "
              "choose another preset in Do Not Disturb Settings.");
    EXPECT_GT(asked, 0);
}

TEST(SettingsViewModel, FreeSlotsOpenTheEditorWithAFreshEmptyPresetAndEditWithACopy) {
    Rig rig;
    const auto desk = presetNamed("Desk", {{Rig::right, "Right"}});
    auto& controller = rig.make({desk});
    SettingsViewModel model(controller);
    RedrawingWindow window(model);

    // Starts with the saved preset's id, so a new preset must differ from that one as well as from
    // the earlier new ones.
    std::set<Uuid> ids{desk.id};
    for (int i = 0; i < 3; ++i) {
        model.create();
        ASSERT_TRUE(model.fields().editing);
        EXPECT_TRUE(window.shown.editorShown);
        EXPECT_EQ(model.fields().editing->name, "");
        EXPECT_THAT(model.fields().editing->disconnectedDisplays, ::testing::IsEmpty());
        EXPECT_TRUE(ids.insert(model.fields().editing->id).second) << "a repeated id";
        model.editorClosed();
        EXPECT_FALSE(window.shown.editorShown);
    }

    model.edit(desk.id);
    EXPECT_EQ(model.fields().editing, desk);
    // An id that is no longer in the list opens nothing.
    model.editorClosed();
    model.edit(Uuid::random());
    model.askToDelete(Uuid::random());
    // Equal to default fields means no editor, no question and no error: an unknown id is ignored
    // without an alert.
    EXPECT_EQ(model.fields(), SettingsViewFields{});
}

TEST(SettingsViewModel, TheEditorsCancelChangesNothingAndItsSaveShowsTheNewRowAndMessage) {
    Rig rig;
    auto& controller = rig.make();
    SettingsViewModel model(controller);
    RedrawingWindow window(model);
    const auto before = model.content();

    // Cancelled after edits: the window is as it was.
    model.create();
    // Makes an editor for the preset in the editing field, so create or edit has to come first.
    // With that field empty the result is empty, as the last check of this test shows.
    auto editor = model.makeEditor();
    ASSERT_TRUE(editor);
    editor->setName("Dropped");
    editor->setTicked(Rig::left, true);
    editor->cancel();
    // The test does not call editorClosed itself, so cancel has to clear the editing field and
    // notify the window on its own.
    EXPECT_EQ(window.shown, before);
    EXPECT_EQ(model.fields(), SettingsViewFields{});

    model.create();
    editor = model.makeEditor();
    ASSERT_TRUE(editor);
    editor->setName("Café ☕");
    editor->setTicked(Rig::middle, true);
    editor->save();

    EXPECT_EQ(model.fields().editing, std::nullopt);
    EXPECT_EQ(rowNames(window.shown), (std::vector<std::string>{"Café ☕"}));
    EXPECT_EQ(window.shown.rows[0].summary, "Disconnect Middle");
    EXPECT_EQ(window.shown.countLabel, "1 of 3");
    EXPECT_EQ(window.shown.freeSlots.size(), 2u);
    EXPECT_EQ(window.shown.statusLine, "Saved Café ☕.");
    // The save has reached the disk as well as the controller's memory, and the two agree.
    EXPECT_EQ(Rig::presetsOnDisk(), controller.collection());
    EXPECT_FALSE(model.makeEditor()); // closed
}

TEST(SettingsViewModel, ShowingReadsTheDisplaysAgainAndTheStatusLineFollowsTheMessage) {
    Rig rig;
    auto& controller = rig.make();
    SettingsViewModel model(controller);
    RedrawingWindow window(model);
    // Added after the controller was made, so the controller learns of it when willShow reads the
    // displays: three from the rig and this one make four.
    rig.server.add({.id = 14, .uuid = "DDDDDDDD-0000-4000-8000-000000000014", .screenName = "TV"});
    model.willShow();
    EXPECT_EQ(controller.displays().size(), 4u);

    // From here on reading the displays fails. The failure appears in the status line, with its
    // code, and not as an alert.
    rig.server.failAlways(FakeCall::displays, 1001);
    model.willShow();
    ASSERT_TRUE(window.shown.statusLine);
    EXPECT_THAT(*window.shown.statusLine, ::testing::HasSubstr("(1001)"));
    EXPECT_EQ(controller.displays().size(), 4u); // the last known list stays
    // The status line keeps no text of its own, so clearing the controller's message empties it.
    controller.setMessage(std::nullopt);
    EXPECT_EQ(window.shown.statusLine, std::nullopt);
}

} // namespace
} // namespace orvane::test
