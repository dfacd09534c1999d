/*
 * Exercises the file helpers against a real file system: atomic replacement, creation of private
 * folders, and reading or probing paths that are not plain files. Failures are provoked by real
 * conditions such as folder permissions, a file-size limit or a path of the wrong type, and then
 * both the error and what is left on disk are checked. To observe flushing, the program defines
 * its own fsync, which notes paths in a thread-local list while a test has set one and then makes
 * the system call.
 */
#include "OrvaneCore/Files.hpp"

#include "support/TemporaryFiles.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {
// The paths this thread flushes while a test records them.
thread_local std::vector<std::string>* flushedPaths = nullptr;
} // namespace

// Every fsync of this program comes here first (the program's own definition wins over the C
// library's), so that a test can see what was flushed, and in which order.
extern "C" int fsync(int fd) {
    // Null except while a test is recording, so other flushes pass straight through.
    if (flushedPaths != nullptr) {
        std::error_code error;
        // The link under /proc/self/fd gives the name the file has at this moment, so a file
        // flushed before its rename is noted under its temporary name. The error_code overload
        // turns a failed lookup into an empty string instead of an exception.
        flushedPaths->push_back(
            std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), error).string());
    }
    // Goes to the kernel directly, since calling fsync here would call this function again.
    return static_cast<int>(::syscall(SYS_fsync, fd));
}

namespace orvane {
namespace {

using test::folderEntries;
using test::readBytes;
using test::writeBytes;

class AtomicFile : public ::testing::Test {
protected:
    test::TemporaryHome home;
    std::filesystem::path folder = home.path() / "data";
    std::filesystem::path target = folder / "presets.json";

    void SetUp() override {
        std::filesystem::create_directory(folder);
        writeBytes(target, "old document");
    }

    // The old document is whole and nothing but it is in the folder.
    void expectUntouched() {
        EXPECT_EQ(readBytes(target), "old document");
        EXPECT_EQ(folderEntries(folder), std::set<std::string>{"presets.json"});
    }
};

TEST_F(AtomicFile, ReplacesTheDocumentWithOwnerOnlyPermissionsAndLeavesNothingElse) {
    const auto before = test::stamp(target);
    files::writeAtomically(target, "new document");
    EXPECT_EQ(readBytes(target), "new document");
    // The new file is written beside the old one while that still exists, so the two cannot share
    // an inode number.
    EXPECT_NE(test::stamp(target).inode, before.inode)
        << "the file must be replaced, not rewritten";
    EXPECT_EQ(test::permissions(target), 0600u);
    EXPECT_EQ(folderEntries(folder), std::set<std::string>{"presets.json"});

    // Neither a missing target nor an empty document is an error; the result is a file of no
    // bytes.
    files::writeAtomically(folder / "fresh.json", "");
    EXPECT_EQ(readBytes(folder / "fresh.json"), "");
}

TEST_F(AtomicFile, FlushesTheNewFileBeforeItsRenameAndTheFolderAfterIt) {
    std::vector<std::string> flushed;
    // Only flushes made on this thread are seen. The pointer is cleared again before the checks,
    // as it refers to a local list.
    flushedPaths = &flushed;
    files::writeAtomically(target, "new document");
    flushedPaths = nullptr;
    ASSERT_EQ(flushed.size(), 2u) << ::testing::PrintToString(flushed);
    // Flushed while it still had its temporary name, that is before the rename.
    const auto real = std::filesystem::canonical(folder);
    // /proc reports resolved paths, hence the comparison with the canonical folder.
    EXPECT_TRUE(flushed[0].starts_with((real / ".presets.json.tmp-").string())) << flushed[0];
    EXPECT_EQ(flushed[1], real.string());
    EXPECT_EQ(readBytes(target), "new document");
}

TEST_F(AtomicFile, AReadOnlyFolderKeepsTheOldFileAndNoTemporaryFile) {
    // Mode 0500 allows listing and entering the folder but not adding or renaming entries, so the
    // temporary file cannot be created there.
    ASSERT_EQ(::chmod(folder.c_str(), 0500), 0);
    {
        // Root is not held back by mode bits, so the write has to run without that privilege for
        // EACCES to appear.
        test::WithoutPermissionOverride unprivileged;
        try {
            files::writeAtomically(target, "new document");
            ADD_FAILURE() << "writing into a read-only folder succeeded";
        } catch (const FileError& error) {
            EXPECT_EQ(error.code(), EACCES);
            EXPECT_NE(error.message().find(target.string()), std::string::npos) << error.message();
            EXPECT_EQ(error.message().back(), '.');
        }
    }
    expectUntouched();
}

TEST_F(AtomicFile, AWriteThatFailsHalfwayRemovesItsTemporaryFile) {
    // A file-size limit below the document's size makes write() fail after the temporary file
    // exists, the one failure that needs cleaning up.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    // Crossing RLIMIT_FSIZE raises SIGXFSZ, which ends the process by default; with the signal
    // ignored, write() returns EFBIG instead.
    rlimit previous{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &previous), 0);
    rlimit small = previous;
    // Only the soft limit is lowered, because an unprivileged process could not raise the hard one
    // again. Of the 33 bytes below, the kernel accepts 4 and refuses the rest.
    small.rlim_cur = 4;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // Kept for later rather than checked in the handler, so that the limit and the signal handler
    // are restored before any check can print. If the write succeeds, the code stays 0 and the
    // EFBIG check fails.
    int code = 0;
    try {
        files::writeAtomically(target, "a document longer than four bytes");
    } catch (const FileError& error) {
        code = error.code();
    }
    ::setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousHandler);
    EXPECT_EQ(code, EFBIG);
    expectUntouched();
}

TEST_F(AtomicFile, AFolderAtTheTargetIsAnErrorAndStaysAsItWas) {
    const auto occupied = folder / "occupied";
    std::filesystem::create_directory(occupied);
    writeBytes(occupied / "inside", "x");
    // A plain file cannot be renamed over a folder. The listing below also shows that the attempt
    // leaves no temporary file.
    EXPECT_THROW(files::writeAtomically(occupied, "new document"), FileError);
    EXPECT_TRUE(std::filesystem::is_directory(occupied));
    EXPECT_EQ(readBytes(occupied / "inside"), "x");
    EXPECT_EQ(folderEntries(folder), (std::set<std::string>{"occupied", "presets.json"}));
}

TEST_F(AtomicFile, AMissingFolderIsAnError) {
    // The writer does not create parent folders; that is left to createPrivateFolders.
    EXPECT_THROW(files::writeAtomically(folder / "missing" / "x.json", "{}"), FileError);
    EXPECT_FALSE(std::filesystem::exists(folder / "missing"));
}

TEST(PrivateFolders, CreatesMissingFoldersOwnerOnlyAndLeavesExistingOnesAlone) {
    test::TemporaryHome home;
    const auto existing = home.path() / "shared";
    std::filesystem::create_directory(existing);
    ::chmod(existing.c_str(), 0755);

    files::createPrivateFolders(existing / "a" / "b");
    files::createPrivateFolders(existing / "a" / "b"); // existing already: no error
    EXPECT_TRUE(std::filesystem::is_directory(existing / "a" / "b"));
    // The mode was set with chmod, so the umask has no part in the value compared here.
    EXPECT_EQ(test::permissions(existing), 0755u);
    EXPECT_EQ(test::permissions(existing / "a"), 0700u);
    EXPECT_EQ(test::permissions(existing / "a" / "b"), 0700u);

    writeBytes(existing / "file", "x");
    // A plain file in the middle of the path cannot be entered, and it must not be replaced by a
    // folder.
    EXPECT_THROW(files::createPrivateFolders(existing / "file" / "c"), FileError);
    EXPECT_EQ(readBytes(existing / "file"), "x");
}

TEST(ReadFile, RefusesWhatIsNotARegularFile) {
    test::TemporaryHome home;
    const auto fifo = home.path() / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Without a writer, a blocking open of a pipe would hang here.
    EXPECT_THROW(files::readFile(fifo), FileError);

    try {
        files::readFile(home.path());
        ADD_FAILURE() << "a folder was read as a file";
    } catch (const FileError& error) {
        EXPECT_EQ(error.code(), EISDIR);
    }
    try {
        files::readFile(home.path() / "missing");
        ADD_FAILURE() << "a missing file was read";
    } catch (const FileError& error) {
        EXPECT_EQ(error.code(), ENOENT);
    }
    EXPECT_FALSE(files::exists(home.path() / "missing"));
    // Unlike readFile, exists accepts an entry of another type, such as this pipe.
    EXPECT_TRUE(files::exists(fifo));
    writeBytes(home.path() / "plain", "");
    // A lookup below a plain file fails with ENOTDIR, which is reported rather than taken to mean
    // that the path is absent.
    EXPECT_THROW(files::exists(home.path() / "plain" / "below"), FileError);
}

} // namespace
} // namespace orvane
