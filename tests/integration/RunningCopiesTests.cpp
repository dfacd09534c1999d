#include "Orvane/CommandLine/CommandLine.hpp"
#include "Orvane/Tray/TrayModule.hpp"
#include "Platform/Linux/ProcProcessList.hpp"
#include "Platform/Linux/SystemClock.hpp"
#include "support/Processes.hpp"
#include "support/TemporaryFiles.hpp"
#include "support/XorgDummy.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

namespace orvane::test {
namespace {

using namespace std::chrono_literals;
using Seconds = std::chrono::duration<double>;

const std::string quitLine = "Running copies quit normally; no process was forcibly stopped.\n";

// Whether /proc shows `pid` with signal `number` in its status mask `line` ("SigCgt", "SigIgn"
// or "SigBlk"; or one of `lines`) within `timeout`: the process is ready for the quit request.
bool waitForDisposition(pid_t pid, const std::vector<std::string>& lines, int number,
                        std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    const unsigned long long bit = 1ULL << (number - 1);
    while (std::chrono::steady_clock::now() < deadline) {
        std::ifstream status("/proc/" + std::to_string(pid) + "/status");
        for (std::string entry; std::getline(status, entry);) {
            for (const auto& line : lines) {
                if (entry.starts_with(line + ":") &&
                    (std::stoull(entry.substr(line.size() + 1), nullptr, 16) & bit) != 0) {
                    return true;
                }
            }
        }
        std::this_thread::sleep_for(5ms);
    }
    return false;
}

bool waitForDisposition(pid_t pid, const std::string& line, int number,
                        std::chrono::milliseconds timeout) {
    return waitForDisposition(pid, std::vector<std::string>{line}, number, timeout);
}

// Running copies of a program of the test's own: a copy of the shell at a path nothing else
// runs, so that the quit request reaches only the processes the test started.
class QuitRunningCopiesTest : public ::testing::Test {
protected:
    TemporaryHome folder;
    std::string program = (folder.path() / "orvane-copy").string();

    void SetUp() override {
        std::filesystem::copy_file("/bin/sh", program);
        std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    }

    // Runs the quit mode in this process against the copies of `program`, on real time.
    std::pair<int, Seconds> quit(std::ostringstream& out, std::ostringstream& err) {
        SystemClock clock;
        ProcProcessList processes(program);
        const CommandLineContext context{out, err, clock, processes, nullptr};
        const auto start = std::chrono::steady_clock::now();
        const auto code = runCommandLine({"Orvane", "--quit-running-copies"}, context);
        return {code.value_or(-1), std::chrono::steady_clock::now() - start};
    }
};

TEST_F(QuitRunningCopiesTest, ACopyThatTakesThreeSecondsEndsWellBeforeTheDeadline) {
    Child copy({program, "-c", "trap 'sleep 3; exit 0' TERM; while :; do sleep 0.05; done"});
    ASSERT_TRUE(waitForDisposition(copy.pid(), "SigCgt", SIGTERM, 5s));
    std::ostringstream out, err;
    const auto [code, elapsed] = quit(out, err);
    EXPECT_EQ(code, 0) << err.str();
    EXPECT_EQ(out.str(), quitLine);
    EXPECT_GE(elapsed.count(), 2.9);
    EXPECT_LT(elapsed.count(), 8.0);
    const auto finished = copy.wait();
    EXPECT_EQ(finished.signal, 0) << "the copy was stopped by a signal, not by its own quit";
    EXPECT_EQ(finished.exitCode, 0);
}

TEST_F(QuitRunningCopiesTest, ACopyThatIgnoresTheRequestFailsTheModeAfterTwelveSeconds) {
    Child copy({program, "-c", "trap '' TERM; while :; do sleep 0.05; done"});
    ASSERT_TRUE(waitForDisposition(copy.pid(), "SigIgn", SIGTERM, 5s));
    std::ostringstream out, err;
    const auto [code, elapsed] = quit(out, err);
    EXPECT_EQ(code, 1);
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(err.str(), "An older copy could not quit safely. Quit it from its menu before "
                         "opening the update.\n");
    EXPECT_GE(elapsed.count(), 12.0);
    EXPECT_LT(elapsed.count(), 14.0);
    const auto stillRunning = ProcProcessList(program).otherCopies();
    EXPECT_EQ(stillRunning.size(), 1u) << "the mode must never stop a copy by force";
    if (!stillRunning.empty()) {
        EXPECT_EQ(stillRunning[0].pid, copy.pid());
    }
    copy.signal(SIGKILL);
    EXPECT_EQ(copy.wait().signal, SIGKILL);
}

const std::string orvane = binaryDir() + "/Sources/Orvane";

TEST(OrvaneExecutable, QuitsARunningCopyOfItself) {
    // Both copies run from a private copy of the executable, with the tray module beside it, so
    // that the quit request reaches neither the programs other tests run at the same time nor
    // theirs. The application (with a display to check before it lets go, and nowhere to show a
    // tray icon) takes SIGTERM as a quit request and ends cleanly.
    TemporaryHome folder;
    const std::string copy = (folder.path() / "Orvane").string();
    std::filesystem::copy_file(orvane, copy);
    std::filesystem::copy_file(binaryDir() + "/Sources/" + std::string(tray_module::fileName),
                               folder.path() / tray_module::fileName);
    XorgDummy xorg(1);
    Child application({copy}, {{"QT_QPA_PLATFORM", "offscreen"}, {"DISPLAY", xorg.display()}});
    // The executable holds the signal from its first step until the application catches it:
    // a request from then on is never lost, however long the start takes.
    ASSERT_TRUE(waitForDisposition(application.pid(), std::vector<std::string>{"SigBlk", "SigCgt"},
                                   SIGTERM, 5s));
    const auto quitter = run({copy, "--quit-running-copies"});
    EXPECT_EQ(quitter.exitCode, 0) << quitter.err;
    EXPECT_EQ(quitter.out, quitLine);
    const auto finished = application.wait();
    EXPECT_EQ(finished.signal, 0);
    EXPECT_EQ(finished.exitCode, 0);
    EXPECT_EQ(finished.out, "");
}

TEST(OrvaneExecutable, LinksNoGuiOrX11Library) {
    const auto readelf = run({"/usr/bin/readelf", "-d", orvane});
    ASSERT_EQ(readelf.exitCode, 0) << readelf.err;
    std::istringstream lines(readelf.out);
    std::string line;
    int needed = 0;
    while (std::getline(lines, line)) {
        if (line.find("(NEEDED)") == std::string::npos) {
            continue;
        }
        ++needed;
        for (const char* library : {"libQt", "libX11", "libXrandr", "libxcb", "libGL", "libdbus"}) {
            EXPECT_EQ(line.find(library), std::string::npos) << line;
        }
    }
    EXPECT_GT(needed, 0) << "readelf showed no needed libraries at all";
}

} // namespace
} // namespace orvane::test
