/*
 * Checks how a shortcut's words become one preset or one display, and who then makes the change.
 * The lookup tests feed tables of words to presetCalled and displayCalled; the fixture tests send
 * whole argument lists through runCommandLine with a context built from fakes. A flag on the fake
 * application decides the path: while it says it runs, the change is handed to it, otherwise the
 * run builds its own manager or controller on the rig's server. Lit displays and the stored record
 * live in the rig and carry over between the runs of a test, so their order matters.
 */
#include "Orvane/CommandLine/CommandLine.hpp"
#include "Orvane/CommandLine/RunningApplication.hpp"
#include "Orvane/CommandLine/ShortcutTargets.hpp"
#include "OrvaneCore/Errors.hpp"
#include "support/ControllerRig.hpp"
#include "support/FakeProcessList.hpp"

#include <gtest/gtest.h>

#include <sstream>

namespace orvane::test {
namespace {

using namespace std::chrono_literals;

// --- Telling what was meant -----------------------------------------------------------------

DisplayPreset preset(std::string name, std::string id) {
    DisplayPreset result;
    result.name = std::move(name);
    // The parse result is dereferenced unchecked, so `id` must be a well-formed UUID.
    result.id = *Uuid::parse(id);
    return result;
}

// An exact name ends the search, so "Work" is not ambiguous although "WORK" folds to the same
// text. Folding is tried only when no name matches exactly, and the UUID after that.
TEST(ShortcutTargets, PresetsByExactNameThenFoldedNameThenUuid) {
    // Written by hand: "Work" and "WORK" differ only in case, which the editor never allows.
    PresetCollection collection;
    collection.presets = {
        preset("Work", "11111111-0000-4000-8000-000000000001"),
        preset("WORK", "22222222-0000-4000-8000-000000000002"),
        preset("Straße", "AAAAAAAA-0000-4000-8000-000000000003"),
        preset("44444444-0000-4000-8000-000000000001", "44444444-0000-4000-8000-000000000004")};
    struct Case {
        std::string text;
        std::string found; // the id found, or the sentence refused with
    };
    // "STRASSE" reaches the third preset because full folding turns ß into ss. "Wor" is refused,
    // so the start of a name is not enough, and an unknown but well-formed UUID is refused with
    // the same sentence as an unknown name.
    const std::vector<Case> cases = {
        {"Work", "11111111-0000-4000-8000-000000000001"},
        {"WORK", "22222222-0000-4000-8000-000000000002"},
        // Full case folding, not byte-wise lower case.
        {"STRASSE", "AAAAAAAA-0000-4000-8000-000000000003"},
        {"aaaaaaaa-0000-4000-8000-000000000003", "AAAAAAAA-0000-4000-8000-000000000003"},
        // A name that spells another preset's UUID is that name.
        {"44444444-0000-4000-8000-000000000001", "44444444-0000-4000-8000-000000000004"},
        {"work", "More than one preset is named \u201Cwork\u201D: \u201CWork\u201D "
                 "(11111111-0000-4000-8000-000000000001) and \u201CWORK\u201D "
                 "(22222222-0000-4000-8000-000000000002); give the exact name or the UUID."},
        {"Wor", "Orvane has no preset named \u201CWor\u201D."},
        {"55555555-0000-4000-8000-000000000005",
         "Orvane has no preset named \u201C55555555-0000-4000-8000-000000000005\u201D."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            EXPECT_EQ(presetCalled(collection, c.text).id.string(), c.found);
        } catch (const PresetError& error) {
            EXPECT_EQ(error.message(), c.found);
        }
    }
}

// A word that reads as a number is first taken as a display's number: "7" gives the display with
// id 7, not the one named "7", and "+8" is read as 8. "11" fits no id and no name, and is refused
// as a name.
TEST(ShortcutTargets, DisplaysByUuidNumberOrListedName) {
    const std::vector<Display> listed = {
        // Two of one model, told apart as the list shows them.
        {.id = 7,
         .uuid = "AAAAAAAA-0000-4000-8000-000000000001",
         .name = "Acme View 24 (DP-1)",
         .connector = "DP-1",
         .sharedName = "Acme View 24"},
        {.id = 8,
         .uuid = "BBBBBBBB-0000-4000-8000-000000000002",
         .name = "Acme View 24 (DP-2)",
         .connector = "DP-2",
         .sharedName = "Acme View 24"},
        {.id = 9,
         .uuid = "CCCCCCCC-0000-4000-8000-000000000003",
         .name = "HDMI-1",
         .connector = "HDMI-1"},
        // A monitor whose name is a number: the number of another display wins.
        {.id = 10, .uuid = "DDDDDDDD-0000-4000-8000-000000000004", .name = "7"},
    };
    struct Case {
        std::string text;
        std::string found; // the UUID found, or the sentence refused with
    };
    // In the form with a number and a connector in brackets, name and connector must fit the same
    // display. "Acme View 24 (3, DP-2)" gives display 8 whatever the number, while "Acme View 24
    // (1, HDMI-1)" is refused, since the display on HDMI-1 has another name.
    const std::vector<Case> cases = {
        {"HDMI-1", "CCCCCCCC-0000-4000-8000-000000000003"},
        {"8", "BBBBBBBB-0000-4000-8000-000000000002"},
        {"+8", "BBBBBBBB-0000-4000-8000-000000000002"},
        {"7", "AAAAAAAA-0000-4000-8000-000000000001"},
        {"bbbbbbbb-0000-4000-8000-000000000002", "BBBBBBBB-0000-4000-8000-000000000002"},
        {"Acme View 24",
         "More than one display is named \u201CAcme View 24\u201D: 7 "
         "(AAAAAAAA-0000-4000-8000-000000000001) and 8 (BBBBBBBB-0000-4000-8000-000000000002); "
         "give its ID or UUID instead."},
        {"Acme View 24 (DP-2)", "BBBBBBBB-0000-4000-8000-000000000002"},
        // As earlier versions named twins: the number, a place that changed with switching, does
        // not count.
        {"Acme View 24 (2, DP-2)", "BBBBBBBB-0000-4000-8000-000000000002"},
        {"Acme View 24 (3, DP-2)", "BBBBBBBB-0000-4000-8000-000000000002"},
        {"Acme View 24 (1, DP-1)", "AAAAAAAA-0000-4000-8000-000000000001"},
        {"Acme View 24 (1, HDMI-1)",
         "Orvane has no display named \u201CAcme View 24 (1, HDMI-1)\u201D; Orvane --list --uuids "
         "shows the names, IDs and UUIDs it knows."},
        // A twin named so while its twin was there, asked for once the other is gone.
        {"HDMI-1 (4, HDMI-1)", "CCCCCCCC-0000-4000-8000-000000000003"},
        // Names are matched as listed, exactly.
        {"hdmi-1", "Orvane has no display named \u201Chdmi-1\u201D; Orvane --list --uuids shows "
                   "the names, IDs and UUIDs it knows."},
        {"11", "Orvane has no display named \u201C11\u201D; Orvane --list --uuids shows the "
               "names, IDs and UUIDs it knows."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            // A UUID and a refusal are compared with the same `found` text, so a refusal where a
            // UUID was expected fails on the mismatch, and the other way round.
            EXPECT_EQ(displayCalled(listed, c.text).uuid, c.found);
        } catch (const DisplayError& error) {
            EXPECT_EQ(error.message(), c.found);
        }
    }
}

// --- Who makes the change -------------------------------------------------------------------

class FakeApplication : public RunningApplication {
public:
    // It starts true, so a test of a run on its own must clear it first.
    bool runs = true;
    // When set, each change asked for throws an Error with this text; running() is not affected.
    std::optional<std::string> refusal;
    std::vector<std::string> calls;

    bool running() override { return runs; }
    void applyPreset(const std::string& id) override { answer("applyPreset(" + id + ")"); }
    void setDisplayEnabled(bool enabled, const std::string& uuid) override {
        answer(std::string(enabled ? "reconnect(" : "disconnect(") + uuid + ")");
    }
    void reconnectAll() override { answer("reconnectAll"); }

private:
    // Records the call before it may throw, so a refused request still shows in `calls`.
    void answer(std::string call) {
        calls.push_back(std::move(call));
        if (refusal) {
            throw Error(*refusal);
        }
    }
};

class ShortcutModes : public ::testing::Test {
protected:
    ShortcutModes() {
        // Left, Middle and Right, all lit.
        desk = disconnecting("Desk", {ControllerRig::left});
        PresetCollection collection;
        collection.save(desk);
        // Written to the standard repository because the factories in run() load from there, not
        // from this collection.
        PresetRepository::standard().write(collection);
        rig.server.clearLog();
    }

    // Returns the exit status of one run. The program name goes in front, as in argv, and both
    // streams are emptied, so `out` and `err` hold the text of the latest run only; `notices` is
    // kept.
    int run(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), "Orvane");
        out.str("");
        err.str("");
        // Members are given by position, so this order must match the declaration of
        // CommandLineContext.
        const CommandLineContext context{
            out,
            err,
            rig.clock,
            processes,
            [this] {
                // A new manager is built each time one is asked for, over the same server and
                // defaults, so a later run learns of an earlier switch from those and not from a
                // manager kept in memory.
                return std::make_unique<DisplayManager>(rig.server, rig.defaults, rig.errors);
            },
            {},
            &application,
            [] { return PresetRepository::standard().load(); },
            [this] {
                return std::make_unique<PresetController>(
                    std::make_unique<DisplayManager>(rig.server, rig.defaults, rig.errors),
                    rig.clock, PresetRepository::standard(), FocusBridge::standard(nullptr));
            },
            [this](const std::string& sentence) { notices.push_back(sentence); }};
        // The result is dereferenced unchecked, so pass only arguments for which runCommandLine
        // returns a status.
        return *runCommandLine(arguments, context);
    }

    // Picks the switch requests out of the server's log: ",o" occurs in both ",on" and ",off", and
    // the text before the bracket is cut, which leaves entries such as "(13,off)".
    std::vector<std::string> switches() {
        std::vector<std::string> result;
        for (const auto& entry : rig.server.log()) {
            if (entry.find(",o") != std::string::npos) {
                result.push_back(entry.substr(entry.find('(')));
            }
        }
        return result;
    }
    // The UUIDs stored under the manager's ownedKey. A missing value reads as an empty list, so
    // the tests do not tell "never written" from "emptied".
    std::vector<std::string> record() {
        const auto stored = rig.defaults.value(DisplayManager::ownedKey);
        return stored ? stored->get<std::vector<std::string>>() : std::vector<std::string>{};
    }

    ControllerRig rig;
    // Takes the rig's clock, so `rig` must stay declared above it: members are initialised in
    // order of declaration.
    FakeProcessList processes{rig.clock};
    FakeApplication application;
    DisplayPreset desk;
    std::ostringstream out;
    std::ostringstream err;
    // What the run posted as desktop notifications.
    std::vector<std::string> notices;
};

TEST_F(ShortcutModes, WhileTheApplicationRunsItIsAskedAndNothingIsSwitchedHere) {
    EXPECT_EQ(run({"--apply-preset", "desk"}), 0);
    EXPECT_EQ(run({"--toggle", "Left"}), 0);
    // The fake switches nothing, so this sentence rests on the call returning without a throw, not
    // on the server's state.
    EXPECT_EQ(out.str(), "\u201CLeft\u201D is disconnected.\n");
    EXPECT_EQ(run({"--reconnect", std::to_string(ControllerRig::rightID)}), 0);
    EXPECT_EQ(run({"--reconnect-all"}), 0);
    EXPECT_EQ(out.str(), "Every display is connected.\n");
    // Four runs leave three calls: Right is already lit, so --reconnect with its number asks for
    // nothing.
    EXPECT_EQ(application.calls, (std::vector<std::string>{
                                     "applyPreset(" + desk.id.string() + ")",
                                     "disconnect(" + ControllerRig::left + ")", "reconnectAll"}));
    EXPECT_EQ(switches(), std::vector<std::string>{});

    // The application's refusal is the run's sentence.
    application.refusal = "Another display change is in progress. Try again shortly.";
    EXPECT_EQ(run({"--disconnect", "Right"}), 1);
    EXPECT_EQ(err.str(), *application.refusal + "\n");
    EXPECT_EQ(out.str(), "");
}

TEST_F(ShortcutModes, AloneTheRunSwitchesVerifiesAndLeavesTheDisplayOffAndRecorded) {
    application.runs = false;
    // Evenly spaced, three checks within the 750 ms below fall at 250, 500 and 750 ms; with a
    // delay of 600 ms the first two still see the display lit.
    rig.server.switchAfter(ControllerRig::leftID, 600ms);
    EXPECT_EQ(run({"--disconnect", "Left"}), 0) << err.str();
    // Verified at the third check, not before.
    EXPECT_EQ(rig.clock.elapsed(), 750ms);
    EXPECT_FALSE(rig.server.display(ControllerRig::leftID).active);
    EXPECT_EQ(record(), std::vector<std::string>{ControllerRig::left});

    // Toggling it brings it back and out of the record.
    EXPECT_EQ(run({"--toggle", ControllerRig::left}), 0) << err.str();
    EXPECT_TRUE(rig.server.display(ControllerRig::leftID).active);
    EXPECT_EQ(record(), std::vector<std::string>{});

    EXPECT_EQ(run({"--apply-preset", "Desk"}), 0) << err.str();
    EXPECT_EQ(out.str(), "Applied the preset \u201CDesk\u201D.\n");
    EXPECT_FALSE(rig.server.display(ControllerRig::leftID).active);
    // A switch-off made by a preset enters the record like a single one, and --reconnect-all below
    // takes it out again.
    EXPECT_EQ(record(), std::vector<std::string>{ControllerRig::left});

    EXPECT_EQ(run({"--reconnect-all"}), 0) << err.str();
    EXPECT_EQ(out.str(), "Every display is connected.\n");
    EXPECT_TRUE(rig.server.display(ControllerRig::leftID).active);
    EXPECT_EQ(record(), std::vector<std::string>{});
    EXPECT_EQ(application.calls, std::vector<std::string>{});
}

// A display already as asked is left alone, and the run says so rather than report a switch,
// with or without a running application.
TEST_F(ShortcutModes, ADisplayAlreadyAsAskedIsLeftAloneAndSaidSo) {
    for (const bool runs : {true, false}) {
        SCOPED_TRACE(runs ? "the application runs" : "alone");
        application.runs = runs;
        application.calls.clear();
        EXPECT_EQ(run({"--reconnect", "Left"}), 0) << err.str();
        EXPECT_EQ(out.str(), "\u201CLeft\u201D is already switched on.\n");
        // Set on the server's state directly, so the display is dark without a switch in the log
        // that the last check would find.
        rig.server.display(ControllerRig::rightID).active = false;
        EXPECT_EQ(run({"--disconnect", "Right"}), 0) << err.str();
        EXPECT_EQ(out.str(), "\u201CRight\u201D is already switched off.\n");
        EXPECT_EQ(err.str(), "");
        rig.server.display(ControllerRig::rightID).active = true;
        EXPECT_EQ(application.calls, std::vector<std::string>{});
        EXPECT_EQ(switches(), std::vector<std::string>{});
    }
}

TEST_F(ShortcutModes, AloneReconnectAllNamesTheDisplaysStillDarkAndKeepsThemRecorded) {
    application.runs = false;
    // An ASSERT, because the rest needs Left to be dark and recorded. The disconnect has to come
    // before switchNever, which would keep it from taking effect.
    ASSERT_EQ(run({"--disconnect", "Left"}), 0) << err.str();
    rig.server.switchNever(ControllerRig::leftID);
    EXPECT_EQ(run({"--reconnect-all"}), 1);
    EXPECT_EQ(err.str(), "Some displays could not reconnect: Left\n");
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(record(), std::vector<std::string>{ControllerRig::left});
}

TEST_F(ShortcutModes, AloneASwitchOffThatNeverShowsIsPutBackAndSaid) {
    application.runs = false;
    rig.server.switchNever(ControllerRig::rightID);
    EXPECT_EQ(run({"--disconnect", "Right"}), 1);
    // The server never shows the change, so the run gives up waiting and asks for the opposite
    // state; 13 is the number of Right.
    EXPECT_EQ(switches(), (std::vector<std::string>{"(13,off)", "(13,on)"}));
    EXPECT_NE(err.str().find("has not reported that it is disconnected"), std::string::npos)
        << err.str();
    EXPECT_EQ(out.str(), "");
}

// A failure goes where nobody reads it unless it is also posted: by the run when it made the
// change itself, never twice when the running application made it (it posts its own).
TEST_F(ShortcutModes, AFailureIsPostedUnlessTheApplicationMadeTheChange) {
    application.runs = false;
    EXPECT_EQ(run({"--toggle", "Nowhere"}), 1);
    EXPECT_EQ(run({"--apply-preset", "Nothing"}), 1);
    rig.server.switchNever(ControllerRig::leftID);
    EXPECT_EQ(run({"--disconnect", "Left"}), 1);
    ASSERT_EQ(notices.size(), 3u);
    EXPECT_EQ(notices[0],
              "Orvane has no display named \u201CNowhere\u201D; Orvane --list --uuids shows "
              "the names, IDs and UUIDs it knows.");
    EXPECT_EQ(notices[1], "Orvane has no preset named \u201CNothing\u201D.");
    // `err` holds only the last run's text, and differs from the notice by the line end alone.
    EXPECT_EQ(notices[2] + "\n", err.str());

    notices.clear();
    application.runs = true;
    application.refusal = "Another display change is in progress. Try again shortly.";
    EXPECT_EQ(run({"--disconnect", "Right"}), 1);
    EXPECT_EQ(run({"--reconnect-all"}), 1);
    EXPECT_EQ(err.str(), *application.refusal + "\n");
    EXPECT_EQ(notices, std::vector<std::string>{});
    // Not found before the application was asked: the run's own failure.
    EXPECT_EQ(run({"--apply-preset", "Nothing"}), 1);
    EXPECT_EQ(notices.size(), 1u);
}

} // namespace
} // namespace orvane::test
