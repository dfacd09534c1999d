/*
 * Exercises DisplayManager against a scripted display server: listing and naming displays,
 * switching them, verifying a switch and restoring displays that were left dark. In the fixture,
 * server calls and writes of the recovery record go into one log, so a test can compare the order
 * of steps as well as the outcome. The rule behind many of the tests is that a display's UUID is
 * stored before it goes dark and leaves the record only once the display reads lit. Stored values
 * are planted before the manager is made, so that it starts from them.
 */
#include "Orvane/Displays/DisplayManager.hpp"

#include "OrvaneCore/Errors.hpp"
#include "support/Failures.hpp"
#include "support/FakeDisplayServer.hpp"
#include "support/RecordingPorts.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>

namespace orvane::test {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using Log = std::vector<std::string>;

// Their order A, B, C matters where a stored record is compared, because the set is written
// sorted.
const std::string uuidA = "AAAAAAAA-0000-4000-8000-000000000001";
const std::string uuidB = "BBBBBBBB-0000-4000-8000-000000000002";
const std::string uuidC = "CCCCCCCC-0000-4000-8000-000000000003";

// The key of the recovery record, a JSON array of UUIDs; in the log its writes appear as "store
// disconnectedDisplayUUIDs=...".
constexpr const char* owned = DisplayManager::ownedKey;

// A server, store and manager of their own for one row of a table: `displays` attached and
// `ownedUuid` in the recovery record; with `unwritable`, the manager's store refuses writes.
struct FreshManager {
    // The manager works on the server and a store, and the unwritable store wraps the plain one.
    // Members are destroyed in reverse order, so the manager has to stay last to go first.
    FakeDisplayServer server;
    MemoryDefaultsStore store;
    UnwritableDefaultsStore unwritableStore{store};
    std::unique_ptr<DisplayManager> manager;

    FreshManager(const std::vector<FakeDisplay>& displays, const std::string& ownedUuid,
                 ErrorLog& log, bool unwritable = false) {
        for (const auto& d : displays) {
            server.add(d);
        }
        // Written through the plain store, so the entry exists even in a row whose manager cannot
        // write. The braces make a one-element array, the form the record is stored in.
        store.setValue(owned, json{ownedUuid});
        // The cast gives both branches of the conditional the common type DefaultsStore; without
        // it the two unrelated store classes would not match.
        manager = std::make_unique<DisplayManager>(
            server, unwritable ? static_cast<DefaultsStore&>(unwritableStore) : store, log);
    }
};

class DisplayManagerTest : public ::testing::Test {
protected:
    // A table row starts from empty defaults with only the lit display "Left" (1, uuidA).
    void startRow() {
        // Assigning a new value keeps the object in place, so `defaults`, which wraps it, now sees
        // the emptied store. The server also lives through all rows, which is why numbers 1 and 2
        // are removed; a row that adds another number has to remove it itself.
        memory = MemoryDefaultsStore{};
        server.remove(1);
        server.remove(2);
        server.add({.id = 1, .uuid = uuidA, .screenName = "Left"});
    }

    // The server reads this through the lambda, so a test lets a delayed switch show by setting it
    // forward.
    std::chrono::nanoseconds now{0};
    FakeDisplayServer server{[this] { return now; }};
    MemoryDefaultsStore memory;
    // Notes writes of the recovery record alone. The name and identity caches are written through
    // the same store, but leave no entry in the log.
    NotingDefaultsStore defaults{memory, {owned}, [this](std::string e) { server.note(e); }};
    RecordingErrorLog errors;
    std::unique_ptr<DisplayManager> manager;

    DisplayManager& make() {
        // Making a second manager on the same server and store acts like a restart: whatever the
        // new one knows it has from the stored values.
        manager = std::make_unique<DisplayManager>(server, defaults, errors);
        return *manager;
    }

    // Two lit external displays, 1 (A, "Left") and 2 (B, "Right").
    void twoDisplays() {
        server.add({.id = 1, .uuid = uuidA, .screenName = "Left"});
        server.add({.id = 2, .uuid = uuidB, .screenName = "Right"});
    }

    // Calls displays(), which adds a listing to the server log and writes the caches again. Take
    // the log before calling this if the exact calls matter.
    std::vector<std::string> names() {
        std::vector<std::string> result;
        for (const auto& d : manager->displays()) {
            result.push_back(std::to_string(d.id) + ":" + d.name + (d.active ? "" : " (dark)"));
        }
        return result;
    }

    // Reads past the manager, so it shows what another process would find. An absent value means
    // the key was never written, which differs from an empty record.
    std::optional<json> stored(const std::string& key) { return memory.value(key); }
};

// --- Construction and binding -------------------------------------------------------------

TEST_F(DisplayManagerTest, AsksTheServerOnceWhatItCanDoAndRefusesToSwitchWithoutIt) {
    for (const bool switches : {false, true}) {
        for (const bool listsSwitchedOff : {false, true}) {
            SCOPED_TRACE("switches=" + std::to_string(switches) +
                         " listsSwitchedOff=" + std::to_string(listsSwitchedOff));
            FakeDisplayServer fake;
            fake.add({.id = 1, .uuid = uuidA, .screenName = "Left"});
            fake.add({.id = 2, .uuid = uuidB, .screenName = "Right"});
            fake.setAbilities(switches, listsSwitchedOff);
            MemoryDefaultsStore store;
            DisplayManager subject(fake, store, errors);
            // What the server says later does not change what the manager found.
            fake.setAbilities(!switches, !listsSwitchedOff);
            EXPECT_EQ(subject.canConfigure(), switches);
            EXPECT_EQ(subject.canListAll(), listsSwitchedOff);

            EXPECT_EQ(subject.displays().size(), 2u);
            // takeLog also empties the log, so each comparison covers just the calls made since
            // the previous one. Asking for the abilities leaves no entry.
            EXPECT_EQ(fake.takeLog(), (Log{"displays"}));

            if (switches) {
                subject.setEnabled(false, uuidB);
                // The record is written here too, but this store is a plain one that notes
                // nothing, so no store entry appears between the listing and begin.
                EXPECT_EQ(fake.takeLog(), (Log{"displays", "begin", "set(2,off)", "complete"}));
            } else {
                EXPECT_EQ(failureOf([&] { subject.setEnabled(false, uuidB); }),
                          "Display controls are unavailable on this display server.");
                // The refusal comes first of all: the server is not even listed, and no record is
                // written for a switch that cannot happen.
                EXPECT_EQ(fake.takeLog(), Log{});
                EXPECT_EQ(store.value(owned), std::nullopt);
            }
        }
    }
}

TEST_F(DisplayManagerTest, LoadsStoredCachesAndTreatsMalformedOnesAsEmpty) {
    // Display 5 tells no UUID, so it can be listed only through a stored identity for its number.
    server.add({.id = 5, .uuid = std::nullopt});
    server.add({.id = 6, .uuid = uuidB, .active = false});
    memory.setValue(owned, json{uuidB});
    memory.setValue(DisplayManager::namesKey, json{{uuidB, "Desk"}});
    // Two entries carry the number 5; the later one counts, which gives the name "Newer" below.
    memory.setValue(DisplayManager::identitiesKey, R"([{"id":5,"uuid":")" + uuidA +
                                                       R"(","name":"Old"},{"id":5,"uuid":")" +
                                                       uuidA + R"(","name":"Newer"}])");
    make();
    EXPECT_EQ(manager->owned(), std::set<std::string>{uuidB});
    EXPECT_EQ(names(), (Log{"6:Desk (dark)", "5:Newer"}));

    for (const json& badNames : {json{{uuidB, 3}}, json::array({"x"}), json("text")}) {
        memory.setValue(DisplayManager::namesKey, badNames);
        // uuidB alone would be a valid entry, but the 7 beside it makes the record malformed, so
        // the whole of it reads as empty.
        memory.setValue(owned, json::array({uuidB, 7}));
        // The entry has no name, so the identities are dropped as well and display 5 vanishes from
        // the list. Display 6 reports its own UUID and stays, named by its number.
        memory.setValue(DisplayManager::identitiesKey, "[{\"id\":5,\"uuid\":\"x\"}]");
        make();
        EXPECT_TRUE(manager->names().empty()) << badNames;
        EXPECT_TRUE(manager->owned().empty());
        EXPECT_EQ(names(), Log{"6:External Display 6 (dark)"})
            << "the number-5 identity is not known, nor the dark 6's name";
    }
}

// --- Enumeration ----------------------------------------------------------------------------

TEST_F(DisplayManagerTest, CountZeroThenZeroListsNothingButStillWritesBothCaches) {
    make();
    EXPECT_TRUE(manager->displays().empty());
    EXPECT_EQ(server.takeLog(), (Log{"displays"}));
    // Identities are kept as encoded text, so an empty list is the string "[]" and not a JSON
    // array, while the names are a real JSON object.
    EXPECT_EQ(stored(DisplayManager::namesKey), json::object());
    EXPECT_EQ(stored(DisplayManager::identitiesKey), json("[]"));
}

TEST_F(DisplayManagerTest, ListFailuresNameTheCodeAndWriteNoCache) {
    struct Case {
        DisplayResult code;
        std::string message;
    };
    for (const auto& c : {Case{-7, "The display server could not list displays (-7)."},
                          Case{1001, "The display server could not list displays (1001)."}}) {
        twoDisplays();
        server.failOn(FakeCall::displays, c.code);
        make();
        EXPECT_EQ(failureOf([&] { manager->displays(); }), c.message);
        // A failed listing says nothing about which displays exist. If it wrote the caches, the
        // names and identities needed to find a dark display later could be lost.
        EXPECT_EQ(stored(DisplayManager::namesKey), std::nullopt);
        EXPECT_EQ(stored(DisplayManager::identitiesKey), std::nullopt);
        server.remove(1);
        server.remove(2);
        server.clearLog();
    }
}

// A dark display is listed whoever switched it off (the record only says what Orvane brings
// back by itself), named from the caches while it has no screen.
TEST_F(DisplayManagerTest, DarkDisplaysAreListedAndNamedFromTheCaches) {
    struct Case {
        const char* what;
        // Whether the server still tells the UUID of display 2 while it is dark. If not, the
        // number is all there is to go by.
        bool uuidWhileDark;
        bool isOwned;
        bool cachedIdentity;
        Log expected;
    };
    // With a UUID the name is looked up under it, giving "Desk" even where an identity says
    // "Remembered". Without one, the identity for number 2 supplies both UUID and name, and its
    // name wins over "Desk". With neither the display cannot be told and is left out. Being in the
    // record changes nothing here. "Desk" sorts before "Left" and "Remembered" after it, hence the
    // two orders.
    const std::vector<Case> cases = {
        {"owned, UUID reported: name from displayNames",
         true,
         true,
         false,
         {"2:Desk (dark)", "1:Left"}},
        {"not owned, UUID reported: name from displayNames",
         true,
         false,
         true,
         {"2:Desk (dark)", "1:Left"}},
        {"owned, UUID unreported, identity remembered",
         false,
         true,
         true,
         {"1:Left", "2:Remembered (dark)"}},
        {"owned, UUID unreported, nothing remembered: missing", false, true, false, {"1:Left"}},
        {"not owned, UUID unreported, identity remembered",
         false,
         false,
         true,
         {"1:Left", "2:Remembered (dark)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        startRow();
        server.add({.id = 2,
                    .uuid = uuidB,
                    .uuidWhileDark = c.uuidWhileDark,
                    .screenName = "Right",
                    .active = false});
        memory.setValue(DisplayManager::namesKey, json{{uuidB, "Desk"}});
        if (c.isOwned) {
            memory.setValue(owned, json{uuidB});
        }
        if (c.cachedIdentity) {
            memory.setValue(DisplayManager::identitiesKey,
                            encodeIdentities({DisplayIdentity{2, uuidB, "Remembered"}}));
        }
        make();
        EXPECT_EQ(names(), c.expected);
    }
}

TEST_F(DisplayManagerTest, NamesComeFromTheScreenThenTheCacheThenTheNumber) {
    server.add({.id = 1, .uuid = uuidA, .screenName = "Screen Name"});
    server.add({.id = 2, .uuid = uuidB});           // lit, no screen object
    server.add({.id = 3, .uuid = uuidC});           // lit, no screen object, no cache
    server.addScreen({std::nullopt, "Numberless"}); // matches no display
    server.addScreen({1, "Second screen of 1"});    // the first match counts
    memory.setValue(DisplayManager::namesKey, json{{uuidB, "Cached"}, {uuidA, "Stale"}});
    make();
    EXPECT_EQ(names(), (Log{"2:Cached", "3:External Display 3", "1:Screen Name"}));
    // The listing refreshes the cache: the screen's name replaces "Stale", and a name made from
    // the number is stored like the others.
    EXPECT_EQ(stored(DisplayManager::namesKey),
              (json{{uuidA, "Screen Name"}, {uuidB, "Cached"}, {uuidC, "External Display 3"}}));
    // Identities are stored by display number, not in the order of the listing, which starts with
    // number 2.
    EXPECT_EQ(decodeIdentities(stored(DisplayManager::identitiesKey)->get<std::string>()),
              (std::vector<DisplayIdentity>{{1, uuidA, "Screen Name"},
                                            {2, uuidB, "Cached"},
                                            {3, uuidC, "External Display 3"}}));
}

TEST_F(DisplayManagerTest, OneUuidOnTwoNumbersIsListedOnceByTheSelectionOrder) {
    struct Case {
        const char* what;
        std::vector<FakeDisplay> displays;
        DisplayNumber expected;
    };
    // Activity is compared first, so 800 by 600 lit beats 4000 by 3000 dark. Area is the product
    // of the sides: 1080 by 1920 and 1920 by 1080 both give 2,073,600, so a rotated twin is a tie
    // and the smaller number decides.
    const std::vector<Case> cases = {
        {"the active one wins over a larger dark one",
         {{.id = 3, .uuid = uuidA, .active = false, .width = 4000, .height = 3000},
          {.id = 9, .uuid = uuidA, .width = 800, .height = 600}},
         9},
        {"between two active ones the larger area wins",
         {{.id = 3, .uuid = uuidA, .width = 800, .height = 600},
          {.id = 9, .uuid = uuidA, .width = 1920, .height = 1080}},
         9},
        {"same area: the smaller number wins",
         {{.id = 9, .uuid = uuidA, .width = 1080, .height = 1920},
          {.id = 3, .uuid = uuidA, .width = 1920, .height = 1080}},
         3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FreshManager fresh(c.displays, uuidA, errors);
        DisplayManager& subject = *fresh.manager;
        const auto listed = subject.displays();
        ASSERT_EQ(listed.size(), 1u);
        EXPECT_EQ(listed[0].id, c.expected);
    }
}

// No locale takes part in the comparison: capitals come before small letters, so "Zenith" stands
// before "apple", and a plain e with a combining accent comes before the single character é. The
// built-in display leads whatever its name, and the two "Dell" displays go by number although 14
// was added first.
TEST_F(DisplayManagerTest, PresentationOrderIsBuiltInThenCodePointNameThenNumber) {
    const std::string composed = "\xC3\xA9" // é
                                 "cran";
    const std::string decomposed = "e\xCC\x81" // e + combining acute
                                   "cran";
    server.add({.id = 10, .uuid = "U10", .screenName = "apple"});
    server.add({.id = 11, .uuid = "U11", .screenName = "Zenith", .builtIn = true});
    server.add({.id = 12, .uuid = "U12", .screenName = "Apple"});
    server.add({.id = 14, .uuid = "U14", .screenName = "Dell"});
    server.add({.id = 13, .uuid = "U13", .screenName = "Dell"});
    server.add({.id = 16, .uuid = "U16", .screenName = composed});
    server.add({.id = 15, .uuid = "U15", .screenName = decomposed});
    server.add({.id = 17, .uuid = "U17", .screenName = "Zenith"});
    make();
    // Names that repeat carry their place in the list (no connector is known here).
    EXPECT_EQ(names(),
              (Log{"11:Zenith (1)", "12:Apple", "13:Dell (3)", "14:Dell (4)", "17:Zenith (5)",
                   "10:apple", "15:" + decomposed + " (7)", "16:" + composed + " (8)"}));
}

TEST_F(DisplayManagerTest, NamesWithControlCharactersOrInvalidUtf8PassThroughUnchanged) {
    const std::string odd = "Bad\xFF\xFEName\twith\ttabs\nand a newline";
    server.add({.id = 1, .uuid = uuidA, .screenName = odd});
    server.add({.id = 2, .uuid = uuidB, .screenName = "Plain"});
    make();
    const auto listed = manager->displays();
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].name, odd);
    EXPECT_EQ(manager->names().at(uuidA), odd);
    // nlohmann::json throws by default when it dumps invalid UTF-8, so such a name could break the
    // encoding of the identities. This asks that the stored text can still be decoded, not that
    // the odd bytes survive in it.
    EXPECT_TRUE(decodeIdentities(stored(DisplayManager::identitiesKey)->get<std::string>()));
    EXPECT_NO_THROW(manager->setEnabled(false, uuidA));
    EXPECT_EQ(manager->owned(), std::set<std::string>{uuidA});
}

// --- Switching ------------------------------------------------------------------------------

TEST_F(DisplayManagerTest, SwitchOffWritesTheRecordBeforeTheSwitchAndKeepsIt) {
    twoDisplays();
    make();
    manager->setEnabled(false, uuidB);
    // The record comes between the listing and begin. A process that dies right after the write
    // leaves an entry too many, while the opposite order could leave a dark display that no record
    // mentions.
    EXPECT_EQ(server.takeLog(),
              (Log{"displays", "store disconnectedDisplayUUIDs=[\"" + uuidB + "\"]", "begin",
                   "set(2,off)", "complete"}));
    EXPECT_EQ(manager->owned(), std::set<std::string>{uuidB});
    EXPECT_FALSE(server.lit(2));
    EXPECT_TRUE(errors.entries.empty());
}

TEST_F(DisplayManagerTest, AFailedSwitchUndoesTheRecordItAddedAndLogsTheError) {
    struct Case {
        const char* what;
        std::function<void(FakeDisplayServer&)> arrange;
        Log calls; // after the listing and the record
        std::string message;
        std::string logged;
    };
    const std::string record = "store disconnectedDisplayUUIDs=[\"" + uuidB + "\"]";
    // Cancel is expected only where a transaction was opened and not yet completed, that is, when
    // configuring fails. A begin that reports 0 but gives no handle counts as a failure too. The
    // last code is the smallest int, written as a difference because 2147483648 does not fit in an
    // int.
    const std::vector<Case> cases = {
        {"begin fails",
         [](auto& s) { s.failOn(FakeCall::begin, -3); },
         {"begin -> -3"},
         "Could not begin display configuration (-3).",
         "Could not begin display configuration: -3"},
        {"begin gives no handle",
         [](auto& s) { s.beginWithoutHandle(); },
         {"begin"},
         "Could not begin display configuration (0).",
         "Could not begin display configuration: 0"},
        {"configure fails",
         [](auto& s) { s.failOn(FakeCall::setEnabled, 1001); },
         {"begin", "set(2,off) -> 1001", "cancel"},
         "The display server rejected the display change (1001).",
         "The display server rejected display configuration for ID 2: 1001"},
        {"complete fails",
         [](auto& s) { s.failOn(FakeCall::complete, -2147483647 - 1); },
         {"begin", "set(2,off)", "complete -> -2147483648"},
         "The display server could not apply the display change (-2147483648).",
         "The display server could not apply display configuration for ID 2: -2147483648"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeDisplayServer fake;
        fake.add({.id = 1, .uuid = uuidA, .screenName = "Left"});
        fake.add({.id = 2, .uuid = uuidB, .screenName = "Right"});
        c.arrange(fake);
        MemoryDefaultsStore store;
        // Record writes go into this row's own server log, so they can be placed exactly among the
        // server calls.
        NotingDefaultsStore noting(store, {owned}, [&](std::string e) { fake.note(e); });
        RecordingErrorLog log;
        DisplayManager subject(fake, noting, log);

        EXPECT_EQ(failureOf([&] { subject.setEnabled(false, uuidB); }), c.message);
        Log expected = {"displays", record};
        expected.insert(expected.end(), c.calls.begin(), c.calls.end());
        // Whether the display still reads lit decides whether the entry goes.
        expected.push_back("displays");
        expected.push_back("store disconnectedDisplayUUIDs=[]");
        EXPECT_EQ(fake.takeLog(), expected);
        EXPECT_TRUE(subject.owned().empty());
        EXPECT_EQ(log.entries, Log{c.logged});
        EXPECT_FALSE(fake.hasOpenTransaction());
        EXPECT_TRUE(fake.lit(2));

        // Switching on touches no record, whatever the outcome.
        c.arrange(fake);
        // Display 1 is already lit, but switching on still runs a full transaction, so it meets
        // the same failure at the same step.
        EXPECT_EQ(failureOf([&] { subject.setEnabled(true, uuidA); }), c.message);
        for (const auto& entry : fake.takeLog()) {
            EXPECT_EQ(entry.find("store"), std::string::npos) << entry;
        }
    }
}

TEST_F(DisplayManagerTest, AFailedSwitchKeepsARecordThatThisCallDidNotAdd) {
    twoDisplays();
    // The entry is there before the call, so the call adds none. Undoing removes just what the
    // failed call added; otherwise a second failed attempt would erase an entry that an earlier
    // run left.
    memory.setValue(owned, json{uuidB});
    server.failOn(FakeCall::complete, 5);
    make();
    EXPECT_EQ(failureOf([&] { manager->setEnabled(false, uuidB); }),
              "The display server could not apply the display change (5).");
    EXPECT_EQ(manager->owned(), std::set<std::string>{uuidB});
    EXPECT_EQ(stored(owned), json{uuidB});
}

TEST_F(DisplayManagerTest, ASwitchThatFailedAfterTheDisplayWentDarkKeepsTheRecordItAdded) {
    twoDisplays();
    // The server reports an error although the display has gone dark. The result code alone
    // therefore cannot decide about the entry; the manager lists the displays again and keeps it,
    // because display 2 no longer reads lit.
    server.failOn(FakeCall::completeAfterSwitching, -11);
    make();
    EXPECT_EQ(failureOf([&] { manager->setEnabled(false, uuidB); }),
              "The display server could not apply the display change (-11).");
    ASSERT_FALSE(server.lit(2));
    // Without the entry the dark display could not be found again.
    EXPECT_EQ(manager->owned(), std::set<std::string>{uuidB});
    EXPECT_EQ(stored(owned), json{uuidB});
}

TEST_F(DisplayManagerTest, RefusalsBeforeTheSwitchTouchNeitherRecordNorServer) {
    struct Case {
        const char* what;
        std::vector<FakeDisplay> displays;
        std::string uuid;
        std::string message;
        bool unwritable = false;
    };
    // A dark display does not count as a remaining one, so the first row is refused with two
    // displays attached. In the mirroring row display 1 is mirrored while display 2 is to be
    // switched off: mirroring anywhere blocks the change.
    const std::vector<Case> cases = {
        {"last active display",
         {{.id = 1, .uuid = uuidA}, {.id = 2, .uuid = uuidB, .active = false}},
         uuidA,
         "Your last active display must stay connected."},
        {"mirroring",
         {{.id = 1, .uuid = uuidA, .mirrored = true}, {.id = 2, .uuid = uuidB}},
         uuidB,
         "Turn off display mirroring in Display Settings before disconnecting a display."},
        {"not attached",
         {{.id = 1, .uuid = uuidA}, {.id = 2, .uuid = uuidB}},
         uuidC,
         "This display is no longer attached. Reconnect its cable and try again."},
        {"already dark (owned)",
         {{.id = 1, .uuid = uuidA},
          {.id = 2, .uuid = uuidB},
          {.id = 3, .uuid = uuidC, .active = false}},
         uuidC,
         "This display is already disconnected."},
        // Without a record the dark display could not be found again: no record, no switch.
        {"the recovery record cannot be written",
         {{.id = 1, .uuid = uuidA}, {.id = 2, .uuid = uuidB}},
         uuidB,
         UnwritableDefaultsStore::refusal,
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // uuidC is recorded in each row, attached or not, so an entry that has nothing to do with
        // the refused switch can be seen to survive it.
        FreshManager fresh(c.displays, uuidC, errors, c.unwritable);
        DisplayManager& subject = *fresh.manager;
        EXPECT_EQ(failureOf([&] { subject.setEnabled(false, c.uuid); }), c.message);
        // One listing is needed to judge the request, and nothing follows it. For the store that
        // refuses writes this shows that the write is tried before begin.
        EXPECT_EQ(fresh.server.takeLog(), (Log{"displays"}));
        EXPECT_EQ(fresh.store.value(owned), json{uuidC});
        EXPECT_EQ(subject.owned(), std::set<std::string>{uuidC});
        for (const auto& d : c.displays) {
            EXPECT_EQ(fresh.server.lit(d.id), d.active) << d.id;
        }
    }
}

TEST_F(DisplayManagerTest, SwitchingOnAnActiveDisplayMakesTheTransactionAndKeepsTheRecord) {
    twoDisplays();
    memory.setValue(owned, json{uuidA});
    make();
    // The call does not look at whether the display is lit already. It also leaves the entry
    // alone, since removing it is the task of verifyEnabled once the display shows as connected.
    manager->setEnabled(true, uuidA);
    EXPECT_EQ(server.takeLog(), (Log{"displays", "begin", "set(1,on)", "complete"}));
    EXPECT_EQ(manager->owned(), std::set<std::string>{uuidA});
}

// --- Verification ---------------------------------------------------------------------------

TEST_F(DisplayManagerTest, VerifySucceedsOnlyOnceTheSwitchShowsAndDropsAConnectedDisplay) {
    twoDisplays();
    // A change to display 2 shows one second after it is applied: switched off at 0 s it reads
    // dark from 1 s, and switched on at 1 s it reads lit from 2 s. In between, the transaction has
    // succeeded but verification must still fail.
    server.switchAfter(2, 1s);
    make();
    manager->setEnabled(false, uuidB);
    now = 999ms;
    EXPECT_EQ(failureOf([&] { manager->verifyEnabled(false, uuidB); }),
              "Right has not reported that it is disconnected. Orvane has kept its recovery "
              "information so you can reconnect it.");
    now = 1s;
    EXPECT_NO_THROW(manager->verifyEnabled(false, uuidB));
    // Verifying a disconnection keeps the entry, for the display is now dark and has to be found
    // again.
    EXPECT_EQ(manager->owned(), std::set<std::string>{uuidB});

    manager->setEnabled(true, uuidB);
    EXPECT_EQ(failureOf([&] { manager->verifyEnabled(true, uuidB); }),
              "Right has not reported that it is connected. Orvane has kept its recovery "
              "information so you can retry reconnecting it.");
    now = 2s;
    server.clearLog();
    manager->verifyEnabled(true, uuidB);
    EXPECT_EQ(server.takeLog(), (Log{"displays", "store disconnectedDisplayUUIDs=[]"}));
    EXPECT_TRUE(manager->owned().empty());

    // Verified connected while not recorded: the record is still stored, unchanged.
    manager->verifyEnabled(true, uuidA);
    EXPECT_EQ(server.takeLog(), (Log{"displays", "store disconnectedDisplayUUIDs=[]"}));
}

TEST_F(DisplayManagerTest, VerifyNamesAnUnknownDisplayByItsUuid) {
    twoDisplays();
    make();
    // uuidC is neither listed nor in the name cache, so the message falls back to the UUID itself.
    EXPECT_EQ(failureOf([&] { manager->verifyEnabled(true, uuidC); }),
              uuidC + " has not reported that it is connected. Orvane has kept its recovery "
                      "information so you can retry reconnecting it.");
}

// --- Recovery -------------------------------------------------------------------------------

TEST_F(DisplayManagerTest, RestoreOwnedWithAnEmptyRecordTouchesNothing) {
    twoDisplays();
    make();
    EXPECT_TRUE(manager->restoreOwned().empty());
    // Not even a listing is made, so calling this with nothing to restore costs no server traffic.
    EXPECT_EQ(server.log(), Log{});
}

TEST_F(DisplayManagerTest, RestoreOwnedSwitchesOnEachRecordedDisplayIndependently) {
    server.add({.id = 1, .uuid = uuidA, .screenName = "Left"});
    server.add({.id = 2, .uuid = uuidB, .screenName = "Right", .active = false});
    server.add({.id = 3, .uuid = uuidC, .screenName = "Slow", .active = false});
    // The transaction for display 3 succeeds but the display never reads lit, so its entry stays
    // although no call failed.
    server.switchNever(3);
    const std::string unplugged = "DDDDDDDD-0000-4000-8000-000000000004";
    memory.setValue(owned, json{uuidB, uuidC, unplugged});
    make();
    EXPECT_TRUE(manager->restoreOwned().empty());
    // B came back and left the record; C has not shown yet and the unplugged one is not
    // listed: both stay, without a message.
    EXPECT_EQ(manager->owned(), (std::set<std::string>{uuidC, unplugged}));
    EXPECT_EQ(stored(owned), (json{uuidC, unplugged}));
    const Log list = {"displays"};
    Log expected;
    const Log storeCAndUnplugged = {"store disconnectedDisplayUUIDs=[\"" + uuidC + "\",\"" +
                                    unplugged + "\"]"};
    // Entries are handled in record order. Each starts with a listing to find the display;
    // setEnabled then lists once more and switches, and verifyEnabled lists a last time. B adds a
    // record write because it came back, C has none, and the unplugged one ends after its first
    // listing, the last in this sequence.
    for (const auto& part : {list,
                             list,
                             {"begin", "set(2,on)", "complete"},
                             list,
                             storeCAndUnplugged,
                             list,
                             list,
                             {"begin", "set(3,on)", "complete"},
                             list,
                             list}) {
        expected.insert(expected.end(), part.begin(), part.end());
    }
    EXPECT_EQ(server.takeLog(), expected);
}

TEST_F(DisplayManagerTest, RestoreOwnedCollectsFailuresAndGoesOn) {
    server.add({.id = 1, .uuid = uuidA, .screenName = "Left"});
    server.add({.id = 2, .uuid = uuidB, .screenName = "Right", .active = false});
    server.add({.id = 3, .uuid = uuidC, .screenName = "Other", .active = false});
    memory.setValue(owned, json{uuidB, uuidC});
    // The third argument limits the failure to one call. The listing for B uses it up, so C is
    // still found and gets as far as its own failing switch.
    server.failOn(FakeCall::displays, -1, 1);   // first enumeration, for B
    server.failOn(FakeCall::setEnabled, 42, 1); // the switch of C
    make();
    // Both messages come back in record order. Neither display came back, so there is no second
    // attempt and both entries stay.
    EXPECT_EQ(manager->restoreOwned(),
              (Log{"The display server could not list displays (-1).",
                   "The display server rejected the display change (42)."}));
    EXPECT_EQ(manager->owned(), (std::set<std::string>{uuidB, uuidC}));
    // A rejected switch goes into the error log with the display's number; the failed listing is
    // only returned to the caller.
    EXPECT_EQ(errors.entries,
              Log{"The display server rejected display configuration for ID 3: 42"});
}

TEST_F(DisplayManagerTest, RestoreOwnedTriesARefusedDisplayAgainOnceAnotherIsBack) {
    server.add({.id = 1, .uuid = uuidA, .screenName = "Left"});
    server.add({.id = 2, .uuid = uuidB, .screenName = "Right", .active = false});
    server.add({.id = 3, .uuid = uuidC, .screenName = "Other", .active = false});
    memory.setValue(owned, json{uuidB, uuidC});
    // B is refused once, then C comes back, and that makes a second attempt at B worthwhile. As
    // this attempt works, the first refusal is not reported.
    server.failOn(FakeCall::setEnabled, 42, 1); // B, the first time
    make();
    EXPECT_EQ(manager->restoreOwned(), Log{});
    EXPECT_TRUE(server.display(2).active);
    EXPECT_TRUE(server.display(3).active);
    EXPECT_EQ(manager->owned(), std::set<std::string>{});
}

TEST_F(DisplayManagerTest, RecoverLegacyDisplayRefusesWithoutAMatchingRecord) {
    struct Case {
        const char* what;
        bool isOwned;
        bool named;
        bool listsSwitchedOff;
    };
    // Each row takes away one of three conditions: an entry in the record, a cached name, and a
    // server that lists dark displays. Display 2 reports the matching UUID throughout, so the
    // refusal comes from the missing condition.
    for (const auto& c :
         {Case{"not in the record", false, true, true}, Case{"no cached name", true, false, true},
          Case{"the server lists no switched-off display", true, true, false}}) {
        SCOPED_TRACE(c.what);
        startRow();
        server.add({.id = 2, .uuid = uuidB, .active = false});
        if (c.isOwned) {
            memory.setValue(owned, json{uuidB});
        }
        if (c.named) {
            memory.setValue(DisplayManager::namesKey, json{{uuidB, "Desk"}});
        }
        // Must come before make(), because the manager asks for the abilities once, when it is
        // constructed.
        server.setAbilities(true, c.listsSwitchedOff);
        make();
        server.clearLog();
        EXPECT_EQ(failureOf([&] { manager->recoverLegacyDisplay(2, uuidB); }),
                  "No saved recovery record matches this display.");
        // All three conditions are checked from what the manager already knows, before any server
        // call.
        EXPECT_EQ(server.log(), Log{});
    }
}

TEST_F(DisplayManagerTest, RecoverLegacyDisplayChecksTheNumberThenSwitchesOn) {
    struct Case {
        const char* what;
        DisplayNumber id;
        std::optional<std::string> reported; // UUID display 2 reports, if any
        bool listFails;
        std::string message; // empty: succeeds
    };
    // A number can be reused by another monitor, so a UUID that is reported must equal the
    // recorded one. A display that reports none is accepted on its number, since there is nothing
    // to contradict the record.
    const std::vector<Case> cases = {
        {"list call fails", 2, uuidB, true, "The saved display ID is no longer available."},
        {"number gone", 9, uuidB, false, "The saved display ID is no longer available."},
        {"number reused", 2, uuidC, false, "This display ID now belongs to a different display."},
        {"UUID reported and equal", 2, uuidB, false, ""},
        // The remembered identity set by the recovery lets the switch find the display.
        {"no UUID reported", 2, std::nullopt, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        startRow();
        server.add({.id = 2, .uuid = c.reported, .active = false});
        memory.setValue(owned, json{uuidB});
        memory.setValue(DisplayManager::namesKey, json{{uuidB, "Desk"}});
        make();
        server.clearLog();
        if (c.listFails) {
            server.failOn(FakeCall::displays, -4);
        }
        if (!c.message.empty()) {
            EXPECT_EQ(failureOf([&] { manager->recoverLegacyDisplay(c.id, uuidB); }), c.message);
            // One listing settles the matter; the refusal comes before any transaction is begun.
            EXPECT_EQ(server.takeLog(),
                      Log{std::string("displays") + (c.listFails ? " -> -4" : "")});
            continue;
        }
        manager->recoverLegacyDisplay(2, uuidB);
        // The first listing checks the number for the recovery, the second belongs to the ordinary
        // switch that follows.
        EXPECT_EQ(server.takeLog(),
                  (Log{"displays", "displays", "begin", "set(2,on)", "complete"}));
        EXPECT_EQ(names(), (Log{"2:Desk", "1:Left"}));
        // Recovery by number only switches the display on. Its entry goes when the connection has
        // been verified, as with any other switch.
        manager->verifyEnabled(true, uuidB);
        EXPECT_TRUE(manager->owned().empty());
    }
}

TEST_F(DisplayManagerTest, TwoManagersOnOneStoreKeepEachOthersRecordEntries) {
    server.add({.id = 1, .uuid = uuidA, .screenName = "Left"});
    server.add({.id = 2, .uuid = uuidB, .screenName = "Middle"});
    server.add({.id = 3, .uuid = uuidC, .screenName = "Right"});
    make();
    // Works on `memory` directly while the first manager goes through the noting wrapper, yet both
    // read and write the same stored values.
    DisplayManager other(server, memory, errors);
    manager->setEnabled(false, uuidB);
    other.setEnabled(false, uuidC);
    // The second manager added its entry to what was stored at that moment. Had it written a copy
    // taken when it was made, uuidB would have been lost and its display left dark without a
    // record.
    EXPECT_EQ(stored(owned), (json{uuidB, uuidC}));
    EXPECT_EQ(other.owned(), (std::set<std::string>{uuidB, uuidC}));
    // The first manager's reconnection removes only its own entry from the stored set.
    manager->setEnabled(true, uuidB);
    manager->verifyEnabled(true, uuidB);
    EXPECT_EQ(stored(owned), json{uuidC});
}

} // namespace
} // namespace orvane::test
