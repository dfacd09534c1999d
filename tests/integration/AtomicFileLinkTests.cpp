/*
 * Checks that an atomic write through a symbolic link replaces the file at the end of the link and
 * leaves the link itself in place. The fixture names two sibling folders in a temporary home, and
 * each test makes its own link there before writing. Successful writes are judged by one shared
 * check of link text, contents and folder listings; failing ones by the error code and by a link
 * that is still what it was.
 */
#include "OrvaneCore/Files.hpp"

#include "support/TemporaryFiles.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace orvane {
namespace {

namespace fs = std::filesystem;
using test::folderEntries;
using test::readBytes;
using test::writeBytes;

// Settings kept by a dotfile manager: the file Orvane writes is a link into another folder.
class AtomicFileThroughLink : public ::testing::Test {
protected:
    // Must stay the first member: the paths below are initialised from home.path(), in order of
    // declaration.
    test::TemporaryHome home;
    fs::path config = home.path() / "config";
    fs::path dotfiles = home.path() / "dotfiles";
    fs::path stored = dotfiles / "defaults.json";
    fs::path link = config / "defaults.json";

    void SetUp() override {
        fs::create_directory(config);
        fs::create_directory(dotfiles);
    }

    // The link is still a link to `text`, the stored file holds the new document, and neither
    // folder holds a temporary file.
    void expectWrittenThroughLink(const fs::path& text) {
        // A fatal check, because read_symlink throws on a path that is not a link.
        ASSERT_TRUE(fs::is_symlink(link)) << "the link was replaced by a plain file";
        EXPECT_EQ(fs::read_symlink(link), text);
        EXPECT_EQ(readBytes(stored), "new document");
        EXPECT_EQ(readBytes(link), "new document");
        EXPECT_EQ(folderEntries(config), std::set<std::string>{"defaults.json"});
        EXPECT_EQ(folderEntries(dotfiles), std::set<std::string>{"defaults.json"});
    }
};

TEST_F(AtomicFileThroughLink, ReplacesTheLinkedFileInItsOwnFolderAndKeepsTheLink) {
    struct Case {
        const char* kind;
        fs::path text;
    };
    // A relative link text counts from the folder holding the link, so from config it leads up to
    // the home and down into dotfiles. Resolving it from the working directory would miss the
    // file.
    const std::vector<Case> cases{{"absolute", stored}, {"relative", "../dotfiles/defaults.json"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        writeBytes(stored, "old document");
        // Removes the link and not its target; on the first pass there is no link yet, and remove
        // just returns false.
        fs::remove(link);
        fs::create_symlink(c.text, link);
        const auto before = test::stamp(stored);

        files::writeAtomically(link, "new document");

        expectWrittenThroughLink(c.text);
        // Replaced by a new file, as every write is: readers never see a half-written one.
        EXPECT_NE(test::stamp(stored).inode, before.inode);
        EXPECT_EQ(test::permissions(stored), 0600u);
    }
}

TEST_F(AtomicFileThroughLink, FollowsAChainOfLinksToTheLastOne) {
    writeBytes(stored, "old document");
    const fs::path middle = home.path() / "middle.json";
    // Each text counts from its own link's folder: `link` goes from config up to middle.json in
    // the home, and that one goes down to dotfiles/defaults.json.
    fs::create_symlink("dotfiles/defaults.json", middle);
    fs::create_symlink("../middle.json", link);

    files::writeAtomically(link, "new document");

    expectWrittenThroughLink("../middle.json");
    EXPECT_TRUE(fs::is_symlink(middle));
    // The home holds the middle link, so it must not keep a temporary file either.
    EXPECT_EQ(folderEntries(home.path()),
              (std::set<std::string>{"config", "dotfiles", "middle.json"}));
}

TEST_F(AtomicFileThroughLink, ALinkToNothingGetsItsFileCreated) {
    // A dotfile manager links first and lets the program write the first version.
    fs::create_symlink("../dotfiles/defaults.json", link);
    files::writeAtomically(link, "new document");
    expectWrittenThroughLink("../dotfiles/defaults.json");
}

TEST_F(AtomicFileThroughLink, ALinkToAMissingFolderOrALoopFailsAndChangesNothing) {
    struct Case {
        const char* kind;
        fs::path text;
        int code;
    };
    // The second link is itself named defaults.json and so points at itself, which gives ELOOP.
    // The first has no folder in which a file could be created.
    const std::vector<Case> cases{
        {"missing folder", "../nowhere/defaults.json", ENOENT},
        {"loop", "defaults.json", ELOOP},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        fs::remove(link);
        fs::create_symlink(c.text, link);
        try {
            files::writeAtomically(link, "new document");
            ADD_FAILURE() << "the write succeeded";
        } catch (const FileError& error) {
            EXPECT_EQ(error.code(), c.code) << error.message();
            // The message has to contain the path the caller passed, which is the one the user
            // knows.
            EXPECT_NE(error.message().find(link.string()), std::string::npos) << error.message();
        }
        EXPECT_TRUE(fs::is_symlink(link));
        EXPECT_EQ(fs::read_symlink(link), c.text);
        EXPECT_EQ(folderEntries(config), std::set<std::string>{"defaults.json"});
    }
}

} // namespace
} // namespace orvane
