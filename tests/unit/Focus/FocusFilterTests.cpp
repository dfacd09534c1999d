/*
 * Drives the Focus filter and its preset query directly against a FocusBridge, without the command
 * line. publish() writes a catalogue that the query reads back, while perform() stores the chosen
 * identifier, the restore flag and the time in selection.json and then notifies the poster. The
 * two paths are independent: perform() accepts an identifier the catalogue lacks, but refuses one
 * that is not a UUID. A damaged catalogue surfaces as DecodingError, and a refused preset or an
 * absent container as PresetError.
 */
#include "OrvaneFocus/FocusFilter.hpp"

#include "OrvaneCore/Errors.hpp"
#include "OrvaneCore/StrictJson.hpp"

#include "support/RecordingPoster.hpp"
#include "support/TemporaryFiles.hpp"

#include <gtest/gtest.h>

#include <chrono>

namespace orvane {
namespace {

using namespace std::chrono;

const std::string work = "0F8FAD5B-D9CB-469F-A165-70867728950E";
const std::string home = "7C9E6679-7425-40DE-944B-E07FC1F90AE7";
const std::string desk = "16FD2706-8BAF-433B-82EB-8C7FADA847DA";
const std::string gone = "A3BB189E-8BF9-3888-9912-ACE4E6543002";
// 2001-01-01 00:00:00 UTC, the zero of the selection's time, plus 100.25 seconds.
const system_clock::time_point recordedAt =
    sys_days(year(2001) / January / 1) + milliseconds(100250);

// Declaration order is construction order here: the bridge is given the path and the poster, and
// the query is given the bridge, so each must come after what it uses.
class FocusFilterTest : public ::testing::Test {
protected:
    test::TemporaryHome folder;
    std::filesystem::path shared = folder.path() / "shared";
    test::RecordingPoster poster{shared / "selection.json"};
    FocusBridge bridge{shared, &poster};
    FocusPresetQuery query{bridge};

    // The order of the pairs becomes the catalogue order that the tests expect back. Each
    // identifier must be valid UUID text, since the parse result is dereferenced without a check.
    void publish(const std::vector<std::pair<std::string, std::string>>& presets) {
        PresetCollection collection;
        for (const auto& [id, name] : presets) {
            collection.presets.push_back({*Uuid::parse(id), name, {}});
        }
        bridge.publish(collection);
    }
};

TEST_F(FocusFilterTest, WithoutACatalogueThereAreNoChoicesAndTheSharedFolderIsMade) {
    EXPECT_TRUE(query.suggestedEntities().empty());
    EXPECT_TRUE(query.entities({work}).empty());
    // The fixture only forms this path, so the folder can only have come from the queries. It must
    // also be empty: reading without a catalogue does not leave an empty one behind.
    EXPECT_TRUE(std::filesystem::is_directory(shared));
    EXPECT_TRUE(test::folderEntries(shared).empty());
}

TEST_F(FocusFilterTest, EntitiesAreResolvedInCatalogueOrderByExactIdentifier) {
    publish({{work, "Work"}, {home, "Home"}, {desk, "Desk"}});
    EXPECT_EQ(query.suggestedEntities(),
              (std::vector<FocusPresetEntity>{{work, "Work"}, {home, "Home"}, {desk, "Desk"}}));

    struct Case {
        std::vector<std::string> identifiers;
        std::vector<std::string> names;
    };
    // Lower-case text names the same UUID but differs from the stored upper-case text, so the
    // query must not find it. The cast to unsigned char is needed because std::tolower is
    // undefined for negative values other than EOF.
    std::string lowerWork = work;
    for (char& c : lowerWork) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    const std::vector<Case> cases = {
        {{desk, home, work}, {"Work", "Home", "Desk"}}, // reverse order: catalogue order
        {{desk, work}, {"Work", "Desk"}},
        {{gone}, {}}, // deleted since: dropped
        {{gone, home}, {"Home"}},
        {{home, home, home}, {"Home"}}, // each at most once
        {{lowerWork}, {}},              // the stored text, not the UUID, is compared
        {{"Work"}, {}},
        {{""}, {}},
        {{}, {}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> names;
        for (const auto& entity : query.entities(c.identifiers)) {
            names.push_back(entity.name);
        }
        EXPECT_EQ(names, c.names) << ::testing::PrintToString(c.identifiers);
    }
}

TEST_F(FocusFilterTest, AnUnreadableCatalogueFailsUnchangedAndStaysAsItIs) {
    // Nothing is published in this test, so the folder has to be made by hand before the damaged
    // file can be put in it.
    std::filesystem::create_directories(shared);
    const std::string damaged = R"([{"id":"nonsense","name":"Work"}])";
    test::writeBytes(shared / "catalogue.json", damaged);
    EXPECT_THROW(query.suggestedEntities(), DecodingError);
    EXPECT_THROW(query.entities({work}), DecodingError);
    EXPECT_EQ(test::readBytes(shared / "catalogue.json"), damaged);
}

TEST_F(FocusFilterTest, PerformWritesTheSelectionAndThenAnnouncesIt) {
    publish({{work, "Work"}});
    struct Case {
        std::optional<std::string> preset;
        bool restorePrevious;
        std::string document;
    };
    const std::vector<Case> cases = {
        {std::nullopt, false, R"({"changedAt":100.25,"restorePrevious":false})"},
        {std::nullopt, true, R"({"changedAt":100.25,"restorePrevious":true})"},
        {work, true, R"({"changedAt":100.25,"presetID":")" + work + R"(","restorePrevious":true})"},
        // Not checked against the catalogue: the application deals with a deleted preset.
        {gone, false,
         R"({"changedAt":100.25,"presetID":")" + gone + R"(","restorePrevious":false})"},
        // Any case parses; the file holds the canonical upper-case form.
        {"0f8fad5b-d9cb-469f-a165-70867728950e", true,
         R"({"changedAt":100.25,"presetID":")" + work + R"(","restorePrevious":true})"},
    };
    // The cases share one selection file, so from the second case on each one also shows that
    // perform() replaces the earlier document completely; a presetID from a previous case must not
    // linger.
    for (const auto& c : cases) {
        poster.posted.clear();
        OrvaneFocusFilter filter;
        if (c.preset) {
            // The name is the same for each preset, even the one that is gone, because only the
            // identifier reaches the document.
            filter.preset = FocusPresetEntity{*c.preset, "Work"};
        }
        filter.restorePrevious = c.restorePrevious;
        filter.perform(bridge, recordedAt);
        EXPECT_EQ(test::readBytes(shared / "selection.json"), c.document);
        ASSERT_EQ(poster.posted.size(), 1u);
        EXPECT_EQ(poster.posted[0].first, FocusBridge::notificationName());
        // The second half of the post is compared with the finished document, which ties the order
        // down: the file is written first and the notification follows.
        EXPECT_EQ(poster.posted[0].second, c.document) << "posted before the file was in place";
    }
}

TEST_F(FocusFilterTest, APresetThatIsNotAUuidIsRefusedBeforeAnythingIsWrittenOrPosted) {
    OrvaneFocusFilter{std::nullopt, true}.perform(bridge, recordedAt);
    const std::string before = test::readBytes(shared / "selection.json");
    poster.posted.clear();
    // Near misses of a valid UUID: a trailing space, surrounding braces and a missing first
    // character. The empty string must be refused too and not be treated as "no preset", which is
    // a valid choice.
    for (const std::string& id :
         std::vector<std::string>{"Work", "", work + " ", "{" + work + "}", work.substr(1)}) {
        const OrvaneFocusFilter filter{FocusPresetEntity{id, "Work"}, false};
        try {
            // The later time and the changed restore flag make sure that a wrongly accepted write
            // would differ from the stored document, with 105.25 in place of 100.25.
            filter.perform(bridge, recordedAt + seconds(5));
            // Reached only if perform() returns normally. The try block is used instead of
            // EXPECT_THROW because the message is checked as well as the type.
            ADD_FAILURE() << "accepted \"" << id << "\"";
        } catch (const PresetError& error) {
            EXPECT_EQ(error.message(), "Select an existing Orvane preset.");
        }
    }
    EXPECT_EQ(test::readBytes(shared / "selection.json"), before);
    EXPECT_TRUE(poster.posted.empty());
}

TEST(OrvaneFocusFilter, ANewFilterRestoresAndShowsTheNormalSetupUntilAPresetIsChosen) {
    OrvaneFocusFilter filter;
    EXPECT_TRUE(filter.restorePrevious);
    EXPECT_FALSE(filter.preset);
    EXPECT_EQ(filter.displayRepresentation(), "Normal display setup");
    filter.preset = FocusPresetEntity{work, "Tür „links“"};
    EXPECT_EQ(filter.displayRepresentation(), "Tür „links“");
}

TEST(OrvaneFocusFilter, WithoutAContainerEveryCallFailsWithTheContainerSentence) {
    test::TemporaryHome folder;
    test::RecordingPoster poster{folder.path() / "selection.json"};
    // A working poster is supplied although there is no container, so the check at the end can
    // show that perform() fails before it announces anything.
    const FocusBridge homeless(std::nullopt, &poster);
    const FocusPresetQuery query(homeless);
    const std::vector<std::function<void()>> calls = {
        [&] { query.suggestedEntities(); },
        [&] { query.entities({work}); },
        [&] { OrvaneFocusFilter{}.perform(homeless, recordedAt); },
        [&] {
            OrvaneFocusFilter{FocusPresetEntity{work, "Work"}, false}.perform(homeless, recordedAt);
        },
    };
    for (std::size_t i = 0; i < calls.size(); ++i) {
        try {
            calls[i]();
            ADD_FAILURE() << "call " << i << " succeeded";
        } catch (const PresetError& error) {
            EXPECT_EQ(
                error.message(),
                "The Do Not Disturb shared folder is unavailable. Set HOME to your home folder.");
        }
    }
    EXPECT_TRUE(poster.posted.empty());
    EXPECT_TRUE(test::folderEntries(folder.path()).empty());
}

} // namespace
} // namespace orvane
