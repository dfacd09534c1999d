#include "Orvane/Displays/DisplayManager.hpp"

#include "support/Failures.hpp"
#include "support/FakeDisplayServer.hpp"
#include "support/RecordingPorts.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

namespace orvane::test {
namespace {

using nlohmann::json;

const std::string left = "AAAAAAAA-0000-4000-8000-000000000001";
// The UUIDs one cloned monitor is reported under: alone, and told apart from its clone.
const std::string alone = "C0C0C0C0-0000-4000-8000-000000000000";
const std::string onPort2 = "C0C0C0C0-0000-4000-8000-000000000002";
const std::string onPort3 = "C0C0C0C0-0000-4000-8000-000000000003";
const std::string other = "DDDDDDDD-0000-4000-8000-000000000004";

// Display 2 was switched off (and recorded) under `recorded` by a run that died; since then
// the server reports it under another UUID, as when its clone was plugged in or unplugged.
class RecordedIdentity : public ::testing::Test {
protected:
    FakeDisplayServer server;
    MemoryDefaultsStore store;
    RecordingErrorLog errors;
    std::optional<DisplayManager> manager;

    void recordDark(const std::string& recorded, const std::string& reportedNow) {
        server.add({.id = 1, .uuid = left, .screenName = "Left"});
        server.add({.id = 2, .uuid = reportedNow, .screenName = "Clone", .active = false});
        store.setValue(DisplayManager::ownedKey, json{recorded});
        store.setValue(DisplayManager::namesKey, json{{left, "Left"}, {recorded, "Clone"}});
        store.setValue(DisplayManager::identitiesKey,
                       encodeIdentities({{1, left, "Left"}, {2, recorded, "Clone"}}));
    }

    DisplayManager& make() {
        manager.emplace(server, store, errors);
        return *manager;
    }

    std::vector<std::string> listing() {
        std::vector<std::string> result;
        for (const auto& d : manager->displays()) {
            result.push_back(std::to_string(d.id) + ":" + d.uuid.substr(0, 8) + d.uuid.substr(34) +
                             ":" + d.name + (d.active ? "" : " (dark)"));
        }
        return result;
    }
};

TEST_F(RecordedIdentity, ADarkCloneComesBackUnderItsRecordedUuidWhicheverWayItsUuidChanged) {
    struct Case {
        const char* what;
        std::string recorded;
        std::string reportedNow;
        std::optional<std::string> cloneNow; // the UUID of a clone plugged in as display 3
    };
    const std::vector<Case> cases = {
        {"its clone was unplugged", onPort2, alone, std::nullopt},
        {"a clone was plugged in", alone, onPort2, onPort3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        server = FakeDisplayServer{};
        store = MemoryDefaultsStore{};
        recordDark(c.recorded, c.reportedNow);
        if (c.cloneNow) {
            server.add({.id = 3, .uuid = *c.cloneNow, .screenName = "Clone"});
        }
        make();
        const std::string dark = "2:" + c.recorded.substr(0, 8) + c.recorded.substr(34);
        const auto before = listing();
        // With its clone beside it the name also carries its place: "Clone (1)".
        const auto listedAs = [](const std::vector<std::string>& listed, const std::string& start,
                                 bool dark) {
            return std::any_of(listed.begin(), listed.end(), [&](const std::string& entry) {
                return entry.starts_with(start + ":Clone") && entry.ends_with(" (dark)") == dark;
            });
        };
        EXPECT_TRUE(listedAs(before, dark, true)) << ::testing::PrintToString(before);

        EXPECT_TRUE(manager->restoreOwned().empty());
        EXPECT_TRUE(server.lit(2));
        EXPECT_TRUE(manager->owned().empty());
        // Back on and out of the record, it goes by what the server reports.
        const auto after = listing();
        const std::string now = "2:" + c.reportedNow.substr(0, 8) + c.reportedNow.substr(34);
        EXPECT_TRUE(listedAs(after, now, false)) << ::testing::PrintToString(after);
    }
}

TEST_F(RecordedIdentity, RecoveryByNumberFindsADarkCloneWhoseUuidChanged) {
    recordDark(onPort2, alone);
    make().recoverLegacyDisplay(2, onPort2);
    EXPECT_TRUE(server.lit(2));
    manager->verifyEnabled(true, onPort2);
    EXPECT_TRUE(manager->owned().empty());
}

TEST_F(RecordedIdentity, AnotherMonitorOnTheNumberIsNotTakenForTheRecordedOne) {
    struct Case {
        const char* what;
        std::function<void(FakeDisplayServer&)> arrange;
        std::vector<std::string> listed;
    };
    const std::vector<Case> cases = {
        // Lit with a name of its own: a different monitor took over the connector.
        {"another monitor, lit",
         [](FakeDisplayServer& s) {
             s.display(2).active = true;
             s.display(2).screenName = "Stranger";
         },
         {"1:AAAAAAAA01:Left", "2:DDDDDDDD04:Stranger"}},
        // The recorded UUID is reported by another display: the monitor moved there.
        {"the recorded monitor moved",
         [](FakeDisplayServer& s) {
             s.add({.id = 3, .uuid = onPort2, .screenName = "Clone", .active = false});
         },
         {"3:C0C0C0C002:Clone (dark)", "2:DDDDDDDD04:External Display 2 (dark)",
          "1:AAAAAAAA01:Left"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        server = FakeDisplayServer{};
        store = MemoryDefaultsStore{};
        recordDark(onPort2, other);
        c.arrange(server);
        make();
        EXPECT_EQ(listing(), c.listed);
        EXPECT_EQ(failureOf([&] { manager->recoverLegacyDisplay(2, onPort2); }),
                  "This display ID now belongs to a different display.");
        EXPECT_EQ(manager->owned(), std::set<std::string>{onPort2});
    }
}

TEST_F(RecordedIdentity, AUuidThatLeftTheRecordIsNotKept) {
    recordDark(onPort2, alone);
    store.setValue(DisplayManager::ownedKey, json::array());
    server.display(2).active = true;
    make();
    EXPECT_EQ(listing(), (std::vector<std::string>{"2:C0C0C0C000:Clone", "1:AAAAAAAA01:Left"}));
}

} // namespace
} // namespace orvane::test
