/*
 * Drives the bridge on real files in a temporary home: publish and entries go through
 * catalogue.json, select and selection through selection.json. A recording poster takes the place
 * of the session bus, so the tests can compare what was posted with what the file held. Much of
 * the code puts something in the way first (no HOME, a read-only folder, damaged bytes, a link)
 * and then checks both the error raised and that what was there has not changed. The last test
 * covers the move of files from the folder of earlier versions.
 */
#include "OrvaneCore/FocusBridge.hpp"

#include "OrvaneCore/Files.hpp"
#include "OrvaneCore/StrictJson.hpp"

#include "support/RecordingPoster.hpp"
#include "support/TemporaryFiles.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace orvane {
namespace {

using test::readBytes;
using test::writeBytes;

// The members build on one another in declaration order: shared needs home, poster needs shared,
// and bridge holds the address of poster. Keep that order, which also destroys the bridge before
// the poster it points to.
class FocusBridgeFiles : public ::testing::Test {
protected:
    test::TemporaryHome home;
    std::filesystem::path shared = home.path() / ".local/share/io.orvane.Orvane";
    test::RecordingPoster poster{shared / "selection.json"};
    FocusBridge bridge = FocusBridge::standard(&poster);

    // Each call draws new random ids, so two calls with the same names give different collections.
    // A test that compares ids has to keep the collection it published. The names come by value so
    // that each string can be moved into its preset.
    static PresetCollection collection(std::vector<std::string> names) {
        PresetCollection result;
        for (auto& name : names) {
            result.presets.push_back({Uuid::random(), std::move(name), {}});
        }
        return result;
    }
};

TEST_F(FocusBridgeFiles, TheFoldersFollowTheDataHome) {
    const auto earlier = home.path() / ".local/share/ORVANETEAM.io.orvane.Orvane/Orvane";
    EXPECT_EQ(FocusBridge::standardFolder(), shared);
    EXPECT_EQ(FocusBridge::earlierFolder(), earlier);
    ::setenv("XDG_DATA_HOME", (home.path() / "data").c_str(), 1);
    // An absolute XDG_DATA_HOME replaces the whole ".local/share" part, so the folder becomes
    // home/data/io.orvane.Orvane.
    EXPECT_EQ(FocusBridge::standardFolder(), home.path() / "data" / "io.orvane.Orvane");
    EXPECT_EQ(FocusBridge::earlierFolder(),
              home.path() / "data" / "ORVANETEAM.io.orvane.Orvane" / "Orvane");
    ::setenv("XDG_DATA_HOME", "data", 1); // relative: ignored
    EXPECT_EQ(FocusBridge::standardFolder(), shared);
    ::unsetenv("XDG_DATA_HOME");
    ::unsetenv("HOME");
    // With neither variable there is no base to build on, and the answer is nullopt rather than a
    // path relative to the working directory.
    EXPECT_EQ(FocusBridge::standardFolder(), std::nullopt);
    EXPECT_EQ(FocusBridge::earlierFolder(), std::nullopt);
}

TEST_F(FocusBridgeFiles, WithoutAContainerEveryOperationFailsAndTouchesNothing) {
    ::unsetenv("HOME");
    // A second bridge is needed because the fixture made its own while HOME was still set.
    const FocusBridge homeless = FocusBridge::standard(&poster);
    const std::string message =
        "The Do Not Disturb shared folder is unavailable. Set HOME to your home folder.";
    const std::vector<std::function<void()>> operations = {
        [&] { homeless.publish(collection({"Work"})); },
        [&] { homeless.entries(); },
        [&] {
            homeless.select({std::nullopt, true, 1});
        },
        [&] { homeless.selection(); },
    };
    // ADD_FAILURE records an operation that returned normally and lets the loop go on. An
    // exception of a type other than PresetError is not caught here and fails the test.
    for (const auto& operation : operations) {
        try {
            operation();
            ADD_FAILURE() << "an operation without a shared folder succeeded";
        } catch (const PresetError& error) {
            EXPECT_EQ(error.message(), message);
        }
    }
    // The shared folder would show up here as ".local", so an empty home also proves that making
    // the fixture's bridge creates no folder.
    EXPECT_TRUE(test::folderEntries(home.path()).empty());
    EXPECT_TRUE(poster.posted.empty());
}

TEST_F(FocusBridgeFiles, ReadingBeforeAnyWriteGivesNothingAndCreatesThePrivateFolder) {
    EXPECT_TRUE(bridge.entries().empty());
    EXPECT_FALSE(bridge.selection());
    // The folder is a result of the two reads above; the fixture only computes its path.
    EXPECT_TRUE(std::filesystem::is_directory(shared));
    EXPECT_TRUE(test::folderEntries(shared).empty());
    EXPECT_EQ(test::permissions(shared), 0700u);
}

TEST_F(FocusBridgeFiles, PublishReplacesTheCatalogueInCollectionOrder) {
    bridge.publish(collection({}));
    // An empty collection is written as an empty array, not by removing the file.
    EXPECT_EQ(readBytes(shared / "catalogue.json"), "[]");
    EXPECT_TRUE(bridge.entries().empty());

    const auto presets = collection({"Work", "Home", "Tür"});
    bridge.publish(presets);
    const auto entries = bridge.entries();
    ASSERT_EQ(entries.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(entries[i], (FocusBridge::Entry{presets.presets[i].id, presets.presets[i].name}));
    }
    // The exact set shows that publishing leaves no temporary file behind and does not touch
    // selection.json.
    EXPECT_EQ(test::folderEntries(shared), std::set<std::string>{"catalogue.json"});

    // Hand-edited to lower case, the catalogue still reads as the same entries.
    std::string text = readBytes(shared / "catalogue.json");
    EXPECT_EQ(text.find('\n'), std::string::npos);
    for (char& c : text) {
        // The cast matters for "Tür": its non-ASCII bytes are negative where char is signed, and
        // std::tolower is undefined for negative values other than EOF.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    writeBytes(shared / "catalogue.json", text);
    const auto lowered = bridge.entries();
    for (std::size_t i = 0; i < 3; ++i) {
        // Only the ids are compared, because lower-casing the whole text has changed the names
        // too: "Work" is now "work".
        EXPECT_EQ(lowered[i].id, entries[i].id);
    }
}

TEST_F(FocusBridgeFiles, PublishingTheSameCatalogueAgainLeavesTheFileAsItWas) {
    const auto presets = collection({"Work", "Home"});
    bridge.publish(presets);
    const auto written = files::stamp(shared / "catalogue.json");
    ASSERT_TRUE(written);
    bridge.publish(presets);
    // The stamp is compared rather than the bytes, since rewriting the file with the same content
    // would leave the bytes equal and go unnoticed.
    EXPECT_EQ(files::stamp(shared / "catalogue.json"), written);

    auto renamed = presets;
    renamed.presets[1].name = "Away";
    bridge.publish(renamed);
    // A new inode means that a new file took the place of the old one instead of being written
    // over it, so a reader that has the old file open still sees it whole.
    EXPECT_NE(files::stamp(shared / "catalogue.json")->inode, written->inode);
    EXPECT_EQ(bridge.entries().at(1).name, "Away");
}

TEST_F(FocusBridgeFiles, SelectWritesTheFileBeforeItPostsTheNotification) {
    // 10.5 has an exact binary form, so both the text and the value read back can be compared for
    // equality.
    const FocusBridge::Selection none{std::nullopt, false, 10.5};
    bridge.select(none);
    const std::string noneText = readBytes(shared / "selection.json");
    // A selection without a preset leaves presetID out of the text; the hand-written document
    // below shows that an explicit null reads the same way.
    EXPECT_EQ(noneText, R"({"changedAt":10.5,"restorePrevious":false})");
    EXPECT_EQ(bridge.selection(), none);

    const FocusBridge::Selection chosen{Uuid::random(), true, 11.0};
    bridge.select(chosen);
    EXPECT_EQ(bridge.selection(), chosen);
    ASSERT_EQ(poster.posted.size(), 2u);
    EXPECT_EQ(poster.posted[0].first, "io.orvane.Orvane.focusSelectionChanged");
    // By now the file holds the second selection, so this record must have been taken before the
    // second select replaced it.
    EXPECT_EQ(poster.posted[0].second, noneText);
    EXPECT_EQ(FocusBridge::decodeSelection(poster.posted[1].second), chosen);

    // The keys stand in another order than select writes them, and changedAt is an integer;
    // neither may matter to the reader.
    writeBytes(shared / "selection.json",
               R"({"presetID":null,"restorePrevious":true,"changedAt":2})");
    EXPECT_EQ(bridge.selection(), (FocusBridge::Selection{std::nullopt, true, 2}));
}

TEST_F(FocusBridgeFiles, AFailedSelectKeepsThePreviousFileAndPostsNothing) {
    const FocusBridge::Selection first{Uuid::random(), true, 1};
    bridge.select(first);
    const std::string before = readBytes(shared / "selection.json");
    // Mode 0500 takes away write permission on the folder, so no file can be created or renamed in
    // it, while the existing selection stays readable.
    ASSERT_EQ(::chmod(shared.c_str(), 0500), 0);
    {
        // Root is not bound by permission bits, so the call can only be expected to fail within
        // the scope of this object. The braces keep the chmod that follows outside it.
        test::WithoutPermissionOverride unprivileged;
        EXPECT_THROW(bridge.select({std::nullopt, false, 2}), FileError);
    }
    ::chmod(shared.c_str(), 0700);
    EXPECT_EQ(readBytes(shared / "selection.json"), before);
    EXPECT_EQ(test::folderEntries(shared), std::set<std::string>{"selection.json"});
    EXPECT_EQ(poster.posted.size(), 1u);
}

TEST_F(FocusBridgeFiles, UnreadableFilesAreErrorsAndStayAsTheyWere) {
    std::filesystem::create_directories(shared);
    // Each text has to be invalid for both files, as both get the same bytes. "[]" would not do,
    // being a valid empty catalogue. The 200 open brackets add deep nesting to the missing end.
    const std::vector<std::string> bad = {"", "{\"restorePrevious\":true}", "[", "\xff\xfe",
                                          std::string(200, '[')};
    for (const auto& bytes : bad) {
        writeBytes(shared / "selection.json", bytes);
        writeBytes(shared / "catalogue.json", bytes);
        EXPECT_THROW(bridge.selection(), DecodingError);
        EXPECT_THROW(bridge.entries(), DecodingError);
        EXPECT_EQ(readBytes(shared / "selection.json"), bytes);
        EXPECT_EQ(readBytes(shared / "catalogue.json"), bytes);
    }
    std::filesystem::remove(shared / "selection.json");
    std::filesystem::create_directory(shared / "selection.json");
    // A folder in the file's place fails at reading, before there are bytes to decode, hence
    // FileError and not DecodingError.
    EXPECT_THROW(bridge.selection(), FileError);
    EXPECT_THROW(bridge.select({std::nullopt, true, 1}), FileError);
    EXPECT_TRUE(std::filesystem::is_directory(shared / "selection.json"));
    EXPECT_TRUE(poster.posted.empty());
}

// Publishing and selecting replace files that are theirs; what is in the way and cannot be read
// as such a file (somebody else's file behind a link, one without permission, a damaged
// document) stays byte for byte, and the failure is raised.
TEST_F(FocusBridgeFiles, WritersLeaveAFileTheyCannotReadAsItWas) {
    // One obstacle: make puts it at the given path, and look renders its state as a string, so
    // that equal strings before and after mean it was left alone.
    struct Case {
        const char* name;
        std::function<void(const std::filesystem::path&)> make;
        std::function<std::string(const std::filesystem::path&)> look;
    };
    const auto bytesBehind = [](const std::filesystem::path& file) { return readBytes(file); };
    const std::vector<Case> cases = {
        {"damaged", [](const auto& file) { writeBytes(file, "[{\"id\": \"A"); }, bytesBehind},
        {"link to another file",
         [&](const auto& file) {
             writeBytes(home.path() / "elsewhere.conf", "key = value\n");
             std::filesystem::create_symlink(home.path() / "elsewhere.conf", file);
         },
         [&](const auto& file) {
             // Both the link's target and the bytes behind it are included, so replacing the link
             // and writing through it would each show.
             return std::filesystem::read_symlink(file).string() + " " +
                    readBytes(home.path() / "elsewhere.conf");
         }},
        {"no permission",
         [](const auto& file) {
             writeBytes(file, "[]");
             ASSERT_EQ(::chmod(file.c_str(), 0), 0);
         },
         [](const auto& file) {
             // The mode is part of the state: a new file with the same bytes but other permissions
             // would count as a change.
             return std::to_string(test::permissions(file)) + " " + readBytes(file);
         }},
    };
    const auto collectionOfOne = collection({"Work"});
    for (const auto& item : cases) {
        // Making each name a std::string lets the comparison below compare text, not pointers.
        // Three obstacles and two names give six rounds.
        for (const std::string name : {"catalogue.json", "selection.json"}) {
            SCOPED_TRACE(std::string(item.name) + " " + name);
            std::filesystem::remove_all(shared);
            // remove_all deletes a link but not the file it points to, so the link's target has to
            // be cleared separately.
            std::filesystem::remove(home.path() / "elsewhere.conf");
            std::filesystem::create_directories(shared);
            item.make(shared / name);
            const std::string before = item.look(shared / name);
            {
                test::WithoutPermissionOverride unprivileged;
                if (name == "catalogue.json") {
                    // What goes wrong differs from case to case, so only the common Error type is
                    // expected.
                    EXPECT_THROW(bridge.publish(collectionOfOne), Error);
                } else {
                    EXPECT_THROW(bridge.select({std::nullopt, true, 1}), Error);
                }
            }
            EXPECT_EQ(item.look(shared / name), before);
            EXPECT_EQ(test::folderEntries(shared), std::set<std::string>{name});
        }
    }
    EXPECT_TRUE(poster.posted.empty());
}

// The files of earlier versions, in a folder named after an app group, are taken over: each
// moves to the shared folder the first time it is used, a file already there is never replaced,
// and the old folders go once they are empty.
TEST_F(FocusBridgeFiles, TheEarlierFolderIsTakenOverOnceAndNeverReplacesAFile) {
    const auto group = home.path() / ".local/share/ORVANETEAM.io.orvane.Orvane";
    const auto earlier = group / "Orvane";
    const auto presets = collection({"Work", "Home"});
    const std::string catalogue = FocusBridge::encodeEntries(
        {{presets.presets[0].id, "Work"}, {presets.presets[1].id, "Home"}});
    const std::string selection = FocusBridge::encodeSelection({presets.presets[1].id, false, 5});

    std::filesystem::create_directories(earlier);
    writeBytes(earlier / "catalogue.json", catalogue);
    writeBytes(earlier / "selection.json", selection);
    EXPECT_EQ(bridge.selection(), (FocusBridge::Selection{presets.presets[1].id, false, 5}));
    EXPECT_EQ(readBytes(shared / "selection.json"), selection);
    // Reading the selection moved that file alone; the catalogue waits until entries is called
    // below.
    EXPECT_EQ(test::folderEntries(earlier), std::set<std::string>{"catalogue.json"});
    EXPECT_EQ(bridge.entries().size(), 2u);
    EXPECT_EQ(readBytes(shared / "catalogue.json"), catalogue);
    // With the second file gone both levels are empty, and the group folder is removed along with
    // the one inside it.
    EXPECT_FALSE(std::filesystem::exists(group));
    EXPECT_EQ(test::permissions(shared), 0700u);

    // An earlier file that turns up beside a newer one stays where it is, untouched.
    std::filesystem::create_directories(earlier);
    // "older" is not valid JSON, so any attempt to read it as a selection would raise an error
    // instead of passing unnoticed.
    writeBytes(earlier / "selection.json", "older");
    bridge.select({std::nullopt, true, 9});
    EXPECT_EQ(bridge.selection(), (FocusBridge::Selection{std::nullopt, true, 9}));
    EXPECT_EQ(readBytes(earlier / "selection.json"), "older");

    // A bridge without an earlier folder never looks there.
    std::filesystem::remove(shared / "selection.json");
    // The null poster does no harm here, as this bridge only reads.
    EXPECT_EQ(FocusBridge(shared, nullptr).selection(), std::nullopt);
    EXPECT_EQ(readBytes(earlier / "selection.json"), "older");
}

} // namespace
} // namespace orvane
