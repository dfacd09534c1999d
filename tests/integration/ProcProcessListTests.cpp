#include "Platform/ProcProcessList.hpp"
#include "support/Processes.hpp"
#include "support/TemporaryFiles.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <set>
#include <utility>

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
        const std::string uid = std::to_string(owner);
        writeBytes(entry / "status", "Name:\t" + name + "\nState:\t" + state + "\nPid:\t" +
                                         std::to_string(pid) + "\nUid:\t" + uid + "\t" + uid +
                                         "\t" + uid + "\t" + uid + "\n");
        for (const auto& path : {entry, entry / "stat", entry / "cmdline", entry / "status"}) {
            if (::lchown(path.c_str(), owner, static_cast<gid_t>(-1)) != 0) {
                throw std::runtime_error("Cannot give " + path.string() + " to user " + uid +
                                         "; the test needs to run as root.");
            }
        }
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
