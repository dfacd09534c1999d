/*
 * Runs the Orvane program as a child process against a dummy Xorg server and checks its exit code,
 * its printed text, the output geometry seen on the server and the recovery record left in a
 * temporary home. A test calls start() first, because the environment given to every run takes its
 * DISPLAY from that server. It then looks up a display's number and UUID by name and hands them to
 * a plain run, or to a cycle test that is frozen while the output is dark. The frozen process can
 * be killed, signalled or resumed at a known point, and the server and the record show what it
 * left behind.
 */
#include "support/EdidFixtures.hpp"
#include "support/ListedDisplays.hpp"
#include "support/Processes.hpp"
#include "support/RandrWatcher.hpp"
#include "support/RecoveryRecordFile.hpp"
#include "support/XorgDummy.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <signal.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <sstream>

namespace orvane {
namespace {

using test::Finished;
using test::XorgDummy;

// `Orvane` and the documented scripts as a user runs them, on a dummy Xorg started by the test,
// with a temporary home.
class X11CommandLineTest : public ::testing::Test {
protected:
    X11CommandLineTest() {
        // mkdtemp writes the final name over the X's, so the pattern has to be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/orvane-home.XXXXXX";
        home_ = mkdtemp(pattern);
    }
    ~X11CommandLineTest() override {
        xorg_.reset();
        // With an error_code, a file system failure is stored there instead of thrown; an
        // exception leaving a destructor would end the whole test program.
        std::error_code ignored;
        std::filesystem::remove_all(home_, ignored);
    }

    // FAIL() returns from this function only, so callers wrap the call in ASSERT_NO_FATAL_FAILURE;
    // otherwise the test would go on with a null xorg_.
    void start(int lit) {
        try {
            xorg_ = std::make_unique<XorgDummy>(lit);
        } catch (const std::exception& error) {
            FAIL() << error.what();
        }
    }

    // Dereferences xorg_, so start() must have succeeded. The configuration directory lies under
    // home_, which lets a test forget earlier settings by removing home_/.config.
    std::map<std::string, std::string> environment() const {
        return {{"HOME", home_},
                {"XDG_CONFIG_HOME", home_ + "/.config"},
                {"XDG_DATA_HOME", home_ + "/.local/share"},
                {"DISPLAY", xorg_->display()}};
    }
    std::string orvane() const { return test::binaryDir() + "/Sources/Orvane"; }
    // The list is taken by value, so putting the program's path in front does not change the
    // caller's.
    Finished run(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), orvane());
        return test::run(arguments, environment());
    }

    // Name -> (number, UUID), through the documented read-only script.
    std::map<std::string, std::pair<std::string, std::string>> identities() {
        const auto listing = test::listDisplays(orvane(), environment());
        // ASSERT macros need a void function, so a failed listing is only noted here; the caller's
        // at() then throws for a name that is missing.
        EXPECT_EQ(listing.run.exitCode, 0) << listing.describe();
        std::map<std::string, std::pair<std::string, std::string>> result;
        for (const auto& display : listing.displays) {
            // Keyed by name: of two displays with the same name, only the later one is kept.
            result[display.name] = {display.number, display.uuid};
        }
        return result;
    }

    nlohmann::json recoveryRecord() const { return test::recoveryRecordIn(home_); }

    // Runs Orvane with `arguments` and stops it with SIGSTOP the moment `output` goes dark, as
    // another client sees it: the cycle test lights the output again after its first check,
    // 0.25 s later. Null, failing the test, when the output is not dark within ten seconds.
    std::unique_ptr<test::Child> stopOnceDark(std::vector<std::string> arguments,
                                              const std::string& output) {
        // The watcher exists before the child starts, so the short dark phase cannot pass before
        // anyone is looking.
        test::RandrWatcher watcher(xorg_->display());
        arguments.insert(arguments.begin(), orvane());
        auto child = std::make_unique<test::Child>(arguments, environment());
        const bool dark = watcher.waitUntilDark(output, std::chrono::seconds(10));
        // Sent in either case; SIGKILL also ends a stopped process, so the failure path below
        // needs no SIGCONT.
        child->signal(SIGSTOP);
        if (!dark) {
            ADD_FAILURE() << output << " did not go dark";
            child->signal(SIGKILL);
            child->wait();
            return nullptr;
        }
        return child;
    }

    std::string home_;
    // Null until start() succeeds.
    std::unique_ptr<XorgDummy> xorg_;
};

TEST_F(X11CommandLineTest, ListPrintsTheLitOutputsWithNamesAndSizes) {
    ASSERT_NO_FATAL_FAILURE(start(3));
    const Finished listed = run({"--list"});
    EXPECT_EQ(listed.exitCode, 0) << listed.err;
    std::istringstream lines(listed.out);
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(line, "Orvane 1.1.0 | display control available: true");
    const char* expected[] = {"\tDUMMY0\tconnected\t1920×1080", "\tDUMMY1\tconnected\t1280×1024",
                              "\tDUMMY2\tconnected\t1680×1050"};
    // The lines are compared in order, so this also fixes the order of the outputs, DUMMY0 first.
    for (const char* tail : expected) {
        ASSERT_TRUE(std::getline(lines, line));
        EXPECT_NE(line.find(tail), std::string::npos) << line;
        // stoul reads the leading digits and stops at the tab: a line starting with "66", a tab
        // and "DUMMY0" gives 66. A line without a leading number makes it throw, which fails the
        // test too.
        EXPECT_GT(std::stoul(line), 0u);
    }
    EXPECT_FALSE(std::getline(lines, line)) << line;

    // Each listed display has a UUID that the scripts can hand to the other modes.
    const auto named = identities();
    ASSERT_EQ(named.size(), 3u);
    // 32 hexadecimal digits and 4 hyphens.
    EXPECT_EQ(named.at("DUMMY1").second.size(), 36u);
}

// WAYLAND_DISPLAY left from an earlier Wayland session, naming a socket that is not there or
// that no compositor listens at any more: the X server DISPLAY names is the session's.
TEST_F(X11CommandLineTest, AStaleWaylandDisplayLeavesTheXServerInCharge) {
    ASSERT_NO_FATAL_FAILURE(start(2));
    const std::string leftOver = home_ + "/wayland-left-over";
    {
        // bind() creates the socket file and closing the descriptor does not remove it. As
        // listen() is never called, the path exists but refuses connections.
        const int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // snprintf would cut a longer path without an error; this one has 41 characters and fits.
        std::snprintf(address.sun_path, sizeof(address.sun_path), "%s", leftOver.c_str());
        ASSERT_EQ(::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
        ::close(socket);
    }
    for (const std::string wayland : {"wayland-gone", "wayland-left-over"}) {
        SCOPED_TRACE(wayland);
        auto variables = environment();
        variables["WAYLAND_DISPLAY"] = wayland;
        // A WAYLAND_DISPLAY without a slash is looked up in this directory, so the second name
        // leads to the socket file made above and the first to nothing.
        variables["XDG_RUNTIME_DIR"] = home_;
        const Finished listed = test::run({orvane(), "--list"}, variables);
        EXPECT_EQ(listed.exitCode, 0) << listed.err;
        EXPECT_EQ(listed.out.substr(0, listed.out.find('\n')),
                  "Orvane 1.1.0 | display control available: true");
        EXPECT_NE(listed.out.find("\tDUMMY1\tconnected\t"), std::string::npos) << listed.out;
    }
}

TEST_F(X11CommandLineTest, CycleTestPassesOnALitOutputAndRefusesTheLastOne) {
    ASSERT_NO_FATAL_FAILURE(start(2));
    const auto named = identities();
    const Finished cycled = run({"--test-cycle", named.at("DUMMY1").second});
    EXPECT_EQ(cycled.exitCode, 0) << cycled.err;
    EXPECT_EQ(cycled.out, "PASS: target disconnected with identity preserved\n"
                          "PASS: target reconnected and verified active\n");
    // Back at its old place: x = 1920 is the right edge of DUMMY0, which is 1920 wide.
    EXPECT_EQ(xorg_->geometry("DUMMY1"), "1280x1024+1920+0");
    EXPECT_EQ(recoveryRecord(), nlohmann::json::array());

    // With DUMMY1 dark, DUMMY0 is the only lit output, so the same request must now be refused and
    // change nothing.
    xorg_->xrandr({"--output", "DUMMY1", "--off"});
    const Finished last = run({"--test-cycle", named.at("DUMMY0").second});
    EXPECT_EQ(last.exitCode, 1);
    EXPECT_EQ(last.err, "Your last active display must stay connected.\n");
    EXPECT_EQ(xorg_->geometry("DUMMY0"), "1920x1080+0+0");
}

TEST_F(X11CommandLineTest, AProcessKilledAfterSwitchingOffLeavesARecordThatRecoveryUses) {
    ASSERT_NO_FATAL_FAILURE(start(3));
    const auto named = identities();
    const auto [number, uuid] = named.at("DUMMY1");
    {
        const auto cycle = stopOnceDark({"--test-cycle", uuid}, "DUMMY1");
        ASSERT_TRUE(cycle);
        cycle->signal(SIGKILL);
        // Ended by SIGKILL and not by an exit of its own, so the process had no chance to light
        // the output or clear its record.
        EXPECT_EQ(cycle->wait().signal, SIGKILL);
    }
    // An empty geometry means dark. Were the output lit already, the recovery below would have
    // nothing to prove.
    ASSERT_EQ(xorg_->geometry("DUMMY1"), "") << "the cycle test was killed too late";
    EXPECT_EQ(recoveryRecord(), nlohmann::json::array({uuid}));

    const Finished recovered = run({"--recover-saved-display", number, uuid});
    EXPECT_EQ(recovered.exitCode, 0) << recovered.err;
    EXPECT_EQ(recovered.out, "Saved display restored and verified active.\n");
    EXPECT_EQ(xorg_->geometry("DUMMY1"), "1280x1024+1920+0");
    EXPECT_EQ(recoveryRecord(), nlohmann::json::array());
}

TEST_F(X11CommandLineTest, ARequestToEndTheCycleTestWhileDarkLightsTheDisplayAgain) {
    ASSERT_NO_FATAL_FAILURE(start(3));
    const auto named = identities();
    // Each round ends with DUMMY1 lit and the record empty, which is the state the next one starts
    // from.
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        const auto cycle = stopOnceDark({"--test-cycle", named.at("DUMMY1").second}, "DUMMY1");
        ASSERT_TRUE(cycle);
        // Sent while the process is stopped, the signal stays pending until SIGCONT. Resuming
        // first would let the run light the output, or even finish, before the request arrived.
        cycle->signal(signal);
        cycle->signal(SIGCONT);
        const Finished ended = cycle->wait();
        EXPECT_EQ(ended.signal, 0) << "the run was ended by the signal itself";
        EXPECT_EQ(ended.exitCode, 1);
        EXPECT_EQ(ended.err, "The cycle test was stopped before it finished.\n");
        EXPECT_EQ(xorg_->geometry("DUMMY1"), "1280x1024+1920+0");
        EXPECT_EQ(recoveryRecord(), nlohmann::json::array());
    }
}

TEST_F(X11CommandLineTest, QuittingRunningCopiesLeavesCommandLineRunsAlone) {
    ASSERT_NO_FATAL_FAILURE(start(3));
    const auto named = identities();
    const auto cycle = stopOnceDark({"--test-cycle", named.at("DUMMY1").second}, "DUMMY1");
    ASSERT_TRUE(cycle);
    // The cycle test is still frozen here, so it is certain to exist while the other copy looks
    // for processes to quit; once resumed, it must pass as if nothing had happened.
    const Finished quit = run({"--quit-running-copies"});
    EXPECT_EQ(quit.exitCode, 0) << quit.err;
    EXPECT_EQ(quit.out, "Running copies quit normally; no process was forcibly stopped.\n");
    cycle->signal(SIGCONT);
    const Finished cycled = cycle->wait();
    EXPECT_EQ(cycled.signal, 0);
    EXPECT_EQ(cycled.exitCode, 0) << cycled.err;
    EXPECT_EQ(cycled.out, "PASS: target disconnected with identity preserved\n"
                          "PASS: target reconnected and verified active\n");
    EXPECT_EQ(xorg_->geometry("DUMMY1"), "1280x1024+1920+0");
}

// A display switched off by a run that was killed comes back whatever its twin did meanwhile:
// two monitors with one EDID (a filler serial, or a cloned real one) on DUMMY1 and DUMMY2.
TEST_F(X11CommandLineTest, ADarkDisplayComesBackWhateverItsTwinDidMeanwhile) {
    const std::string filler(test::edid::orvPlaceholderSerial);
    const std::string cloned(test::edid::orvNoName);
    struct Case {
        const char* what;
        std::string edid1;
        std::string edid2; // before the run; empty: none
        bool unplugTwin;   // else: the twin gets DUMMY1's EDID
        bool byNumber;     // --recover-saved-display; else the clean-up's restore of the record
    };
    const std::vector<Case> cases = {
        {"filler serial, twin unplugged, recovered by number", filler, filler, true, true},
        {"filler serial, twin unplugged, restored", filler, filler, true, false},
        {"cloned serial, twin unplugged, recovered by number", cloned, cloned, true, true},
        {"cloned serial, twin plugged in, restored", cloned, "", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(start(3));
        xorg_->rig({"edid", "DUMMY1", c.edid1});
        if (!c.edid2.empty()) {
            xorg_->rig({"edid", "DUMMY2", c.edid2});
        }
        // Read once both EDIDs are set and before the twin changes, since a twin coming or going
        // can change the UUID. This is the one the record holds, and recovery must accept it even
        // if the display now goes by another.
        const auto [number, uuid] = identities().at("DUMMY1");
        {
            const auto cycle = stopOnceDark({"--test-cycle", uuid}, "DUMMY1");
            ASSERT_TRUE(cycle);
            cycle->signal(SIGKILL);
            EXPECT_EQ(cycle->wait().signal, SIGKILL);
        }
        ASSERT_EQ(xorg_->geometry("DUMMY1"), "") << "the cycle test was killed too late";
        ASSERT_EQ(recoveryRecord(), nlohmann::json::array({uuid}));

        if (c.unplugTwin) {
            // Switched off before unplugging, because an output unplugged while lit stays lit and
            // listed.
            xorg_->xrandr({"--output", "DUMMY2", "--off"});
            xorg_->rig({"unplug", "DUMMY2"});
        } else {
            xorg_->rig({"edid", "DUMMY2", c.edid1});
        }

        if (c.byNumber) {
            const Finished recovered = run({"--recover-saved-display", number, uuid});
            EXPECT_EQ(recovered.exitCode, 0) << recovered.err;
            EXPECT_EQ(recovered.out, "Saved display restored and verified active.\n");
        } else {
            // A cycle test that finds no target cleans up by restoring the whole record.
            const Finished cleaned = run({"--test-cycle", "00000000-0000-4000-8000-000000000000"});
            EXPECT_EQ(cleaned.err, "Cycle test requires an active display.\n");
        }
        // Only being lit is checked here, not place or mode.
        EXPECT_NE(xorg_->geometry("DUMMY1"), "") << "DUMMY1 stayed dark";
        EXPECT_EQ(recoveryRecord(), nlohmann::json::array());
        // The next case needs a server without rigged outputs and a home without settings.
        // Resetting here also ends the old server before start() brings up the new one.
        xorg_.reset();
        std::filesystem::remove_all(home_ + "/.config");
    }
}

TEST_F(X11CommandLineTest, KillingTheServerUnderARunningProcessDoesNotEndItAbnormally) {
    ASSERT_NO_FATAL_FAILURE(start(2));
    const auto named = identities();
    const auto cycle = stopOnceDark({"--test-cycle", named.at("DUMMY1").second}, "DUMMY1");
    ASSERT_TRUE(cycle);
    // The process is stopped, so it meets the loss of its connection only when resumed, in the
    // middle of its cycle.
    xorg_->kill();
    cycle->signal(SIGCONT);
    const Finished ended = cycle->wait();
    EXPECT_EQ(ended.signal, 0);
    // Xlib's default handler for a lost connection also exits with 1, so the code alone does not
    // show that Orvane dealt with the loss; the text checked below has to as well.
    EXPECT_EQ(ended.exitCode, 1);
    // One sentence on standard error: usually the lost (-3) or missing (-1) server's number;
    // when another server has taken the display number meanwhile, the verification's sentence.
    EXPECT_TRUE(std::regex_match(ended.err, std::regex("[^\n]+\\.\n"))) << ended.err;
}

} // namespace
} // namespace orvane
