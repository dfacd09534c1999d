#include "Platform/Linux/ProcProcessList.hpp"
#include "support/Processes.hpp"
#include "support/TemporaryFiles.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include <pthread.h>
#include <unistd.h>

namespace orvane::test {
namespace {

namespace fs = std::filesystem;

// A folder laid out like /proc, with the entries the process list reads for each process.
class FakeProcessTable {
public:
    explicit FakeProcessTable(fs::path root) : root_(std::move(root)) {
        fs::create_directories(root_);
    }

    const fs::path& root() const { return root_; }

    // A process `pid` of user `owner` running `executable`, in `state`, started at `startTime`.
    void add(int pid, uid_t owner, const std::string& executable, char state,
             std::uint64_t startTime) {
        const auto entry = root_ / std::to_string(pid);
        fs::create_directory(entry);
        fs::create_symlink(executable, entry / "exe");
        const std::string name = fs::path(executable).filename().string();
        // After the state: 18 fields, then the start time.
        writeBytes(entry / "stat", std::to_string(pid) + " (" + name + ") " + state + " 1 " +
                                       std::to_string(pid) + " " + std::to_string(pid) +
                                       " 0 -1 4194560 100 0 0 0 0 0 0 0 20 0 1 0 " +
                                       std::to_string(startTime) + " 1000000 100\n");
        writeBytes(entry / "cmdline", executable + std::string(1, '\0'));
        // Started in this session: the variables that tell it, as this process has them.
        std::string environment;
        for (const char* name :
             {"DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR", "DISPLAY", "WAYLAND_DISPLAY"}) {
            if (const char* value = std::getenv(name)) {
                environment += std::string(name) + "=" + value + std::string(1, '\0');
            }
        }
        writeBytes(entry / "environ", environment);
        const std::string uid = std::to_string(owner);
        writeBytes(entry / "status", "Name:\t" + name + "\nState:\t" + state + "\nPid:\t" +
                                         std::to_string(pid) + "\nUid:\t" + uid + "\t" + uid +
                                         "\t" + uid + "\t" + uid + "\n");
        for (const auto& path :
             {entry, entry / "stat", entry / "cmdline", entry / "status", entry / "environ"}) {
            if (::lchown(path.c_str(), owner, static_cast<gid_t>(-1)) != 0) {
                throw std::runtime_error("Cannot give " + path.string() + " to user " + uid +
                                         "; the test needs to run as root.");
            }
        }
    }

    // Where process `pid` runs: its control group's path and its environment (NAME=value
    // entries); no environment: it cannot be read.
    void placeIn(int pid, const std::string& cgroup,
                 const std::optional<std::vector<std::string>>& environment) {
        const auto entry = root_ / std::to_string(pid);
        writeBytes(entry / "cgroup", "0::" + cgroup + "\n");
        if (!environment) {
            fs::remove(entry / "environ");
            return;
        }
        std::string text;
        for (const auto& variable : *environment) {
            text += variable + std::string(1, '\0');
        }
        writeBytes(entry / "environ", text);
    }

private:
    fs::path root_;
};

TEST(ProcProcessList, CountsOnlyTheUsersOwnLiveCopiesOfTheProgram) {
    TemporaryHome folder;
    const std::string program = (folder.path() / "orvane-copy").string();
    const std::string other = (folder.path() / "something-else").string();
    FakeProcessTable table(folder.path() / "proc");
    const uid_t me = ::geteuid();
    // Another user's copy: as root a quit request would reach it, and it is not ours to end.
    const uid_t someoneElse = me == 65534 ? 65533 : 65534;
    table.add(1001, me, program, 'S', 500);
    table.add(1002, someoneElse, program, 'S', 501);
    table.add(1003, me, other, 'S', 502);
    table.add(1004, me, program, 'Z', 503);
    table.add(1005, someoneElse, program, 'R', 504);
    table.add(1006, me, program, 'R', 505);
    table.add(static_cast<int>(::getpid()), me, program, 'R', 506);

    ProcProcessList processes(program, {}, table.root());
    std::set<std::pair<int, std::uint64_t>> found;
    for (const auto& copy : processes.otherCopies()) {
        found.insert({copy.pid, copy.startTime});
    }
    EXPECT_EQ(found, (std::set<std::pair<int, std::uint64_t>>{{1001, 500}, {1006, 505}}));
}

// Copies in another login session (another seat, a remote desktop) are the user's there:
// logind's session decides where it places both processes, else the session bus they were
// started with, else the display.
TEST(ProcProcessList, CountsOnlyCopiesOfThisLoginSession) {
    TemporaryHome folder;
    const std::string program = (folder.path() / "orvane-copy").string();
    FakeProcessTable table(folder.path() / "proc");
    const uid_t me = ::geteuid();
    const std::string session3 = "/user.slice/user-1000.slice/session-3.scope";
    const std::string session7 = "/user.slice/user-1000.slice/session-c7.scope";
    const std::string service =
        "/user.slice/user-1000.slice/user@1000.service/app.slice/orvane.service";
    const std::string busA = "DBUS_SESSION_BUS_ADDRESS=unix:path=/run/user/1000/bus";
    const std::string busB = "DBUS_SESSION_BUS_ADDRESS=unix:path=/tmp/dbus-remote";
    const ProcProcessList::Session mine{"3", "unix:path=/run/user/1000/bus", ":0\n", true};
    struct Case {
        int pid;
        std::string cgroup;
        std::optional<std::vector<std::string>> environment;
        bool copy;
    };
    const std::vector<Case> cases = {
        // logind places both: its session decides, whatever the bus.
        {2001, session3, std::vector<std::string>{busB, "DISPLAY=:5"}, true},
        {2002, session7, std::vector<std::string>{busA, "DISPLAY=:0"}, false},
        {2003, session7, std::nullopt, false},
        // Started by the bus or the user's service manager: no logind session of its own.
        {2004, service, std::vector<std::string>{busA, "DISPLAY=:5"}, true},
        {2005, service, std::vector<std::string>{"XDG_RUNTIME_DIR=/run/user/1000"}, true},
        {2006, service, std::vector<std::string>{busB, "DISPLAY=:5"}, false},
        {2007, service, std::vector<std::string>{busB, "DISPLAY=:0"}, false},
        {2008, service, std::nullopt, false},
        // Started by D-Bus activation: the bus gives its address with its guid.
        {2011, service,
         std::vector<std::string>{busA + ",guid=0123456789abcdef0123456789abcdef", "DISPLAY=:5"},
         true},
        {2009, "/", std::vector<std::string>{"DISPLAY=:0"}, false},
        // A unit named like a session elsewhere than under the user's slice is none.
        {2010, "/system.slice/session-3.scope", std::vector<std::string>{busB}, false},
    };
    std::set<int> expected;
    for (const auto& c : cases) {
        table.add(c.pid, me, program, 'S', static_cast<std::uint64_t>(c.pid));
        table.placeIn(c.pid, c.cgroup, c.environment);
        if (c.copy) {
            expected.insert(c.pid);
        }
    }
    ProcProcessList processes(program, {}, table.root(), mine);
    std::set<int> found;
    for (const auto& copy : processes.otherCopies()) {
        found.insert(copy.pid);
    }
    EXPECT_EQ(found, expected);

    // Neither placed by logind: the bus decides, and with no bus on either side the display.
    using Session = ProcProcessList::Session;
    const Session noBus{std::nullopt, "", ":0\n", true};
    EXPECT_TRUE(ProcProcessList::sameSession(noBus, noBus));
    EXPECT_FALSE(ProcProcessList::sameSession(noBus, {std::nullopt, "", ":1\n", true}));
    EXPECT_FALSE(ProcProcessList::sameSession(noBus, {std::nullopt, "unix:x", ":0\n", true}));
}

// Whether `pid` has a SIGTERM waiting (it blocks the signal, so a request stays pending).
bool termPending(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("ShdPnd:")) {
            return (std::stoull(line.substr(7), nullptr, 16) & (1ULL << (SIGTERM - 1))) != 0;
        }
    }
    throw std::runtime_error("No pending-signal mask for process " + std::to_string(pid) + ".");
}

TEST(ProcProcessList, ANumberReusedByAnotherProcessIsNeitherRunningNorAskedToQuit) {
    TemporaryHome folder;
    const std::string program = (folder.path() / "orvane-copy").string();
    fs::copy_file("/bin/sleep", program);
    fs::permissions(program, fs::perms::owner_all);

    // The copy starts with SIGTERM blocked, so that a quit request shows as pending.
    sigset_t term, previous;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &term, &previous), 0);
    Child copy({program, "60"});
    ASSERT_EQ(pthread_sigmask(SIG_SETMASK, &previous, nullptr), 0);

    ProcProcessList processes(program);
    const auto copies = processes.otherCopies();
    ASSERT_EQ(copies.size(), 1u);
    const RunningProcess found = copies[0];
    ASSERT_EQ(found.pid, copy.pid());

    // The copy found earlier under this number has ended, and the number now names this one.
    for (const std::uint64_t earlier : {found.startTime - 1, found.startTime + 1}) {
        const RunningProcess ended{found.pid, earlier};
        EXPECT_TRUE(processes.hasTerminated(ended)) << earlier;
        processes.requestQuit(ended);
        EXPECT_FALSE(termPending(copy.pid())) << "a process reusing the number was asked to quit";
    }

    EXPECT_FALSE(processes.hasTerminated(found));
    processes.requestQuit(found);
    EXPECT_TRUE(termPending(copy.pid()));

    copy.signal(SIGKILL);
    EXPECT_EQ(copy.wait().signal, SIGKILL);
    EXPECT_TRUE(processes.hasTerminated(found));
}

} // namespace
} // namespace orvane::test
