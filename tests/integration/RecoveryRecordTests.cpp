#include "Orvane/Displays/DisplayManager.hpp"
#include "Platform/Linux/FileDefaultsStore.hpp"
#include "support/ChildProcess.hpp"
#include "support/FakeDisplayServer.hpp"
#include "support/RecordingPorts.hpp"
#include "support/TemporaryFiles.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

namespace orvane::test {
namespace {

const std::string uuidA = "AAAAAAAA-0000-4000-8000-000000000001";
const std::string uuidB = "BBBBBBBB-0000-4000-8000-000000000002";
const std::string uuidC = "CCCCCCCC-0000-4000-8000-000000000003";

// Two processes of the same user (an application and a command-line run) share the defaults
// file. Each switches its own display off and on many times at once with the other, starting
// from the same stored record; both entries must be in the record at the end. This holds only
// while each manager changes the stored record by one entry instead of writing the set it
// read at start (the store's own lock against two writers is tested with FileDefaultsStore).
TEST(RecoveryRecord, TwoProcessesChangeTheStoredRecordByTheirOwnEntryNotByTheSetTheyRead) {
    TemporaryHome home(TemporaryHome::InMemory{});
    const auto file = home.path() / "defaults.json";
    int barrier[2];
    ASSERT_EQ(pipe(barrier), 0);

    const auto startProcess = [&](const std::string& mine) {
        return startChild([&, mine] {
            FakeDisplayServer server;
            server.add({.id = 1, .uuid = uuidA, .screenName = "Left"});
            server.add({.id = 2, .uuid = uuidB, .screenName = "Middle"});
            server.add({.id = 3, .uuid = uuidC, .screenName = "Right"});
            FileDefaultsStore store(file);
            RecordingErrorLog log;
            // Both managers read the (empty) record before either writes.
            DisplayManager manager(server, store, log);
            close(barrier[1]);
            char go = 0;
            if (read(barrier[0], &go, 1) != 1) {
                return 3;
            }
            for (int round = 0; round < 40; ++round) {
                manager.setEnabled(false, mine);
                manager.setEnabled(true, mine);
                manager.verifyEnabled(true, mine);
            }
            manager.setEnabled(false, mine);
            return 0;
        });
    };
    const pid_t first = startProcess(uuidA);
    const pid_t second = startProcess(uuidB);
    close(barrier[0]);
    ASSERT_EQ(write(barrier[1], "gg", 2), 2);
    close(barrier[1]);
    EXPECT_EQ(waitForChild(first), 0);
    EXPECT_EQ(waitForChild(second), 0);

    FileDefaultsStore store(file);
    EXPECT_EQ(store.value(DisplayManager::ownedKey), (nlohmann::json{uuidA, uuidB}));
    FakeDisplayServer server;
    RecordingErrorLog log;
    DisplayManager reader(server, store, log);
    EXPECT_EQ(reader.owned(), (std::set<std::string>{uuidA, uuidB}));
}

} // namespace
} // namespace orvane::test
