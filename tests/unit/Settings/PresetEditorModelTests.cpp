/*
 * Exercises the model behind the preset editor, from the list of screens to saving and closing.
 * The editor works on its own copy of a preset and hands it to the controller on save, so the
 * tests compare that copy, the controller's collection and the file on disk. A refused save must
 * leave the editor open with its edits and a reason, and an accepted one calls the dismissal
 * callback. The rig supplies a fake display server and a virtual clock, which let displays come
 * and go or a change stay in progress.
 */
#include "Orvane/Settings/PresetEditorModel.hpp"

#include "support/ControllerRig.hpp"
#include "support/RecordingShortcutRegistry.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace orvane {

// Lives in the namespace of the type because GoogleTest finds it by argument-dependent lookup. It
// makes a failed comparison of screen lists readable.
void PrintTo(const PresetEditorScreen& screen, std::ostream* out) {
    *out << screen.name << " (" << screen.id << (screen.attached ? ")" : ", not attached)");
}

namespace test {
namespace {

using namespace std::chrono_literals;
using Rig = ControllerRig;
using Screens = std::vector<PresetEditorScreen>;

// Leaves the fields not set here at their defaults, since the cases below vary only UUIDs and
// names.
Display display(std::string uuid, std::string name) {
    Display d;
    d.uuid = std::move(uuid);
    d.name = std::move(name);
    d.active = true;
    return d;
}

TEST(PresetEditorScreens, ListAttachedScreensUnderTheirCurrentNamesAndMissingOnesAsRemembered) {
    struct Case {
        std::string name;
        std::map<std::string, std::string> remembered;
        std::vector<Display> displays;
        Screens screens;
    };
    // The list merges the attached displays with the remembered ones by UUID, then sorts by name.
    // Sorting is by bytes: "B" (0x42) precedes "b" (0x62), and "écran" comes last because its
    // first UTF-8 byte is 0xC3.
    const Case cases[] = {
        {"nothing known", {}, {}, {}},
        {"two attached, none remembered",
         {},
         {display("2", "Right"), display("1", "Left")},
         {{"1", "Left", true}, {"2", "Right", true}}},
        {"a remembered screen that is missing",
         {{"9", "Projector"}},
         {display("1", "Left")},
         {{"1", "Left", true}, {"9", "Projector", false}}},
        {"attached under an older name, listed once under the current one",
         {{"1", "Old name"}},
         {display("1", "Left")},
         {{"1", "Left", true}}},
        {"missing and attached mixed by name",
         {{"9", "Middle"}, {"8", "Zed"}},
         {display("1", "Left"), display("2", "Right")},
         {{"1", "Left", true}, {"9", "Middle", false}, {"2", "Right", true}, {"8", "Zed", false}}},
        {"two screens with the same name",
         {},
         {display("1", "Dell U2720Q"), display("2", "Dell U2720Q")},
         {{"1", "Dell U2720Q", true}, {"2", "Dell U2720Q", true}}},
        {"character-code order",
         {{"7", "écran"}},
         {display("1", "b"), display("2", "B")},
         {{"2", "B", true}, {"1", "b", true}, {"7", "écran", false}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DisplayPreset preset;
        preset.disconnectedDisplays = c.remembered;
        EXPECT_EQ(presetEditorScreens(preset, c.displays), c.screens);
    }
}

// Holds one editor over one rig and counts how often the editor asks to be closed.
class PresetEditorModelTest : public ::testing::Test {
protected:
    // The editor for `preset` over a controller holding `stored`.
    PresetEditorModel& open(DisplayPreset preset, const std::vector<DisplayPreset>& stored = {}) {
        // A test that has already made the controller keeps it, and `stored` is then ignored. This
        // lets a test prepare a running change or special displays before opening the editor.
        if (!rig.controller) {
            rig.make(stored);
        }
        editor = std::make_unique<PresetEditorModel>(*rig.controller, std::move(preset),
                                                     [this] { ++dismissals; });
        return *editor;
    }
    // Returns names in the order of the screen list, so expectations are written in sorted order
    // and not in the order of ticking.
    std::vector<std::string> ticked() const {
        std::vector<std::string> names;
        for (const auto& screen : editor->screens()) {
            if (editor->isTicked(screen.id)) {
                names.push_back(screen.name);
            }
        }
        return names;
    }

    // Declared before the editor so that it is destroyed after it, because the editor is built on
    // the rig's controller.
    Rig rig;
    std::unique_ptr<PresetEditorModel> editor;
    int dismissals = 0;
};

TEST_F(PresetEditorModelTest, CheckboxesEditOnlyTheWorkingCopy) {
    const std::string projector = "EEEEEEEE-0000-4000-8000-000000000015";
    // The remembered name "Old right" differs from the display's current name "Right", which makes
    // it visible when a stored name is renewed.
    const auto stored = presetNamed("Desk", {{Rig::right, "Old right"}, {projector, "Projector"}});
    auto& e = open(stored, {stored});
    // The list shows the current name "Right" although the preset still holds "Old right"; opening
    // the editor does not rewrite the preset.
    EXPECT_EQ(e.screens(), (Screens{{Rig::left, "Left", true},
                                    {Rig::middle, "Middle", true},
                                    {projector, "Projector", false},
                                    {Rig::right, "Right", true}}));
    EXPECT_EQ(ticked(), (std::vector<std::string>{"Projector", "Right"}));

    // Ticking a present screen stores its current name.
    e.setTicked(Rig::left, true);
    EXPECT_EQ(e.preset().disconnectedDisplays.at(Rig::left), "Left");
    // Ticking what is ticked keeps the remembered name; unticking and ticking renews it.
    e.setTicked(Rig::right, true);
    EXPECT_EQ(e.preset().disconnectedDisplays.at(Rig::right), "Old right");
    e.setTicked(Rig::right, false);
    EXPECT_FALSE(e.preset().disconnectedDisplays.contains(Rig::right));
    e.setTicked(Rig::right, true);
    EXPECT_EQ(e.preset().disconnectedDisplays.at(Rig::right), "Right");
    // Unticking a missing screen forgets it; it cannot come back while missing.
    e.setTicked(projector, false);
    // The projector was listed only because the preset remembered it. Once forgotten it is neither
    // attached nor remembered, so this tick has no effect and three screens remain.
    e.setTicked(projector, true);
    EXPECT_EQ(e.screens().size(), 3u);
    EXPECT_EQ(ticked(), (std::vector<std::string>{"Left", "Right"}));

    // Checked before and after cancelling, so neither the edits nor the closing may reach the
    // controller or the file.
    EXPECT_EQ(rig.controller->collection().presets, std::vector<DisplayPreset>{stored});
    e.cancel();
    EXPECT_EQ(dismissals, 1);
    EXPECT_EQ(rig.controller->collection().presets, std::vector<DisplayPreset>{stored});
    EXPECT_EQ(Rig::presetsOnDisk().presets, std::vector<DisplayPreset>{stored});
}

// Follows the set of screens that triggers the preset, which is separate from the set it
// disconnects.
TEST_F(PresetEditorModelTest, TheAutomaticOptionStartsOffAndTicksTheScreensAttachedNow) {
    auto& e = open(presetNamed("Dock", {{Rig::right, "Right"}}));
    EXPECT_FALSE(e.appliesAutomatically());
    e.setAttachTicked(Rig::left, true);
    EXPECT_EQ(e.preset().applyWhenAttached, std::nullopt) << "no screens while it is off";
    // Switching the option on fills the set with all three attached screens. The earlier tick of
    // the left one was ignored and did not narrow it.
    e.setAppliesAutomatically(true);
    EXPECT_EQ(e.preset().applyWhenAttached,
              (std::set<std::string>{Rig::left, Rig::middle, Rig::right}));
    e.setAttachTicked(Rig::middle, false);
    // A screen of the set that goes stays in the list, to be unticked.
    rig.server.display(Rig::leftID).attached = false;
    // The fake server has changed, but the list follows what the controller last read, so the
    // controller reads again first.
    rig.controller->refreshDisplays();
    const auto screens = e.screens();
    EXPECT_NE(
        std::find(screens.begin(), screens.end(), PresetEditorScreen{Rig::left, "Left", false}),
        screens.end());
    EXPECT_TRUE(e.isAttachTicked(Rig::left));
    e.save();
    // Left is saved although it is no longer attached, and middle is gone because it was unticked:
    // three screens minus one gives two.
    EXPECT_EQ(Rig::presetsOnDisk().presets.at(0).applyWhenAttached,
              (std::set<std::string>{Rig::left, Rig::right}));
}

// Each row sets up the displays, edits a new preset and saves it next to the stored "Desk". The
// outcome is either a closed editor and a second preset, or an error with nothing changed.
TEST_F(PresetEditorModelTest, SaveOutcomes) {
    const auto stored = presetNamed("Desk", {{Rig::right, "Right"}});
    struct Case {
        std::string name;
        std::function<void(Rig&)> before; // before the controller is made
        std::function<void(PresetEditorModel&, Rig&)> edit;
        std::string error; // "" when saved
    };
    const std::string mirroring = "Turn off display mirroring before applying a preset.";
    const std::string lastScreen = "This preset would disconnect every attached display. Keep at "
                                   "least one display connected.";
    // The inner lambda copies the name, because the parameter is gone by the time the loop runs
    // the edit.
    const auto named = [](std::string name) {
        return [name](PresetEditorModel& e, Rig&) { e.setName(name); };
    };
    const auto noDisplays = [](Rig& rig) {
        for (const auto id : {Rig::leftID, Rig::middleID, Rig::rightID}) {
            rig.server.remove(id);
        }
    };
    // The name "desk" collides with the stored "Desk", so names are compared without regard to
    // case. In the two rows without known displays the save succeeds, as there is nothing to check
    // the preset against.
    const Case cases[] = {
        {"new, no name", [](Rig&) {}, named(""),
         "Give your preset a name between 1 and 40 characters."},
        {"a name taken", [](Rig&) {}, named("desk"),
         "A preset already has that name. Choose another name."},
        {"mirrored", [](Rig& rig) { rig.server.display(Rig::leftID).mirrored = true; },
         named("Sofa"), mirroring},
        {"every screen", [](Rig&) {},
         [](PresetEditorModel& e, Rig&) {
             e.setName("Dark");
             e.setTicked(Rig::left, true);
             e.setTicked(Rig::middle, true);
             e.setTicked(Rig::right, true);
         },
         lastScreen},
        {"no displays known: the planner is not asked", noDisplays, named("Sofa"), ""},
        {"displays unreadable: the planner is not asked",
         [](Rig& rig) { rig.server.failAlways(FakeCall::displays, 1001); }, named("Sofa"), ""},
        {"the file cannot be written", [](Rig&) {},
         [](PresetEditorModel& e, Rig&) {
             e.setName("Sofa");
             std::filesystem::remove(Rig::presetsFile());
             // A directory now stands where the file should be, so writing fails. The file has to
             // be removed first, or the directory could not be created under that name.
             std::filesystem::create_directory(Rig::presetsFile());
         },
         "(the file's failure)"},
        {"saved", [](Rig&) {}, named("Sofa"), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row gets its own rig, so removed displays or a blocked file do not carry over to
        // the next one.
        Rig caseRig;
        // Runs before the controller exists, so the controller meets the altered displays from its
        // first read.
        c.before(caseRig);
        auto& controller = caseRig.make({stored});
        int closed = 0;
        // Middle starts out ticked. Renaming alone would therefore leave left and right connected,
        // and only the row that ticks all three is refused for disconnecting everything.
        PresetEditorModel e(controller, presetNamed("", {{Rig::middle, "Middle"}}),
                            [&] { ++closed; });
        int redraws = 0;
        const auto subscription = e.observe([&] { ++redraws; });
        c.edit(e, caseRig);
        // Taken after the edit and before the save, as the reference for both outcomes: what must
        // have been stored, or what must still be in the editor.
        const auto edited = e.preset();
        e.save();

        if (c.error.empty()) {
            EXPECT_EQ(e.error(), std::nullopt);
            EXPECT_EQ(closed, 1);
            // The stored preset stays at index 0 and the new one is appended at index 1. The check
            // is fatal because the next line reads that index.
            ASSERT_EQ(controller.collection().presets.size(), 2u);
            EXPECT_EQ(controller.collection().presets[1], edited);
            EXPECT_EQ(ControllerRig::presetsOnDisk(), controller.collection());
            continue;
        }
        ASSERT_TRUE(e.error());
        if (c.error == "(the file's failure)") {
            // The rest of the message may depend on the system, so only the path of the file is
            // required to appear in it.
            EXPECT_THAT(*e.error(), ::testing::HasSubstr(Rig::presetsFile().string()));
        } else {
            EXPECT_EQ(*e.error(), c.error);
        }
        EXPECT_GT(redraws, 0);
        EXPECT_EQ(closed, 0);
        EXPECT_EQ(e.preset(), edited); // every edit kept
        // A refused save must not leave the new preset in memory either, including when only the
        // writing failed.
        EXPECT_EQ(controller.collection().presets, std::vector<DisplayPreset>{stored});
    }
}

TEST_F(PresetEditorModelTest, SavingWhileADisplayChangeRunsIsRefusedUntilItEnds) {
    const auto desk = presetNamed("Desk", {{Rig::right, "Right"}});
    rig.make({desk});
    // The switch takes two virtual seconds and the clock advances by one, so the save below falls
    // in the middle of the change.
    rig.server.switchAfter(Rig::rightID, 2s);
    const TaskHandle applying = start(rig.controller->apply(desk.id, false));
    rig.clock.advance(1s);
    ASSERT_TRUE(rig.controller->isBusy());

    // The controller already exists, so "Desk" stays stored and the editor merely opens on a
    // second preset.
    auto& e = open(presetNamed("Sofa", {{Rig::left, "Left"}}));
    e.save();
    EXPECT_EQ(e.error(), "Wait for the display change to finish.");
    EXPECT_EQ(dismissals, 0);

    rig.clock.runUntil([&] { return applying.isDone(); });
    // Still shown after the change ended, until the next save.
    EXPECT_EQ(e.error(), "Wait for the display change to finish.");
    // The same edits now go through without being entered again, which gives two presets in the
    // collection.
    e.save();
    EXPECT_EQ(dismissals, 1);
    EXPECT_EQ(rig.controller->collection().presets.size(), 2u);
    EXPECT_EQ(rig.controller->message(), "Saved Sofa.");
}

// The error line belongs to the last save and goes away with the first real edit, whichever field
// that edit touches.
TEST_F(PresetEditorModelTest, AnEditAfterAFailedSaveClearsTheErrorLine) {
    auto& e = open(presetNamed("Sofa"));
    // Goes through the rig's static UUIDs by pointer, which avoids copying the strings into the
    // list.
    for (const auto* screen : {&Rig::left, &Rig::middle, &Rig::right}) {
        e.setTicked(*screen, true);
    }
    e.save();
    ASSERT_TRUE(e.error()) << "switching off every screen was not refused";
    // Ticking what is ticked is no edit.
    e.setTicked(Rig::right, true);
    // The screen was already ticked, so the working copy did not change and the error has to stay.
    EXPECT_TRUE(e.error());
    e.setTicked(Rig::right, false);
    EXPECT_EQ(e.error(), std::nullopt);

    e.setName("");
    e.save();
    ASSERT_TRUE(e.error());
    e.setName("Sofa");
    EXPECT_EQ(e.error(), std::nullopt);
}

// A refresh is not an edit: it may change the list of screens but not the name, the ticks or the
// error.
TEST_F(PresetEditorModelTest, RefreshAddsAPluggedInScreenAndKeepsEditsAndTheError) {
    auto& e = open(presetNamed(""));
    e.setName("Sofa");
    e.setTicked(Rig::right, true);
    e.setTicked(Rig::middle, true);
    e.setTicked(Rig::left, true);
    e.save();
    ASSERT_TRUE(e.error());
    // Copied before the refresh, so the later comparison does not depend on the model's own
    // storage.
    const auto error = *e.error();

    int redraws = 0;
    const auto subscription = e.observe([&] { ++redraws; });
    // The fourth display is not part of the preset, so it would stay lit while the other three go
    // dark. That is what allows the second save.
    rig.server.add({.id = 14, .uuid = "DDDDDDDD-0000-4000-8000-000000000014", .screenName = "Lab"});
    e.refreshScreens();
    EXPECT_GT(redraws, 0);
    EXPECT_EQ(e.screens(), (Screens{{"DDDDDDDD-0000-4000-8000-000000000014", "Lab", true},
                                    {Rig::left, "Left", true},
                                    {Rig::middle, "Middle", true},
                                    {Rig::right, "Right", true}}));
    EXPECT_EQ(ticked(), (std::vector<std::string>{"Left", "Middle", "Right"}));
    EXPECT_EQ(e.preset().name, "Sofa");
    // The error remains even though the preset has become acceptable, because only an edit or
    // another save settles it.
    EXPECT_EQ(e.error(), error);

    // With a screen left connected the same preset saves.
    e.save();
    EXPECT_EQ(dismissals, 1);
}

TEST_F(PresetEditorModelTest, OpeningReadsTheDisplaysAndTheModelMayBeDestroyedWhenItCloses) {
    rig.make();
    // Added after the controller was made, so a fourth screen in the list shows that opening the
    // editor reads the displays again.
    rig.server.add({.id = 14, .uuid = "DDDDDDDD-0000-4000-8000-000000000014", .screenName = "Lab"});
    std::unique_ptr<PresetEditorModel> owned;
    // The callback destroys the model from inside its own save call. Saving must therefore not
    // touch the model after calling back, and the pointer is declared beforehand so that the
    // lambda can capture it.
    owned = std::make_unique<PresetEditorModel>(*rig.controller, presetNamed("Lab off"),
                                                [&] { owned.reset(); });
    EXPECT_EQ(owned->screens().size(), 4u);
    owned->setTicked("DDDDDDDD-0000-4000-8000-000000000014", true);
    owned->save();
    EXPECT_FALSE(owned);
    EXPECT_EQ(
        rig.controller->collection().presets.at(0).disconnectedDisplays,
        (std::map<std::string, std::string>{{"DDDDDDDD-0000-4000-8000-000000000014", "Lab"}}));
}

// A shortcut conflict is found before anything is stored, so the preset and its keys are saved
// together or not at all.
TEST_F(PresetEditorModelTest, SavesItsShortcutWithThePresetAndRefusesKeysTakenElsewhere) {
    const auto desk = presetNamed("Desk");
    const auto sofa = presetNamed("Sofa");
    auto& e = open(sofa, {desk, sofa});
    RecordingShortcutRegistry registry;
    PresetShortcuts shortcuts(rig.defaults, ShortcutDesktop::x11, &registry, "Orvane", {});
    // Gives Desk the keys first, so that the editor for Sofa has something to collide with.
    shortcuts.setPresetShortcut(desk.id, "Ctrl+Alt+1", rig.controller->collection());
    e.attachShortcuts(shortcuts);
    EXPECT_EQ(e.shortcut(), "");

    // Desk's keys: refused like any rule, nothing stored, the rename not saved either.
    e.setName("Couch");
    e.setShortcut("Ctrl+Alt+1");
    e.save();
    EXPECT_EQ(e.error(), "Ctrl+Alt+1 is already the shortcut of the preset “Desk”.");
    EXPECT_EQ(dismissals, 0);
    // Index 1 is Sofa, stored after Desk. The new name was valid by itself, so it was held back
    // only because of the keys.
    EXPECT_EQ(rig.controller->collection().presets[1].name, "Sofa");
    EXPECT_EQ(shortcuts.presetShortcut(sofa.id), "");

    // Other keys: stored with the preset, and the editor closes.
    e.setShortcut("Ctrl+Alt+2");
    e.save();
    EXPECT_EQ(dismissals, 1);
    EXPECT_EQ(rig.controller->collection().presets[1].name, "Couch");
    EXPECT_EQ(shortcuts.presetShortcut(sofa.id), "Ctrl+Alt+2");
}

// Differs from a conflict between presets: here the preset and its keys are stored, and only the
// desktop's registration fails.
TEST_F(PresetEditorModelTest, KeysTheDesktopRefusesKeepTheEditorOpenWithTheReason) {
    const auto desk = presetNamed("Desk");
    auto& e = open(desk, {desk});
    RecordingShortcutRegistry registry;
    // Refusals are keyed by the preset's id, not by the keys, so this one applies to whatever Desk
    // asks for.
    registry.refuse[desk.id.string()] = "Another program already uses Ctrl+Alt+1.";
    PresetShortcuts shortcuts(rig.defaults, ShortcutDesktop::x11, &registry, "Orvane", {});
    e.attachShortcuts(shortcuts);

    e.setShortcut("Ctrl+Alt+1");
    e.save();
    EXPECT_EQ(dismissals, 0);
    // The reason goes to the shortcut note and not to the error line, as the save itself went
    // through.
    EXPECT_FALSE(e.error());
    EXPECT_EQ(e.shortcutNote(), "Another program already uses Ctrl+Alt+1.");
    EXPECT_EQ(shortcuts.presetShortcut(desk.id), "Ctrl+Alt+1"); // kept: the key may come free

    // Saving again without new keys closes as usual.
    e.save();
    // The count goes from 0 to 1, so the earlier refusal does not keep the editor open for good.
    EXPECT_EQ(dismissals, 1);
}

} // namespace
} // namespace test
} // namespace orvane
