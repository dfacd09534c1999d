#include "Orvane/Displays/DisplayManager.hpp"

#include "support/FakeDisplayServer.hpp"
#include "support/RecordingPorts.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace orvane::test {
namespace {

using nlohmann::json;

const std::string uuidA = "AAAAAAAA-0000-4000-8000-000000000001";
const std::string uuidB = "BBBBBBBB-0000-4000-8000-000000000002";
const std::string uuidC = "CCCCCCCC-0000-4000-8000-000000000003";

// The running application's manager and, made after it on the same user defaults, the
// manager of a command-line run that switches a display off and dies before switching it on.
class SharedRecord : public ::testing::Test {
protected:
    FakeDisplayServer server;
    MemoryDefaultsStore store;
    RecordingErrorLog errors;
    std::optional<DisplayManager> application;

    void SetUp() override {
        server.add({.id = 1, .uuid = uuidA, .screenName = "Left"});
        server.add({.id = 2, .uuid = uuidB, .screenName = "Middle"});
        server.add({.id = 3, .uuid = uuidC, .screenName = "Right"});
        application.emplace(server, store, errors);
        // The application has listed and acted once, as it does at launch.
        ASSERT_EQ(application->displays().size(), 3u);
    }

    void commandLineRunSwitchesOff(const std::string& uuid) {
        DisplayManager run(server, store, errors);
        run.setEnabled(false, uuid);
        run.verifyEnabled(false, uuid);
    }
};

TEST_F(SharedRecord, TheApplicationSeesAndListsADisplayAnotherProcessSwitchedOff) {
    commandLineRunSwitchesOff(uuidB);
    EXPECT_EQ(application->owned(), std::set<std::string>{uuidB});
    std::vector<std::string> listed;
    for (const auto& display : application->displays()) {
        listed.push_back(display.name + (display.active ? "" : " (dark)"));
    }
    EXPECT_EQ(listed, (std::vector<std::string>{"Left", "Middle (dark)", "Right"}));
}

TEST_F(SharedRecord, TheApplicationRestoresADisplayAnotherProcessSwitchedOff) {
    commandLineRunSwitchesOff(uuidB);
    commandLineRunSwitchesOff(uuidC);
    EXPECT_TRUE(application->restoreOwned().empty());
    EXPECT_TRUE(server.lit(2));
    EXPECT_TRUE(server.lit(3));
    EXPECT_TRUE(application->owned().empty());
    EXPECT_EQ(store.value(DisplayManager::ownedKey), json::array());
}

TEST_F(SharedRecord, AnEntryAnotherProcessDroppedIsNotRestoredAgain) {
    commandLineRunSwitchesOff(uuidB);
    ASSERT_EQ(application->owned(), std::set<std::string>{uuidB});
    // Another process brings it back and drops the entry; then the user switches it off with
    // the desktop's own settings. The application must not switch it on behind the user.
    {
        DisplayManager run(server, store, errors);
        EXPECT_TRUE(run.restoreOwned().empty());
    }
    server.display(2).active = false;
    server.clearLog();
    EXPECT_TRUE(application->restoreOwned().empty());
    EXPECT_FALSE(server.lit(2));
    EXPECT_EQ(server.log(), std::vector<std::string>{});
}

} // namespace
} // namespace orvane::test
