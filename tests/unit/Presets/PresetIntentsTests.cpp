/*
 * Exercises PresetQuery, which reads the presets file, and the intents, which act on displays
 * through the controller set as shared. The query tests write raw JSON into a temporary home, then
 * compare the entities returned, the error sentences and the bytes left on disk. The intent tests
 * put a rig's controller in the shared slot, start the returned task and advance the virtual clock
 * until it ends. Refusals are compared word for word, and the fake server's log and lit displays
 * show whether anything was switched.
 */
#include "Orvane/Presets/PresetIntents.hpp"

#include "Orvane/Presets/PresetController.hpp"
#include "OrvaneCore/Errors.hpp"
#include "OrvaneCore/PresetRepository.hpp"
#include "support/ControllerRig.hpp"
#include "support/TemporaryFiles.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

namespace orvane::test {
namespace {

using Rig = ControllerRig;

// A presets file written as raw text, for the documents the application would never write.
class PresetQueryTest : public ::testing::Test {
protected:
    // Creates the parent folder first, because a fresh home has none until something is stored. A
    // later call replaces the earlier text, so a loop can feed one document after another.
    void writeFile(const std::string& text) {
        const auto file = PresetRepository::standard().url();
        std::filesystem::create_directories(file.parent_path());
        writeBytes(file, text);
    }
    // Takes (id, name) pairs and keeps their order, duplicates included. Nothing is escaped, so a
    // quote or backslash in a name would break the JSON itself rather than test a rule about
    // names.
    std::string document(const std::vector<std::pair<std::string, std::string>>& presets) {
        std::string text = R"({"presets": [)";
        for (std::size_t i = 0; i < presets.size(); ++i) {
            text += (i == 0 ? "" : ", ") + std::string(R"({"id": ")") + presets[i].first +
                    R"(", "name": ")" + presets[i].second + R"(", "disconnectedDisplays": {}})";
        }
        return text + "]}";
    }

    TemporaryHome home;
};

// Written in upper case, the form the query returns, so they serve both as file contents and as
// expected results.
const std::string desk = "0F8FAD5B-D9CB-469F-A165-70867728950E";
const std::string sofa = "7C9E6679-7425-40DE-944B-E07FC1F90AE7";
const std::string travel = "16FD2706-8BAF-433B-82EB-8C7FADA847DA";

// The order of the file decides the order of both answers; the order of the request has no
// influence.
TEST_F(PresetQueryTest, ListsTheFileInItsOrderAndResolvesIdentifiersInThatOrder) {
    // No file: nothing to choose and nothing resolves; no file is created by asking.
    EXPECT_THAT(PresetQuery().suggestedEntities(), ::testing::IsEmpty());
    EXPECT_THAT(PresetQuery().entities({desk}), ::testing::IsEmpty());
    EXPECT_FALSE(std::filesystem::exists(PresetRepository::standard().url().parent_path()));

    // Lower-case ids in the file come out in upper case; names as stored.
    writeFile(document(
        {{"0f8fad5b-d9cb-469f-a165-70867728950e", "Desk"}, {sofa, " Sofa"}, {travel, "Travel"}}));
    // The leading space of " Sofa" is deliberate: it would vanish here if names were trimmed on
    // reading.
    const std::vector<PresetEntity> all = {{desk, "Desk"}, {sofa, " Sofa"}, {travel, "Travel"}};
    EXPECT_EQ(PresetQuery().suggestedEntities(), all);

    struct Case {
        std::vector<std::string> asked;
        std::vector<PresetEntity> expected;
    };
    // Each row asks the same three-preset file. In the second, travel is asked for twice around
    // desk, yet the answer is desk then travel, once each.
    const std::vector<Case> cases = {
        {{travel, sofa, desk}, all}, // reverse order → file order
        {{travel, desk, travel}, {{desk, "Desk"}, {travel, "Travel"}}},      // each at most once
        {{"1B4E28BA-2FA1-11D2-883F-0016D3CCA427", sofa}, {{sofa, " Sofa"}}}, // unknown dropped
        {{"0f8fad5b-d9cb-469f-a165-70867728950e"}, {}}, // exact text: lower case is not the id
        {{}, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PresetQuery().entities(c.asked), c.expected) << ::testing::PrintToString(c.asked);
    }
}

// Both query calls must fail alike on a file that parses but breaks a preset rule, and neither may
// rewrite it.
TEST_F(PresetQueryTest, AFileThatCannotBeUsedIsSaidWithTheRepositorysSentenceAndKept) {
    const std::string invalid = "The saved presets are invalid. Your file has been preserved.";
    struct Case {
        std::string file;
        std::string sentence;
    };
    // The rows break one rule each: a repeated id, too many presets, a repeated name, an empty
    // name. The second row's ids and names all differ, so the count alone is at fault: three
    // presets load in the test above, four do not.
    const std::vector<Case> cases = {
        {document({{desk, "Desk"}, {desk, "Sofa"}}), invalid},
        {document({{desk, "A"},
                   {sofa, "B"},
                   {travel, "C"},
                   {"1B4E28BA-2FA1-11D2-883F-0016D3CCA427", "D"}}),
         invalid},
        {document({{desk, "Desk"}, {sofa, "Desk"}}),
         "A preset already has that name. Choose another name."},
        {document({{desk, ""}}), "Give your preset a name between 1 and 40 characters."},
    };
    for (const auto& c : cases) {
        writeFile(c.file);
        // The unary plus turns each lambda into a plain function pointer. Without it the two would
        // have different types and the braced list could not be deduced.
        for (const auto& run : {+[] { (void)PresetQuery().suggestedEntities(); },
                                +[] { (void)PresetQuery().entities({desk}); }}) {
            try {
                run();
                // Records the failure without throwing, so the handler below does not swallow it.
                // An exception of a type other than Error leaves the test body and fails it as
                // well.
                ADD_FAILURE() << "no error for " << c.file;
            } catch (const Error& error) {
                EXPECT_EQ(error.message(), c.sentence) << c.file;
            }
        }
        // Compared byte for byte after both calls, so even a reformatted but equivalent document
        // would count as a change.
        EXPECT_EQ(readBytes(PresetRepository::standard().url()), c.file);
    }

    // A document that is not one of presets fails with a sentence too.
    writeFile("{");
    // Only the error type is checked here, as the wording for broken JSON is not pinned down.
    EXPECT_THROW((void)PresetQuery().suggestedEntities(), Error);
}

// The action, on a controller like the application's, installed as the process's one.
class ApplyPresetIntentTest : public ::testing::Test {
protected:
    // The destructor body runs before the members are destroyed, so the shared pointer is cleared
    // while the rig still exists and the next test does not find a dangling one.
    ~ApplyPresetIntentTest() override { PresetController::setShared(nullptr); }

    // Must run before an intent is started, because the intents take no controller and the one
    // under test reaches them through the shared slot.
    PresetController& make(const std::vector<DisplayPreset>& presets) {
        auto& controller = rig.make(presets);
        PresetController::setShared(&controller);
        return controller;
    }
    // Runs the action to its end on the virtual clock: "" on success, else its sentence.
    std::string perform(const std::string& id) { return finish(applyPresetIntent(id)); }
    // Turns the outcome of a task into text that a table can compare. Only Error is translated;
    // another exception passes through and fails the test.
    std::string finish(Task<void> action) {
        const TaskHandle handle = start(std::move(action));
        // Time moves only here, so delays inside the action cost no real waiting.
        rig.clock.runUntil([&] { return handle.isDone(); });
        EXPECT_TRUE(handle.isDone());
        if (const auto failure = handle.failure()) {
            try {
                std::rethrow_exception(failure);
            } catch (const Error& error) {
                return error.message();
            }
        }
        return "";
    }

    Rig rig;
};

// Checks the task both before and after the clock moves, since finishing too early would look the
// same as success if only the end were examined.
TEST_F(ApplyPresetIntentTest, AppliesLikeTheMenuAndReturnsOnlyOnceTheChangeIsVerified) {
    const auto preset = presetNamed("Desk", {{Rig::right, "Right"}});
    auto& controller = make({preset});

    // Lower case is a UUID all the same.
    std::string id = preset.id.string();
    // The unsigned char parameter matters: std::tolower is undefined for negative values, which a
    // plain char may hold.
    std::transform(id.begin(), id.end(), id.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    rig.server.clearLog();
    const TaskHandle handle = start(applyPresetIntent(id));
    // The clock has not moved since the start, so a finished task here would mean the result was
    // reported without waiting.
    EXPECT_FALSE(handle.isDone()) << "returned before the change was verified";
    rig.clock.runUntil([&] { return handle.isDone(); });
    EXPECT_FALSE(handle.failure());
    EXPECT_FALSE(rig.server.lit(Rig::rightID));
    EXPECT_TRUE(rig.server.lit(Rig::leftID) && rig.server.lit(Rig::middleID));
    EXPECT_EQ(controller.activePreset(), preset.id);
    EXPECT_FALSE(controller.isBusy());
}

// Refusal has to come before any effect: no call reaches the display server, the right display
// stays lit and no preset becomes active.
TEST_F(ApplyPresetIntentTest, RefusedRequestsSayWhyInTheControllersWords) {
    const auto preset = presetNamed("Desk", {{Rig::right, "Right"}});
    auto& controller = make({preset});
    const std::string notAPreset = "Select an existing preset.";
    struct Case {
        std::string id;
        bool busy;
        std::string sentence;
    };
    // The id must be a UUID and nothing more, so one trailing space or a pair of braces gets the
    // same sentence as "Desk". A well-formed id that no preset has gets a different one.
    const std::vector<Case> cases = {
        {"", false, notAPreset},
        {"Desk", false, notAPreset},
        {preset.id.string() + " ", false, notAPreset},
        {"{" + preset.id.string() + "}", false, notAPreset},
        // A preset deleted since the shortcut was made.
        {"1B4E28BA-2FA1-11D2-883F-0016D3CCA427", false,
         "This preset was deleted. Choose another in Do Not Disturb Settings."},
        {preset.id.string(), true, "Another display change is in progress. Try again shortly."},
    };
    for (const auto& c : cases) {
        rig.server.clearLog();
        controller.setBusy(c.busy);
        EXPECT_EQ(perform(c.id), c.sentence) << c.id;
        EXPECT_THAT(rig.server.log(), ::testing::IsEmpty()) << c.id;
        EXPECT_TRUE(rig.server.lit(Rig::rightID)) << c.id;
        EXPECT_EQ(controller.activePreset(), std::nullopt) << c.id;
    }
    // The last row leaves the controller busy, so the flag is cleared before teardown.
    controller.setBusy(false);
}

// Scripts name a display over the bus as they do on the command line.
TEST_F(ApplyPresetIntentTest, ADisplayIsNamedByItsUuidNumberOrListedName) {
    // No presets are needed, because this intent switches a single display directly.
    make({});
    std::string lower = Rig::middle;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    const std::string unknown = "Orvane has no display named \u201CVirtual-0\u201D; Orvane --list "
                                "--uuids shows the names, IDs and UUIDs it knows.";
    struct Case {
        std::string text;
        std::string sentence;
        std::vector<std::string> log;
    };
    // UUIDs match in either case but names do not: the lower-case UUID of the middle display gives
    // set(12,off), and so does "Middle", while "middle" is unknown and switches nothing.
    const std::vector<Case> cases = {
        {Rig::right, "", {"set(13,off)"}},
        {lower, "", {"set(12,off)"}},
        {"11", "", {"set(11,off)"}},
        {"Middle", "", {"set(12,off)"}},
        {"Virtual-0", unknown, {}},
        {"middle",
         "Orvane has no display named \u201Cmiddle\u201D; Orvane --list --uuids shows "
         "the names, IDs and UUIDs it knows.",
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Drops what the previous row logged, including its switch back on.
        rig.server.clearLog();
        EXPECT_EQ(finish(switchDisplayIntent(false, c.text)), c.sentence);
        // Keeps just the switching calls, so other entries in the log do not affect the
        // comparison.
        std::vector<std::string> switched;
        for (const auto& entry : rig.server.log()) {
            if (entry.starts_with("set(")) {
                switched.push_back(entry);
            }
        }
        EXPECT_EQ(switched, c.log);
        if (!c.log.empty()) {
            // Restores the display so that the next row starts with all three lit. A row that
            // switched nothing has nothing to undo.
            EXPECT_EQ(finish(switchDisplayIntent(true, c.text)), "");
        }
        EXPECT_TRUE(rig.server.lit(Rig::leftID) && rig.server.lit(Rig::middleID) &&
                    rig.server.lit(Rig::rightID));
    }
}

} // namespace
} // namespace orvane::test
