/*
 * Exercises a store that keeps settings as one JSON object in a file: where the file lives, what
 * reads and writes do to it, and how processes share it. The tests write through the store or the
 * `defaults::` helpers and then read the raw file, or put raw bytes there and ask the store. A
 * change replaces the file under a lock file beside it, so a second store object can stand in for
 * another process. The process tests fork real children, and two of them use pipes to make sure
 * the child holds the lock before the parent tries for it.
 */
#include "Platform/Linux/FileDefaultsStore.hpp"

#include "OrvaneCore/Files.hpp"
#include "OrvaneCore/UserDefaults.hpp"

#include "support/ChildProcess.hpp"
#include "support/Failures.hpp"
#include "support/TemporaryFiles.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace orvane {
namespace {

using nlohmann::json;
using test::readBytes;
using test::writeBytes;

class FileDefaults : public ::testing::Test {
protected:
    // Must stay the first member: members are initialised in declaration order, and the two paths
    // below are built from it.
    test::TemporaryHome home;
    // Only a path. Nothing creates the folder here, so a test that writes the file by itself
    // creates the folder first.
    std::filesystem::path folder = home.path() / ".config" / "io.orvane.Orvane";
    std::filesystem::path file = folder / "defaults.json";
};

TEST_F(FileDefaults, LivesInTheConfigHomeInAnOwnerOnlyFolder) {
    EXPECT_EQ(FileDefaultsStore::standardFile(), file);
    ::setenv("XDG_CONFIG_HOME", (home.path() / "elsewhere").c_str(), 1);
    EXPECT_EQ(FileDefaultsStore::standardFile(),
              home.path() / "elsewhere" / "io.orvane.Orvane" / "defaults.json");
    ::setenv("XDG_CONFIG_HOME", "relative/config", 1); // not absolute: ignored
    EXPECT_EQ(FileDefaultsStore::standardFile(), file);

    // XDG_CONFIG_HOME still holds the relative path at this point, so this store too falls back to
    // the folder under HOME.
    auto store = FileDefaultsStore::standard();
    EXPECT_FALSE(store.value("hasSeenSettings"));
    EXPECT_FALSE(std::filesystem::exists(home.path() / ".config")) << "reading created files";
    defaults::setHasSeenSettings(store, true);
    EXPECT_TRUE(defaults::hasSeenSettings(store));
    // The first write creates the whole chain, and the outer `.config` must also be closed to
    // other users, not just the store's own folder.
    EXPECT_EQ(test::permissions(home.path() / ".config"), 0700u);
    EXPECT_EQ(test::permissions(folder), 0700u);
    EXPECT_EQ(test::permissions(file), 0600u);
    EXPECT_EQ(json::parse(readBytes(file)), json({{"hasSeenSettings", true}}));
}

TEST_F(FileDefaults, WithoutAHomeReadsNothingAndRefusesWrites) {
    ::unsetenv("HOME");
    // Without a home there is no path at all, yet a store can still be made: its reads find
    // nothing and only a write throws.
    EXPECT_FALSE(FileDefaultsStore::standardFile());
    auto store = FileDefaultsStore::standard();
    EXPECT_FALSE(store.value("displayNames"));
    try {
        store.setValue("hasSeenSettings", true);
        ADD_FAILURE() << "a store without a file accepted a write";
    } catch (const Error& error) {
        EXPECT_NE(error.message().find("HOME"), std::string::npos) << error.message();
    }
}

TEST_F(FileDefaults, EachWriteChangesOnlyItsOwnKey) {
    std::filesystem::create_directories(folder);
    // One key the application does not know and one of its own with the wrong type; both must come
    // through the writes below unchanged.
    writeBytes(file, R"({"someoneElse": {"kept": [1, 2.5, null]}, "hasSeenSettings": "yes"})");
    FileDefaultsStore store(file);
    EXPECT_FALSE(defaults::hasSeenSettings(store)) << "a string is not a boolean";

    defaults::setDisplayNames(store, {{"A", "Left"}, {"B", "Right"}});
    defaults::setDisconnectedDisplayUUIDs(store, {"B", "A"});
    defaults::setDisplayIdentities(store, R"([{"id":1,"name":"Left","uuid":"A"}])");
    const auto stored = json::parse(readBytes(file));
    EXPECT_EQ(stored["someoneElse"], json::parse(R"({"kept": [1, 2.5, null]})"));
    EXPECT_EQ(stored["hasSeenSettings"], "yes");
    // A braced list whose items are all pairs starting with a string becomes a JSON object. The
    // list of two plain strings on the next line becomes an array.
    EXPECT_EQ(stored["displayNames"], json({{"A", "Left"}, {"B", "Right"}}));
    // The UUIDs are a set, so they are written in sorted order: B and A go in, A and B come out.
    EXPECT_EQ(stored["disconnectedDisplayUUIDs"], json({"A", "B"}));
    // The identities are kept as one string holding JSON text, not as a nested array.
    EXPECT_EQ(stored["displayIdentities"], R"([{"id":1,"name":"Left","uuid":"A"}])");

    // A second store on the same file (another process) sees every key.
    FileDefaultsStore other(file);
    EXPECT_EQ(defaults::displayNames(other).at("B"), "Right");
    EXPECT_EQ(defaults::disconnectedDisplayUUIDs(other), (std::set<std::string>{"A", "B"}));
    // `update` hands the function the present value, or nothing for a missing key, and returns
    // what it stored. The missing counter becomes 1 here.
    EXPECT_EQ(other.update("counter",
                           [](const std::optional<json>& v) {
                               return v ? json(v->get<int>() + 1) : json(1);
                           }),
              json(1));
    // This store read the file before `other` changed it, and must still start from the 1 now in
    // the file; working from its own older document would give 1 again instead of 2.
    EXPECT_EQ(store.update("counter",
                           [](const std::optional<json>& v) {
                               return v ? json(v->get<int>() + 1) : json(1);
                           }),
              json(2));
}

// A store parses the file once and keeps the document while the file stays the same; every
// way the file can change under it must still show at the next read, whether the document
// was kept (a file last changed long ago) or not (a file just written, whose time may not
// move with the next change).
TEST_F(FileDefaults, AStoreSeesEveryChangeMadeToTheFileAfterItReadIt) {
    // Opening with "r+" keeps the inode and the old bytes, and `ftruncate` sets the length to that
    // of the new text. The text may still be in the stream's buffer at that point; `fclose` writes
    // it out.
    const auto editInPlace = [&](const std::string& text) {
        std::FILE* f = std::fopen(file.c_str(), "r+");
        ASSERT_NE(f, nullptr);
        std::fwrite(text.data(), 1, text.size(), f);
        ASSERT_EQ(::ftruncate(fileno(f), static_cast<off_t>(text.size())), 0);
        std::fclose(f);
    };
    for (const bool old : {true, false}) {
        SCOPED_TRACE(old ? "a file last changed an hour ago" : "a file just written");
        std::filesystem::create_directories(folder);
        writeBytes(file, R"({"key": "aaaa"})");
        if (old) {
            std::filesystem::last_write_time(file, std::filesystem::file_time_type::clock::now() -
                                                       std::chrono::hours(1));
        }
        FileDefaultsStore store(file);
        ASSERT_EQ(store.value("key"), json("aaaa"));

        // Edited in place: the same inode and the same size.
        editInPlace(R"({"key": "bbbb"})");
        // Both texts are 15 bytes long, so neither size nor inode gives the change away.
        EXPECT_EQ(store.value("key"), json("bbbb"));

        FileDefaultsStore other(file); // another process, replacing the file
        other.setValue("key", "cccc");
        EXPECT_EQ(store.value("key"), json("cccc"));

        writeBytes(file, "{ damaged");
        // A document kept from the earlier read must not be served once the file no longer parses,
        // and the write below is refused for the same reason.
        EXPECT_FALSE(store.value("key"));
        EXPECT_THROW(store.setValue("key", "dddd"), Error);
        std::filesystem::remove(file);
        EXPECT_FALSE(store.value("key"));
        // A missing file, unlike a damaged one, counts as empty settings, so writing works again
        // and creates it anew.
        store.setValue("key", "eeee");
        EXPECT_EQ(other.value("key"), json("eeee"));
        std::filesystem::remove(file);
    }
}

TEST_F(FileDefaults, StoringTheValueAKeyAlreadyHoldsLeavesTheFileUntouched) {
    FileDefaultsStore store(file);
    defaults::setDisplayNames(store, {{"A", "Left"}});
    defaults::setDisconnectedDisplayUUIDs(store, {"A"});
    // The stamp shows whether the file was replaced or modified; the folder's entries show whether
    // a write left another file behind.
    const auto before = test::stamp(file);
    const auto entries = test::folderEntries(folder);

    defaults::setDisplayNames(store, {{"A", "Left"}});
    defaults::setDisconnectedDisplayUUIDs(store, {"A"});
    // The key was stored above, so the function gets a value and can dereference it. Returning it
    // unchanged must count as no change.
    store.update("displayNames", [](const std::optional<json>& v) { return *v; });
    EXPECT_EQ(test::stamp(file), before);
    EXPECT_EQ(test::folderEntries(folder), entries);

    defaults::setDisplayNames(store, {{"A", "Renamed"}});
    // A real change puts a new file in place of the old one, hence the new inode. It also shows
    // that the stamp would have caught a rewrite above.
    EXPECT_NE(test::stamp(file).inode, before.inode);
}

// Content that is not a readable settings object: no key has a value, and writes are refused
// without changing a byte, so that the user's settings can still be repaired by hand.
TEST_F(FileDefaults, AnUnreadableFileGivesNoValuesAndIsNeverReplaced) {
    const std::string deep = std::string(100, '[') + std::string(100, ']');
    // Each case but one contains a well-formed `hasSeenSettings` entry or its name, so a lenient
    // reader could pick something out; the store must refuse the document as a whole. In the
    // overflow case, 1e999 is beyond the largest double, about 1.8e308.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"truncated", R"({"hasSeenSettings": tr)"},
        {"array", R"([{"hasSeenSettings": true}])"},
        {"string", R"("hasSeenSettings")"},
        {"duplicate", R"({"hasSeenSettings": true, "hasSeenSettings": false})"},
        {"invalid UTF-8", "{\"displayNames\": {\"A\": \"\xff\xfe\"}, \"hasSeenSettings\": true}"},
        {"deep", "{\"hasSeenSettings\": true, \"x\": " + deep + "}"},
        {"trailing", R"({"hasSeenSettings": true} {})"},
        {"overflow", R"({"hasSeenSettings": true, "n": 1e999})"},
    };
    std::filesystem::create_directories(folder);
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        writeBytes(file, bytes);
        FileDefaultsStore store(file);
        EXPECT_FALSE(store.value("hasSeenSettings"));
        EXPECT_FALSE(defaults::hasSeenSettings(store));
        try {
            defaults::setDisplayNames(store, {{"A", "Left"}});
            ADD_FAILURE() << "an unreadable settings file was replaced";
        } catch (const Error& error) {
            EXPECT_NE(error.message().find(file.string()), std::string::npos) << error.message();
        }
        EXPECT_EQ(readBytes(file), bytes);
        // The refused write still took the lock, which leaves `defaults.lock` behind, but no
        // half-written file may remain beside it.
        EXPECT_EQ(test::folderEntries(folder),
                  (std::set<std::string>{"defaults.json", "defaults.lock"}));
    }

    // A directory under the file's name exists but cannot be read as a file. It must be treated
    // like damaged content, not like a missing file that a write may create.
    std::filesystem::remove(file);
    std::filesystem::create_directory(file);
    FileDefaultsStore store(file);
    EXPECT_FALSE(store.value("hasSeenSettings"));
    EXPECT_THROW(store.setValue("hasSeenSettings", true), Error);
    EXPECT_TRUE(std::filesystem::is_directory(file));
}

TEST_F(FileDefaults, AnEmptyFileHoldsNothingAndCanBeWritten) {
    std::filesystem::create_directories(folder);
    // Zero bytes are not valid JSON, but there is nothing in them to lose, so this case is treated
    // like a missing file rather than a damaged one.
    writeBytes(file, "");
    FileDefaultsStore store(file);
    EXPECT_FALSE(store.value("hasSeenSettings"));
    defaults::setHasSeenSettings(store, true);
    // A new store has no document in memory, so the value must come from the disk.
    EXPECT_TRUE(defaults::hasSeenSettings(FileDefaultsStore(file)));
}

// Two processes (the application and a command-line run) write different keys at the same
// time: with the read-modify-write under the lock neither loses the other's last value.
TEST(FileDefaultsProcesses, TwoProcessesWritingDifferentKeysKeepBothLastValues) {
    test::TemporaryHome home{test::TemporaryHome::InMemory{}};
    const auto folder = home.path() / "config";
    const auto file = folder / "defaults.json";
    constexpr int writes = 3000;
    const auto writer = [&](const std::string& key) {
        return test::startChild([&, key] {
            // Made inside the child, so the two processes share no open lock file: an `flock` lock
            // belongs to the open file and would be shared by processes that inherited it.
            FileDefaultsStore store(file);
            for (int i = 1; i <= writes; ++i) {
                store.setValue(key, i);
            }
            return 0;
        });
    };
    const pid_t first = writer("first");
    const pid_t second = writer("second");
    EXPECT_EQ(test::waitForChild(first), 0);
    EXPECT_EQ(test::waitForChild(second), 0);

    FileDefaultsStore store(file);
    // Were the file read outside the lock, one process could write back an older document, say
    // with the other's key at 2999 after it had stored 3000, and that last value would be lost.
    EXPECT_EQ(store.value("first"), json(writes));
    EXPECT_EQ(store.value("second"), json(writes));
    EXPECT_EQ(test::folderEntries(folder),
              (std::set<std::string>{"defaults.json", "defaults.lock"}));
}

// A process that keeps the lock (stopped, or stuck) must not hang every writer: a write waits
// its bounded time, counted here in steps rather than waited, then fails with a sentence that
// names the files, and changes nothing.
TEST(FileDefaultsProcesses, AWriterWaitsForALockHeldElsewhereOnlyABoundedTime) {
    test::TemporaryHome home{test::TemporaryHome::InMemory{}};
    const auto folder = home.path() / "config";
    const auto file = folder / "defaults.json";
    const auto lock = folder / "defaults.lock";
    // Created before the child starts, because its `open` can create the lock file but not the
    // folder.
    std::filesystem::create_directories(folder);
    test::writeBytes(file, "{\"kept\": 1}\n");
    int ready[2];
    int release[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(release), 0);
    // `ready` tells the parent that the lock is taken, and `release` tells the child to let go.
    // Each side closes the ends it does not use: a read reports the end only when every copy of
    // the writing end is closed, so a copy left in the child would keep it waiting forever.
    const pid_t holder = test::startChild([&] {
        ::close(ready[0]);
        ::close(release[1]);
        // Takes the lock with plain system calls instead of a store, which ties the test to the
        // actual lock file and to `flock`.
        const int fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0 || ::flock(fd, LOCK_EX) != 0) {
            return 1;
        }
        char byte = 1;
        if (::write(ready[1], &byte, 1) != 1) {
            return 2;
        }
        // Holds the lock until the test closes its end.
        while (::read(release[0], &byte, 1) > 0) {
        }
        return 0;
    });
    ::close(ready[1]);
    ::close(release[0]);
    char byte = 0;
    // Blocks until the child has the lock. If the child fails first, its end closes with it and
    // the read returns 0 instead of hanging.
    ASSERT_EQ(::read(ready[0], &byte, 1), 1) << "the holder did not take the lock";
    ::close(ready[0]);

    std::vector<std::chrono::milliseconds> pauses;
    // The total wait, the pause between attempts, and the function called in place of sleeping,
    // which here only notes each pause.
    const FileDefaultsStore::LockPatience patience{
        std::chrono::milliseconds(5000), std::chrono::milliseconds(50),
        [&](std::chrono::milliseconds step) { pauses.push_back(step); }};
    FileDefaultsStore store(file, patience);
    EXPECT_EQ(test::failureOf([&] { store.setValue("hasSeenSettings", true); }),
              "Orvane could not save its settings in “" + file.string() +
                  "” because another process has kept its lock “" + lock.string() +
                  "” for 5 seconds.");
    // 5000 ms in pauses of 50 ms make 100 pauses, and the 5 seconds in the sentence come from the
    // same limit.
    EXPECT_EQ(pauses, std::vector<std::chrono::milliseconds>(100, std::chrono::milliseconds(50)));
    EXPECT_EQ(test::readBytes(file), "{\"kept\": 1}\n");

    ::close(release[1]);
    EXPECT_EQ(test::waitForChild(holder), 0);
    // The child's exit released its lock, so the same store must now succeed at the first attempt,
    // without a pause, and keep the key that was there before.
    pauses.clear();
    store.setValue("hasSeenSettings", true);
    EXPECT_TRUE(pauses.empty());
    EXPECT_EQ(store.value("kept"), json(1));
    EXPECT_EQ(store.value("hasSeenSettings"), json(true));
}

// A named lock is held by one process at a time: another waits its bounded time for it and then
// fails with a sentence, while writes of the defaults (under their own lock) go on meanwhile.
TEST(FileDefaultsProcesses, ANamedLockIsHeldByOneProcessAtATime) {
    test::TemporaryHome home{test::TemporaryHome::InMemory{}};
    const auto file = home.path() / "config" / "defaults.json";
    int ready[2];
    int release[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(release), 0);
    const pid_t holder = test::startChild([&] {
        ::close(ready[0]);
        ::close(release[1]);
        FileDefaultsStore store(file);
        // The lock lasts as long as the returned handle, so `held` has to stay in scope until the
        // loop below ends.
        const auto held = store.holdExclusively("layout-change");
        char byte = 1;
        if (!held || ::write(ready[1], &byte, 1) != 1) {
            return 2;
        }
        while (::read(release[0], &byte, 1) > 0) {
        }
        return 0;
    });
    ::close(ready[1]);
    ::close(release[0]);
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1) << "the holder did not take the lock";
    ::close(ready[0]);

    int pauses = 0;
    // 1000 ms in pauses of 50 ms give the 20 pauses expected below.
    FileDefaultsStore store(file, {std::chrono::milliseconds(1000), std::chrono::milliseconds(50),
                                   [&](std::chrono::milliseconds) { ++pauses; }});
    const std::string failure =
        test::failureOf([&] { const auto held = store.holdExclusively("layout-change"); });
    EXPECT_NE(failure.find("layout-change.lock"), std::string::npos) << failure;
    EXPECT_EQ(pauses, 20);
    // The child still holds `layout-change` here, so this write and the lock with another name
    // show that neither waits for it.
    store.setValue("hasSeenSettings", true);
    EXPECT_NE(store.holdExclusively("another-lock"), nullptr);

    ::close(release[1]);
    EXPECT_EQ(test::waitForChild(holder), 0);
    pauses = 0;
    // The handle is a temporary and is released at the end of the statement; what counts is that
    // it was granted without a pause.
    EXPECT_NE(store.holdExclusively("layout-change"), nullptr);
    EXPECT_EQ(pauses, 0);
    EXPECT_EQ(store.value("hasSeenSettings"), json(true));
}

} // namespace
} // namespace orvane
