/*
 * Exercises loading and writing presets.json in real folders: where the file lives, what a load
 * accepts, and that a refused load or write leaves the old bytes in place. The fixture sets up a
 * temporary home for each test and holds the check that the refusal tests share. The last test
 * does without the fixture and runs a writer and a reader as separate processes, to show that a
 * load never meets a half-written document.
 */
#include "OrvaneCore/PresetRepository.hpp"

#include "OrvaneCore/Files.hpp"
#include "OrvaneCore/StrictJson.hpp"

#include "support/ChildProcess.hpp"
#include "support/TemporaryFiles.hpp"

#include <gtest/gtest.h>

#include <chrono>

#include <sys/stat.h>

namespace orvane {
namespace {

using test::readBytes;
using test::writeBytes;

const std::string invalidCollection =
    "The saved presets are invalid. Your file has been preserved.";

// Both values are pasted in unescaped, so they must contain no quotes or backslashes.
std::string presetJson(const std::string& id, const std::string& name) {
    return R"({"id": ")" + id + R"(", "name": ")" + name + R"(", "disconnectedDisplays": {}})";
}

// Members are initialised in the order declared: home has to come first, because folder uses its
// path and standard() looks up the environment.
class PresetFile : public ::testing::Test {
protected:
    test::TemporaryHome home;
    std::filesystem::path folder = home.path() / ".local/share/Orvane";
    std::filesystem::path file = folder / "presets.json";
    PresetRepository repository = PresetRepository::standard();

    // A file that must be refused: loading fails with `T`, a refused write changes nothing,
    // and afterwards the file is the same file with the same bytes.
    template <typename T> void expectRefusedAndPreserved(const std::string& bytes) {
        std::filesystem::create_directories(folder);
        writeBytes(file, bytes);
        // Taken after the test's own write and before the load, so a change made by either the
        // load or the write shows up below.
        const auto before = test::stamp(file);
        EXPECT_THROW(repository.load(), T);
        // What the controller does after a failed load: it refuses to save, so only a
        // collection that validate rejects ever reaches write, and that is refused too.
        PresetCollection four;
        // Names and ids all differ, so the count is the one rule broken here; collections of three
        // are still accepted.
        for (const char* name : {"A", "B", "C", "D"}) {
            four.presets.push_back({Uuid::random(), name, {}});
        }
        EXPECT_THROW(repository.write(four), PresetError);
        EXPECT_EQ(readBytes(file), bytes);
        EXPECT_EQ(test::stamp(file), before);
        // The listing also catches a temporary file left behind by the refused write.
        EXPECT_EQ(test::folderEntries(folder), std::set<std::string>{"presets.json"});
    }
};

TEST_F(PresetFile, LivesInTheDataHome) {
    EXPECT_EQ(repository.url(), file);
    ::setenv("XDG_DATA_HOME", (home.path() / "data").c_str(), 1);
    EXPECT_EQ(PresetRepository::standard().url(), home.path() / "data/Orvane/presets.json");
    ::unsetenv("XDG_DATA_HOME");
    ::unsetenv("HOME");
    // With neither variable set there is no path to build, and standard() itself throws instead of
    // leaving the failure to a later load.
    EXPECT_THROW(PresetRepository::standard(), PresetError);
}

TEST_F(PresetFile, NoFileLoadsEmptyAndCreatesNothing) {
    EXPECT_TRUE(repository.load().presets.empty());
    // Not even the .local folder may appear just because something was loaded.
    EXPECT_TRUE(test::folderEntries(home.path()).empty());
}

TEST_F(PresetFile, WriteCreatesTheFolderAndKeepsTheOrder) {
    PresetCollection collection;
    // B comes before A, so sorting by name would fail the comparison below.
    collection.presets.push_back({Uuid::random(), "B", {{"DISPLAY-1", "Left"}}});
    collection.presets.push_back({Uuid::random(), "A", {}});
    repository.write(collection);
    EXPECT_EQ(test::permissions(folder), 0700u);
    EXPECT_EQ(test::permissions(home.path() / ".local"), 0700u);
    EXPECT_EQ(repository.load(), collection);

    // An empty collection replaces the file with an empty list; it does not delete it.
    repository.write({});
    EXPECT_EQ(nlohmann::json::parse(readBytes(file)), nlohmann::json::parse(R"({"presets": []})"));
    EXPECT_TRUE(repository.load().presets.empty());
    EXPECT_EQ(test::folderEntries(folder), std::set<std::string>{"presets.json"});
}

TEST_F(PresetFile, LowerCaseUuidsAndUnknownMembersAreReadAndNormalisedOnTheNextWrite) {
    std::filesystem::create_directories(folder);
    writeBytes(file, R"({"comment": "mine", "presets": [
        {"id": "0f8fad5b-d9cb-469f-a165-70867728950e", "name": " Work ", "colour": "red",
         "disconnectedDisplays": {"DISPLAY-1": "Left"}}]})");
    const auto collection = repository.load();
    ASSERT_EQ(collection.presets.size(), 1u);
    EXPECT_EQ(collection.presets[0].name, " Work ") << "loading must not trim";
    repository.write(collection);
    const std::string written = readBytes(file);
    EXPECT_NE(written.find("0F8FAD5B-D9CB-469F-A165-70867728950E"), std::string::npos) << written;
    EXPECT_EQ(written.find("0f8fad5b"), std::string::npos);
    EXPECT_EQ(written.find("comment"), std::string::npos);
    EXPECT_EQ(written.find("colour"), std::string::npos);
    // Equality holds although the id changed from lower to upper case on disk, and the spaces
    // around the name survived the round trip.
    EXPECT_EQ(repository.load(), collection);
}

TEST_F(PresetFile, DocumentsThatCannotBeDecodedAreRefusedAndPreserved) {
    // In order: no bytes, no presets member, a cut-off document, a byte order mark followed by a
    // byte that UTF-8 never uses, a malformed id, a repeated key, and brackets nested 5000 deep. A
    // lenient parser would quietly keep one of the two repeated lists, and a recursive one could
    // exhaust its stack on the brackets.
    const std::vector<std::string> cases = {
        "",
        "{}",
        "{\"presets\": [",
        "\xef\xbb\xbf\xff{\"presets\": []}",
        R"({"presets": [{"id": "not-a-uuid", "name": "A", "disconnectedDisplays": {}}]})",
        R"({"presets": [], "presets": []})",
        std::string(5000, '['),
    };
    for (const auto& bytes : cases) {
        SCOPED_TRACE(bytes.substr(0, 40));
        expectRefusedAndPreserved<DecodingError>(bytes);
    }
}

TEST_F(PresetFile, CollectionsThatBreakTheRulesAreRefusedWithTheirMessage) {
    const std::string a = "0F8FAD5B-D9CB-469F-A165-70867728950E";
    const std::string b = "7C9E6679-7425-40DE-944B-E07FC1F90AE7";
    const std::string c = "16FD2706-8BAF-433B-82EB-8C7FADA847DA";
    const std::string d = "886313E1-3B8A-4372-9B90-0C9AEE199E5D";
    // These documents all decode, so it is the rules that refuse them: four presets, one id used
    // twice, names that differ only in case, and a blank name. The blank one shows that
    // surrounding spaces do not count towards the length: three spaces make 0 characters.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"{\"presets\": [" + presetJson(a, "A") + "," + presetJson(b, "B") + "," +
             presetJson(c, "C") + "," + presetJson(d, "D") + "]}",
         invalidCollection},
        {"{\"presets\": [" + presetJson(a, "A") + "," + presetJson(a, "B") + "]}",
         invalidCollection},
        {"{\"presets\": [" + presetJson(a, "Home") + "," + presetJson(b, "home") + "]}",
         "A preset already has that name. Choose another name."},
        {"{\"presets\": [" + presetJson(a, "   ") + "]}",
         "Give your preset a name between 1 and 40 characters."},
    };
    for (const auto& [bytes, message] : cases) {
        SCOPED_TRACE(message);
        std::filesystem::create_directories(folder);
        writeBytes(file, bytes);
        // EXPECT_THROW would not give access to the message, so the exception is caught by hand.
        try {
            repository.load();
            ADD_FAILURE() << "a collection that breaks the rules loaded";
        } catch (const PresetError& error) {
            EXPECT_EQ(error.message(), message);
        }
        expectRefusedAndPreserved<PresetError>(bytes);
    }
}

TEST_F(PresetFile, WhatIsNotAFileIsAnErrorAndStaysAsItWas) {
    // This makes presets.json itself a folder, so the path exists but can be neither read nor
    // replaced as a file.
    std::filesystem::create_directories(file);
    EXPECT_THROW(repository.load(), FileError);
    EXPECT_THROW(repository.write({}), FileError);
    EXPECT_TRUE(std::filesystem::is_directory(file));
    EXPECT_TRUE(test::folderEntries(file).empty());
}

TEST_F(PresetFile, AWriteIntoAReadOnlyFolderLeavesTheOldFileWhole) {
    PresetCollection collection;
    collection.presets.push_back({Uuid::random(), "Work", {}});
    repository.write(collection);
    const std::string before = readBytes(file);
    // Mode 0500 allows listing and reading but no new or renamed entries, so the old file can
    // still be read for the checks below.
    ASSERT_EQ(::chmod(folder.c_str(), 0500), 0);
    collection.presets.push_back({Uuid::random(), "Home", {}});
    {
        // Root ignores mode bits, and the write would then succeed.
        test::WithoutPermissionOverride unprivileged;
        EXPECT_THROW(repository.write(collection), FileError);
    }
    EXPECT_EQ(readBytes(file), before);
    EXPECT_EQ(test::folderEntries(folder), std::set<std::string>{"presets.json"});
}

// A reader in another process (the Shortcuts query) loads the file while the application
// writes it: every load sees one whole, valid collection that some write produced.
TEST(PresetFileProcesses, AConcurrentReaderSeesOnlyCompleteValidDocuments) {
    test::TemporaryHome home{test::TemporaryHome::InMemory{}};
    const PresetRepository repository(home.path() / "Orvane" / "presets.json");
    constexpr int writes = 3000;
    // Collection i holds 1 to 3 presets whose names all carry i, padded so documents differ
    // in length.
    const auto collection = [](int i) {
        PresetCollection result;
        // For i = 5 this gives three presets, "5-0xxxxx" to "5-2xxxxx", each with DISPLAY-5, so a
        // mixture of two writes can be recognised.
        for (int p = 0; p <= i % 3; ++p) {
            result.presets.push_back({Uuid::random(),
                                      std::to_string(i) + "-" + std::to_string(p) +
                                          std::string(static_cast<std::size_t>(i % 7), 'x'),
                                      {{"DISPLAY-" + std::to_string(i), "Screen"}}});
        }
        return result;
    };
    // Without a first file the reader could load an empty collection, and at(0) would throw.
    repository.write(collection(0));

    // The returned number becomes the exit status and tells the failures apart: 2 a wrong count, 3
    // mixed contents, 4 too few loads, 5 out of time.
    const pid_t reader = test::startChild([&] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        int loads = 0;
        for (;;) {
            const auto loaded = repository.load(); // throws (exit 99) on a partial document
            ++loads;
            const std::string number =
                loaded.presets.at(0).name.substr(0, loaded.presets[0].name.find('-'));
            const int i = std::stoi(number);
            if (loaded.presets.size() != static_cast<std::size_t>(i % 3 + 1)) {
                return 2;
            }
            for (const auto& preset : loaded.presets) {
                // The hyphen is part of the match, so that 5 does not accept a name from
                // collection 50.
                if (preset.name.rfind(number + "-", 0) != 0 ||
                    preset.disconnectedDisplays.count("DISPLAY-" + number) != 1) {
                    return 3;
                }
            }
            // The last collection stays in place once the writer is done, so the reader cannot
            // miss it. Ten loads or fewer would mean that the two hardly overlapped.
            if (i == writes) {
                return loads > 10 ? 0 : 4;
            }
            if (std::chrono::steady_clock::now() > deadline) {
                return 5;
            }
        }
    });
    const pid_t writer = test::startChild([&] {
        for (int i = 1; i <= writes; ++i) {
            repository.write(collection(i));
        }
        return 0;
    });
    // If the writer fails early, the reader still ends, at its own deadline.
    EXPECT_EQ(test::waitForChild(writer), 0);
    EXPECT_EQ(test::waitForChild(reader), 0);
    EXPECT_EQ(test::folderEntries(home.path() / "Orvane"), std::set<std::string>{"presets.json"});
}

} // namespace
} // namespace orvane
