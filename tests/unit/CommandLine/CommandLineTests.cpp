/*
 * Runs the command-line modes against a fake display server, a fake process list and a virtual
 * clock, and compares exit code, both output streams, elapsed time and what the fakes logged. The
 * fixture owns the shared state, and run() wraps it in a context whose factory builds a
 * DisplayManager over the same server and defaults. The recovery record can therefore be read back
 * from the defaults once a mode has ended. Table tests reset the state for each row or build a
 * context on a clock of their own, so that times count from zero.
 */
#include "Orvane/CommandLine/CommandLine.hpp"

#include "support/FakeDisplayServer.hpp"
#include "support/FakeProcessList.hpp"
#include "support/RecordingPorts.hpp"
#include "support/VirtualClock.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

namespace orvane::test {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using Args = std::vector<std::string>;

const std::string uuidA = "AAAAAAAA-0000-4000-8000-000000000001";
const std::string uuidB = "BBBBBBBB-0000-4000-8000-000000000002";
const std::string uuidC = "CCCCCCCC-0000-4000-8000-000000000003";
// Starts with a space because the display's name goes directly before it, as in "Right has not
// reported ...".
const std::string notVerified = " has not reported that it is disconnected. Orvane has kept its "
                                "recovery information so you can reconnect it.";

// The order of the members matters: the server's time function reads the clock and the process
// list is built from it, so the clock comes first and is destroyed after both.
class CommandLineTest : public ::testing::Test {
protected:
    VirtualClock clock;
    // Captures `this` and asks the clock at each call, so the server sees time move on while a
    // mode waits.
    FakeDisplayServer server{[this] { return clock.elapsed(); }};
    MemoryDefaultsStore defaults;
    RecordingErrorLog errors;
    FakeProcessList processes{clock};
    std::ostringstream out;
    std::ostringstream err;
    // Counts the calls of the factory in run(); 0 shows that a run ended before it had anything to
    // switch displays with.
    int managersMade = 0;

    // Left (1, A) and Right (2, B), both lit.
    // A fresh server with two displays and nothing printed or made yet, for each row of a table.
    void startOverWithTwoDisplays() {
        // Replacing the server drops its displays and its log. The clock, the defaults and the
        // process list carry over between rows, so a row must not leave a recovery record behind:
        // the rows that expect no record come after a cycle test, which clears its own.
        server = FakeDisplayServer([this] { return clock.elapsed(); });
        twoDisplays();
        out.str("");
        err.str("");
        managersMade = 0;
    }
    // The arguments of a row as a trace shows them, each in brackets.
    static std::string shown(const std::vector<std::string>& arguments) {
        // The brackets make empty and padded arguments visible: an ID of " 1" reads [ 1] and an
        // empty one [].
        std::string text;
        for (const auto& argument : arguments) {
            text += " [" + argument + "]";
        }
        return text;
    }
    void twoDisplays() {
        // The size is left to the fake's default, which the listings print as 1920 by 1080.
        server.add({.id = 1, .uuid = uuidA, .screenName = "Left"});
        server.add({.id = 2, .uuid = uuidB, .screenName = "Right"});
    }

    // A fresh server on `time` with Left and Right lit and Spare (3, C) dark, recorded by an
    // earlier run: what a stopped mode's clean-up has to bring back.
    void twoDisplaysAndARecordedSpare(VirtualClock& time) {
        // The server refers to `time` but lives in the fixture, longer than a row's local clock.
        // It must not be asked for the time between the end of one row and the next call of this
        // method.
        server = FakeDisplayServer([&time] { return time.elapsed(); });
        twoDisplays();
        server.add({.id = 3, .uuid = uuidC, .screenName = "Spare", .active = false});
        // A new store, so that neither the record nor the names of an earlier row reach this one.
        defaults = MemoryDefaultsStore{};
        // The braces make a JSON array holding one string, the form that record() reads back.
        defaults.setValue(DisplayManager::ownedKey, json{uuidC});
    }

    // Returns the exit code, or nothing when the arguments ask for no mode. Takes the arguments by
    // value because it puts a program path in front of them.
    std::optional<int> run(Args arguments) {
        arguments.insert(arguments.begin(), "/usr/bin/Orvane");
        const CommandLineContext context{out, err, clock, processes, [this] {
                                             ++managersMade;
                                             // The manager may be gone when run() returns, but the
                                             // server and the store it worked on belong to the
                                             // fixture, so the checks can still look at both.
                                             return std::make_unique<DisplayManager>(
                                                 server, defaults, errors);
                                         }};
        return runCommandLine(arguments, context);
    }

    // Reads the store rather than a manager, so it gives what a later run would find. A missing
    // value and an empty list both come back as an empty vector.
    std::vector<std::string> record() {
        const auto stored = defaults.value(DisplayManager::ownedKey);
        return stored ? stored->get<std::vector<std::string>>() : std::vector<std::string>{};
    }

    // Compares whole entries: "displays" does not count an entry that merely contains the word.
    long countInLog(const std::string& entry) {
        return std::count(server.log().begin(), server.log().end(), entry);
    }
};

// --- Dispatch -------------------------------------------------------------------------------

TEST_F(CommandLineTest, DispatchOrderAndMalformedSwitches) {
    const std::string quitLine = "Running copies quit normally; no process was forcibly stopped.\n";
    const std::string cycleLines = "PASS: target disconnected with identity preserved\n"
                                   "PASS: target reconnected and verified active\n";
    const std::string listing = "Orvane 1.1.0 | display control available: true\n"
                                "1\tLeft\tconnected\t1920\u00D71080\n"
                                "2\tRight\tconnected\t1920\u00D71080\n";
    const std::string cycleUsage = "Usage: --test-cycle UUID\n";
    const std::string recoverUsage = "Usage: --recover-saved-display ID UUID\n";
    const std::string noRecord = "No saved recovery record matches this display.\n";
    // An empty `code` stands for a run that is no command-line mode, where the caller goes on to
    // start the tray.
    struct Case {
        Args arguments;
        std::optional<int> code;
        std::string out;
        std::string err;
    };
    // The rows fix the precedence, wherever the switches stand: quitting copies, then the cycle
    // test, then recovery, then the listing. They also fix that a mode's operands must end the
    // line. "--list --test-cycle UUID" runs the cycle, whereas "--test-cycle UUID extra --list"
    // gets its usage. With the switch given twice the first one counts, which leaves two words
    // after it and is refused. For the ID, 4294967295 is the largest number accepted and
    // 4294967296 is one too many.
    const std::vector<Case> cases = {
        {{}, std::nullopt, "", ""},
        {{"--settings"}, std::nullopt, "", ""},
        {{"--list", "--quit-running-copies"}, 0, quitLine, ""},
        {{"--test-cycle", "x", "y", "--quit-running-copies"}, 0, quitLine, ""},
        {{"--list", "--test-cycle", uuidB}, 0, cycleLines, ""},
        {{"--list"}, 0, listing, ""},
        {{"--list", "--settings"}, 0, listing, ""},
        // The UUIDs come as a column of their own at the end, only when asked for.
        {{"--uuids", "--list"},
         0,
         "Orvane 1.1.0 | display control available: true\n"
         "1\tLeft\tconnected\t1920\u00D71080\t" +
             uuidA +
             "\n"
             "2\tRight\tconnected\t1920\u00D71080\t" +
             uuidB + "\n",
         ""},
        {{"--test-cycle", uuidB, "extra", "--list"}, 2, "", cycleUsage},
        {{"--list", "--test-cycle"}, 2, "", cycleUsage},
        {{"--test-cycle", "--test-cycle", uuidB}, 2, "", cycleUsage},
        {{"--recover-saved-display", "1", uuidB, "--test-cycle"}, 2, "", cycleUsage},
        {{"--test-cycle", uuidB, "--recover-saved-display", "1", uuidB}, 2, "", cycleUsage},
        {{"--list", "--recover-saved-display"}, 2, "", recoverUsage},
        {{"--recover-saved-display", "2"}, 2, "", recoverUsage},
        {{"--recover-saved-display", "2", uuidB, "more"}, 2, "", recoverUsage},
        {{"--recover-saved-display", "12a", uuidB}, 2, "", recoverUsage},
        {{"--recover-saved-display", "-3", uuidB}, 2, "", recoverUsage},
        {{"--recover-saved-display", "4294967296", uuidB}, 2, "", recoverUsage},
        {{"--recover-saved-display", "", uuidB}, 2, "", recoverUsage},
        {{"--recover-saved-display", " 1", uuidB}, 2, "", recoverUsage},
        {{"--recover-saved-display", "1 ", uuidB}, 2, "", recoverUsage},
        {{"--recover-saved-display", "0x10", uuidB}, 2, "", recoverUsage},
        {{"--recover-saved-display", "+", uuidB}, 2, "", recoverUsage},
        {{"--recover-saved-display", "++7", uuidB}, 2, "", recoverUsage},
        // Well-formed: the mode runs and refuses for want of a record.
        {{"--recover-saved-display", "+7", uuidB}, 1, "", noRecord},
        {{"--recover-saved-display", "4294967295", uuidB}, 1, "", noRecord},
        {{"--recover-saved-display", "007", uuidB}, 1, "", noRecord},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(shown(c.arguments));
        startOverWithTwoDisplays();
        EXPECT_EQ(run(c.arguments), c.code);
        EXPECT_EQ(out.str(), c.out);
        EXPECT_EQ(err.str(), c.err);
        // Usage errors and runs without a mode must end before a manager is made or the server is
        // called. Codes 0 and 1 are left out because the listing, the cycle test and the recovery
        // do use both.
        if (c.code == 2 || !c.code) {
            EXPECT_EQ(managersMade, 0);
            EXPECT_EQ(server.log(), std::vector<std::string>{});
        }
    }
}

TEST_F(CommandLineTest, TheProgramPathTakesPartInTheSearch) {
    twoDisplays();
    // There is no factory here, so this mode has to finish without a display manager.
    const CommandLineContext context{out, err, clock, processes, nullptr};
    // The switch stands where the program's path normally does and still counts, so the search
    // begins at the first element.
    EXPECT_EQ(runCommandLine({"--quit-running-copies"}, context), 0);
    EXPECT_EQ(out.str(), "Running copies quit normally; no process was forcibly stopped.\n");
}

// Help and the version answer on standard output without acting; anything Orvane does not
// know is refused before any mode runs, except Qt's own options where the tray starts.
TEST_F(CommandLineTest, HelpVersionAndUnknownArguments) {
    const std::string usage = "Usage: Orvane [--settings]\n"
                              "       Orvane --list [--uuids]\n"
                              "       Orvane --test-cycle UUID\n"
                              "       Orvane --recover-saved-display ID UUID\n"
                              "       Orvane --quit-running-copies\n"
                              "       Orvane --apply-preset NAME-OR-UUID\n"
                              "       Orvane --disconnect | --reconnect | --toggle DISPLAY\n"
                              "       Orvane --reconnect-all\n"
                              "       Orvane --help | --version\n";
    // The whole of standard error for a refusal: the first unknown argument in typographic quotes,
    // then the full usage. For "--settings --LIST list" that argument is "--LIST"; "list" is not
    // mentioned.
    const auto refused = [&](const std::string& argument) {
        return "Orvane does not know the argument \u201C" + argument + "\u201D.\n" + usage;
    };
    struct Case {
        Args arguments;
        std::optional<int> code;
        std::string err;
    };
    // An unknown argument wins over "--help", and help wins over a mode. Qt's options pass only
    // where no mode is asked for, and their form is checked: "-platform" needs a word after it,
    // "-style=fusion" may carry its value, and "-reverse" takes none, so "-reverse=yes" is
    // refused.
    const std::vector<Case> cases = {
        {{"--help"}, 0, ""},
        {{"--quit-running-copies", "--help"}, 0, ""},
        {{"--version", "--list"}, 0, ""},
        {{"--lst"}, 2, refused("--lst")},
        {{"--list", "--bogus"}, 2, refused("--bogus")},
        // Only the listing takes it.
        {{"--uuids"}, 2, refused("--uuids")},
        {{"--settings", "--uuids"}, 2, refused("--uuids")},
        {{"--bogus", "--help"}, 2, refused("--bogus")},
        {{"--settings", "--LIST", "list"}, 2, refused("--LIST")},
        {{"x", "--list", "y"}, 2, refused("x")},
        {{"-list"}, 2, refused("-list")},
        {{"--bogus", "--test-cycle", uuidB}, 2, refused("--bogus")},
        {{"-platform", "offscreen", "--settings"}, std::nullopt, ""},
        {{"--platform", "offscreen", "-style=fusion", "-reverse", "-session", "s1"},
         std::nullopt,
         ""},
        {{"-display", ":3", "-name", "orvane", "-qwindowgeometry", "10x10"}, std::nullopt, ""},
        {{"-platform"}, 2, refused("-platform")},
        {{"-reverse=yes"}, 2, refused("-reverse=yes")},
        {{"-platform", "offscreen", "--list"}, 2, refused("-platform")},
    };
    // A copy that would quit at once if asked: a quit mode started by mistake beside "--help"
    // would show in the process log.
    processes.add(7, 0s);
    for (const auto& c : cases) {
        SCOPED_TRACE(shown(c.arguments));
        startOverWithTwoDisplays();
        EXPECT_EQ(run(c.arguments), c.code);
        EXPECT_EQ(err.str(), c.err);
        EXPECT_EQ(managersMade, 0);
        EXPECT_EQ(server.log(), std::vector<std::string>{});
        EXPECT_EQ(processes.log, std::vector<std::string>{});
        if (c.code != 0) {
            EXPECT_EQ(out.str(), "");
        } else if (std::find(c.arguments.begin(), c.arguments.end(), "--help") !=
                   c.arguments.end()) {
            // Fixes only how the help begins, since more text may follow the usage lines.
            EXPECT_TRUE(out.str().starts_with(usage)) << out.str();
            EXPECT_NE(out.str().find("--quit-running-copies"), std::string::npos);
            // Typographic apostrophes, as in every other text.
            EXPECT_EQ(out.str().find('\''), std::string::npos) << out.str();
        } else {
            // Reached by the row "--version --list", which shows that the version is answered
            // instead of the listing.
            EXPECT_EQ(out.str(), "Orvane 1.1.0\n");
        }
    }
}

// The result is empty for anything that is not a number in range, which keeps a bad ID apart from
// the valid number 0.
TEST(ParseDisplayNumber, AcceptsDecimalWithAnOptionalPlusWithinThirtyTwoBits) {
    EXPECT_EQ(parseDisplayNumber("0"), 0u);
    EXPECT_EQ(parseDisplayNumber("+7"), 7u);
    EXPECT_EQ(parseDisplayNumber("4294967295"), 4294967295u);
    // The limit is on the value and not on the length: these twenty digits are accepted for their
    // leading zeros, while twenty nines are refused.
    EXPECT_EQ(parseDisplayNumber("00000000004294967295"), 4294967295u);
    for (const char* bad : {"4294967296", "99999999999999999999", "-0", "1.0", "1e3", "\xD9\xA1"}) {
        EXPECT_EQ(parseDisplayNumber(bad), std::nullopt) << bad;
    }
}

// --- Listing --------------------------------------------------------------------------------

TEST_F(CommandLineTest, ListingPrintsNamesAsTheyStand) {
    // Holds a tab, a line break and bytes that are not valid UTF-8; the listing must neither
    // escape nor replace them.
    const std::string odd = "Tab\there\nnewline \xFF\xC3 end";
    server.add({.id = 7, .uuid = uuidA, .screenName = odd, .width = 2560, .height = 1440});
    // The built-in display is expected first although it has the highest number and was added
    // second; 3 and 7 follow it.
    server.add({.id = 4294967295u, .uuid = uuidB, .screenName = "Panel", .builtIn = true});
    // Dark and without a screen name, so its name has to come from the stored ones. Its size is
    // printed as 0 by 0, whatever the fake's default is.
    server.add({.id = 3, .uuid = uuidC, .active = false});
    defaults.setValue(DisplayManager::ownedKey, json{uuidC});
    // A pair inside the outer braces makes a JSON object, here from UUID to name, unlike the array
    // of the record above.
    defaults.setValue(DisplayManager::namesKey, json{{uuidC, "Dark one"}});
    EXPECT_EQ(run({"--list"}), 0);
    EXPECT_EQ(out.str(), "Orvane 1.1.0 | display control available: true\n"
                         "4294967295\tPanel\tconnected\t1920\u00D71080\n"
                         "3\tDark one\tdisconnected\t0\u00D70\n"
                         "7\t" +
                             odd + "\tconnected\t2560\u00D71440\n");
    EXPECT_EQ(err.str(), "");
}

TEST_F(CommandLineTest, ListingHeaderTellsWhetherTheServerSwitchesAndListsSwitchedOffDisplays) {
    struct Case {
        bool switches;
        bool listsSwitchedOff;
        const char* header;
    };
    // Display control needs both abilities: being able to switch is not enough when a display that
    // was switched off no longer appears in the list.
    for (const auto& c : {Case{true, true, "true"}, Case{true, false, "false"},
                          Case{false, true, "false"}, Case{false, false, "false"}}) {
        // Needs no time function, because a listing waits for nothing.
        server = FakeDisplayServer{};
        server.add({.id = 1, .uuid = uuidA, .screenName = "Left"});
        server.setAbilities(c.switches, c.listsSwitchedOff);
        out.str("");
        EXPECT_EQ(run({"--list"}), 0);
        EXPECT_EQ(out.str(), std::string("Orvane 1.1.0 | display control available: ") + c.header +
                                 "\n1\tLeft\tconnected\t1920\u00D71080\n");
    }
}

// The header is written before the displays are asked for, so it stands on standard output even
// when the listing then fails with code 1.
TEST_F(CommandLineTest, ListingFailureComesAfterTheHeaderAndAnEmptyListPrintsOnlyIt) {
    EXPECT_EQ(run({"--list"}), 0);
    EXPECT_EQ(out.str(), "Orvane 1.1.0 | display control available: true\n");

    // Only `out` is emptied; the comparison of `err` at the end therefore also shows that the
    // first run wrote nothing there.
    out.str("");
    server.failOn(FakeCall::displays, -9);
    EXPECT_EQ(run({"--list"}), 1);
    EXPECT_EQ(out.str(), "Orvane 1.1.0 | display control available: true\n");
    EXPECT_EQ(err.str(), "The display server could not list displays (-9).\n");
}

// --- Quit running copies --------------------------------------------------------------------

TEST_F(CommandLineTest, QuitWaitsInStepsForCopiesUntilTheDeadline) {
    struct Case {
        const char* what;
        std::vector<std::optional<Clock::Duration>> copies; // each: quits after, or never
        int code;
        Clock::Duration elapsed;
    };
    // The wait looks again only at the end of a step, so a copy gone after 1.1 s is noticed at 1.2
    // s. A copy that stays uses up the full 12 s, however early the others quit.
    const std::vector<Case> cases = {
        {"no other copy", {}, 0, 0s},
        {"one copy quitting after 3 s", {3s}, 0, 3s},
        {"one at once, one after 1.1 s", {0s, 1100ms}, 0, 1200ms},
        {"one refusing", {std::nullopt}, 1, 12s},
        {"one quitting, one refusing", {1s, std::nullopt}, 1, 12s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A clock for each row, so that the elapsed time is that of this run alone.
        VirtualClock local;
        FakeProcessList copies(local);
        std::vector<std::string> expectedLog;
        for (std::size_t i = 0; i < c.copies.size(); ++i) {
            copies.add(100 + static_cast<int>(i), c.copies[i]);
            // Each copy is asked once, in the order of the list: two copies give quit(100) and
            // quit(101). One that refuses is waited for but not asked again.
            expectedLog.push_back("quit(" + std::to_string(100 + i) + ")");
        }
        std::ostringstream o, e;
        const CommandLineContext context{o, e, local, copies, nullptr};
        EXPECT_EQ(runCommandLine({"Orvane", "--quit-running-copies"}, context), c.code);
        EXPECT_EQ(local.elapsed(), c.elapsed);
        EXPECT_EQ(copies.log, expectedLog);
        if (c.code == 0) {
            EXPECT_EQ(o.str(), "Running copies quit normally; no process was forcibly stopped.\n");
            EXPECT_EQ(e.str(), "");
        } else {
            EXPECT_EQ(o.str(), "");
            EXPECT_EQ(e.str(), "An older copy could not quit safely. Quit it from its menu "
                               "before opening the update.\n");
        }
    }
}

// --- Cycle test -----------------------------------------------------------------------------

TEST_F(CommandLineTest, CycleTestSwitchesOffAndOnAndVerifiesBoth) {
    twoDisplays();
    // Every change of Right takes 1 s to show, off and on alike, so the cycle has to wait twice.
    server.switchAfter(2, 1s);
    EXPECT_EQ(run({"--test-cycle", uuidB}), 0);
    EXPECT_EQ(out.str(), "PASS: target disconnected with identity preserved\n"
                         "PASS: target reconnected and verified active\n");
    EXPECT_EQ(err.str(), "");
    // Off shows at 1 s (fourth check), on at 1 s later (fourth check again).
    EXPECT_EQ(clock.elapsed(), 2s);
    EXPECT_TRUE(server.lit(2));
    // The record that protects a dark display is gone once the display has been seen lit again.
    EXPECT_EQ(record(), std::vector<std::string>{});
}

// Each failure must end with code 1, a single message and the recorded Spare lit again, even where
// the cycle never switched anything.
TEST_F(CommandLineTest, CycleTestFailuresCleanUpThenReport) {
    struct Case {
        const char* what;
        std::function<void(FakeDisplayServer&)> arrange;
        std::string target;
        std::string message;
        std::string out;
        Clock::Duration elapsed;
    };
    // The times come from checks 250 ms apart. A disconnect that never shows is given up after 5
    // s; a working undo is confirmed by its first check, hence 5250 ms, while a rejected one adds
    // nothing. In the reconnect row the disconnect shows at the first check, 250 ms, and the
    // rejection follows at once. Targets refused beforehand cost no time.
    const std::vector<Case> cases = {
        {"target absent", [](auto&) {}, "nope", "Cycle test requires an active display.", "", 0s},
        {"target already dark", [](auto&) {}, uuidC, "Cycle test requires an active display.", "",
         0s},
        {"only active display", [](auto& s) { s.display(2).active = false; }, uuidA,
         "Your last active display must stay connected.", "", 0s},
        {"disconnect never shows; the undo works: the disconnect error is reported",
         [](auto& s) { s.switchNever(2); }, uuidB, "Right" + notVerified, "", 5250ms},
        {"disconnect never shows and the undo is rejected: the undo's error is reported",
         [](auto& s) {
             s.switchNever(2);
             // The last argument picks the second setEnabled call: the first is the disconnect,
             // which is accepted, and the second is its undo.
             s.failOn(FakeCall::setEnabled, 77, 2);
         },
         uuidB, "The display server rejected the display change (77).", "", 5s},
        {"reconnect is rejected", [](auto& s) { s.failOn(FakeCall::setEnabled, 5, 2); }, uuidB,
         "The display server rejected the display change (5).",
         "PASS: target disconnected with identity preserved\n", 250ms},
        {"listing fails", [](auto& s) { s.failOn(FakeCall::displays, -1); }, uuidB,
         "The display server could not list displays (-1).", "", 0s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        VirtualClock local;
        twoDisplaysAndARecordedSpare(local);
        // Has to come after the reset, which puts a new server in place and would discard what the
        // row arranged.
        c.arrange(server);
        std::ostringstream o, e;
        const CommandLineContext context{
            o, e, local, processes,
            [&] { return std::make_unique<DisplayManager>(server, defaults, errors); }};
        EXPECT_EQ(runCommandLine({"Orvane", "--test-cycle", c.target}, context), 1);
        EXPECT_EQ(e.str(), c.message + "\n");
        EXPECT_EQ(o.str(), c.out);
        EXPECT_EQ(local.elapsed(), c.elapsed);
        EXPECT_TRUE(server.lit(3)) << "the clean-up restores the recorded display";
        // A rejected change must not leave its transaction open either.
        EXPECT_FALSE(server.hasOpenTransaction());
    }
}

// --- A request to end the run ---------------------------------------------------------------

TEST_F(CommandLineTest, ARequestToEndStopsEachWaitingModeWhichPutsBackWhatItSwitchedOff) {
    struct Case {
        const char* what;
        Args arguments;
        std::function<void(FakeDisplayServer&, FakeProcessList&)> arrange;
        std::string message;
        Clock::Duration elapsed; // the first step after the request at 0.6 s
        // What the record must hold afterwards. The cycle test's clean-up lights Spare and so
        // empties it, the recovery keeps Spare because it never lights, and the quit mode does not
        // touch displays at all.
        std::vector<std::string> record;
    };
    const std::vector<Case> cases = {
        {"cycle test while its display is dark",
         {"--test-cycle", uuidB},
         [](auto& s, auto&) { s.switchAfter(2, 1s); },
         "The cycle test was stopped before it finished.",
         750ms,
         {}},
        {"recovery waiting for its display",
         {"--recover-saved-display", "3", uuidC},
         [](auto& s, auto&) { s.switchNever(3); },
         "Display reconnection was stopped before it was verified; recovery record retained.",
         750ms,
         {uuidC}},
        {"quit waiting for a copy",
         {"--quit-running-copies"},
         [](auto&, auto& p) { p.add(100, std::nullopt); },
         "Orvane stopped waiting for the running copies to quit.",
         600ms,
         {uuidC}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        VirtualClock local;
        twoDisplaysAndARecordedSpare(local);
        defaults.setValue(DisplayManager::namesKey, json{{uuidC, "Spare"}});
        FakeProcessList copies(local);
        c.arrange(server, copies);
        bool requested = false;
        // The request arrives while the mode is waiting. The cycle test and the recovery look
        // every 250 ms, at 0.25, 0.5 and 0.75 s, and so notice it at 750 ms; the wait for copies
        // has a step that ends at 600 ms and notices it there.
        local.after(600ms, [&] { requested = true; });
        std::ostringstream o, e;
        // The last member is the question whether the run should end. The other tests leave it
        // out, so their modes run to completion or to their own deadline.
        const CommandLineContext context{
            o,
            e,
            local,
            copies,
            [&] { return std::make_unique<DisplayManager>(server, defaults, errors); },
            [&] { return requested; }};
        Args arguments = c.arguments;
        arguments.insert(arguments.begin(), "Orvane");
        EXPECT_EQ(runCommandLine(arguments, context), 1);
        EXPECT_EQ(e.str(), c.message + "\n");
        EXPECT_EQ(o.str(), "");
        EXPECT_EQ(local.elapsed(), c.elapsed);
        EXPECT_TRUE(server.lit(2)) << "the display switched off by the run is on again";
        EXPECT_EQ(record(), c.record);
        EXPECT_FALSE(server.hasOpenTransaction());
    }
}

TEST(AsksForCommandLineMode, OnlyTheFourModeSwitchesAnywhereMakeACommandLineRun) {
    // A switch counts only as a whole, case-sensitive argument, so none of the four near misses in
    // the last row does. Its place does not matter, not even when it stands first in place of the
    // program's path, in keeping with runCommandLine.
    const std::vector<std::pair<Args, bool>> cases = {
        {{"/usr/bin/Orvane"}, false},
        {{"/opt/Orvane/Orvane", "--settings"}, false},
        {{"Orvane", "--list"}, true},
        {{"Orvane", "--test-cycle", uuidA}, true},
        {{"Orvane", "--test-cycle"}, true}, // malformed: still a run that ends at once
        {{"Orvane", "--recover-saved-display", "2", uuidB}, true},
        {{"Orvane", "--quit-running-copies"}, true},
        {{"Orvane", "--settings", "--list"}, true},
        {{"--list"}, true},
        {{"Orvane", "--LIST", "-list", "list", "--list="}, false},
    };
    for (const auto& [arguments, expected] : cases) {
        EXPECT_EQ(asksForCommandLineMode(arguments), expected)
            << ::testing::PrintToString(arguments);
    }
}

// --- Recover saved display ------------------------------------------------------------------

class RecoverSavedDisplayTest : public CommandLineTest {
protected:
    // The state an earlier run leaves behind: Right is dark, recorded under its UUID and known by
    // name, while Left stays lit.
    void SetUp() override {
        twoDisplays();
        server.display(2).active = false;
        defaults.setValue(DisplayManager::ownedKey, json{uuidB});
        defaults.setValue(DisplayManager::namesKey, json{{uuidB, "Right"}});
    }
};

TEST_F(RecoverSavedDisplayTest, SucceedsOnTheFirstCheckThatSeesTheDisplay) {
    // Right shows the change 3 s after the request, well within the 5 s that the recovery waits.
    server.switchAfter(2, 3s);
    EXPECT_EQ(run({"--recover-saved-display", "2", uuidB}), 0);
    EXPECT_EQ(out.str(), "Saved display restored and verified active.\n");
    EXPECT_EQ(clock.elapsed(), 3s); // the twelfth check
    // The record is dropped only after a check has seen the display lit; when none does, it stays,
    // as the next test shows.
    EXPECT_EQ(record(), std::vector<std::string>{});
}

TEST_F(RecoverSavedDisplayTest, GivesUpAfterTwentyChecksWithoutAFinalOne) {
    server.switchNever(2);
    // "+2" names the same display as "2", so the sign must not get in the way of matching the
    // record.
    EXPECT_EQ(run({"--recover-saved-display", "+2", uuidB}), 1);
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(err.str(), "Display reconnection was not verified; recovery record retained.\n");
    // Twenty checks 250 ms apart make the 5 s.
    EXPECT_EQ(clock.elapsed(), 5s);
    // One listing to find the saved number, one for the switch, one per check: twenty checks,
    // no twenty-first.
    EXPECT_EQ(countInLog("displays"), 22);
    // Kept, so that a later run can try the same display again.
    EXPECT_EQ(record(), std::vector<std::string>{uuidB});
    EXPECT_EQ(countInLog("complete"), 1) << "never restores anything else";
}

TEST_F(RecoverSavedDisplayTest, ReportsTheRecoveryRefusal) {
    // The number 2 now belongs to another display, while the record still names the old UUID.
    // Number and UUID must both fit before anything is switched.
    server.display(2).uuid = uuidC;
    EXPECT_EQ(run({"--recover-saved-display", "2", uuidB}), 1);
    EXPECT_EQ(err.str(), "This display ID now belongs to a different display.\n");
    // The refusal comes before the first wait.
    EXPECT_EQ(clock.elapsed(), 0s);
}

} // namespace
} // namespace orvane::test
