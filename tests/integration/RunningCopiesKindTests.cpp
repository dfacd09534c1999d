/*
 * Starts real processes from one private executable under three paths and compares the pids that
 * the process list returns with those marked as tray applications. The list picks out processes of
 * the executable, and the predicate handed to it then decides by their arguments.
 */
#include "Orvane/CommandLine/CommandLine.hpp"
#include "Platform/Linux/ProcProcessList.hpp"
#include "support/Processes.hpp"
#include "support/TemporaryFiles.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <vector>

namespace orvane::test {
namespace {

namespace fs = std::filesystem;

// Processes of one program, some started as the tray application (no mode switch), some as
// command-line runs, through its own path, a hard link and a symbolic link: only the tray
// applications are running copies, whatever path started them.
TEST(RunningCopies, AreTheTrayApplicationsOfTheExecutableWhateverPathStartedThem) {
    TemporaryHome folder;
    const fs::path program = folder.path() / "orvane-copy";
    // A private copy keeps the machine's other shells out of the result.
    fs::copy_file("/bin/sh", program);
    fs::permissions(program, fs::perms::owner_all);
    // A process started through the hard link shows that link's path in /proc, while the symbolic
    // link resolves to the program, so comparing path text alone would miss the hard link.
    const fs::path hardLink = folder.path() / "elsewhere";
    fs::create_hard_link(program, hardLink);
    const fs::path symbolicLink = folder.path() / "linked";
    fs::create_symlink(program, symbolicLink);

    const std::string loop = "while :; do sleep 0.05; done";
    struct Started {
        std::vector<std::string> arguments;
        bool tray;
    };
    // After -c and the script, the shell takes "sh" as $0 and the rest as positional parameters,
    // so the switches show in the command line without changing the loop. "--settings" still
    // counts as tray: having an extra argument does not make a command-line run.
    const std::vector<Started> started = {
        {{program, "-c", loop}, true},
        {{hardLink, "-c", loop, "sh", "--settings"}, true},
        {{symbolicLink, "-c", loop}, true},
        {{program, "-c", loop, "sh", "--test-cycle", "AAAAAAAA-0000-4000-8000-000000000001"},
         false},
        {{hardLink, "-c", loop, "sh", "--list"}, false},
        {{program, "-c", loop, "sh", "--quit-running-copies"}, false},
        {{symbolicLink, "-c", loop, "sh", "--recover-saved-display", "2", "x"}, false},
    };
    std::vector<std::unique_ptr<Child>> children;
    std::vector<int> trays;
    for (const auto& s : started) {
        children.push_back(std::make_unique<Child>(s.arguments));
        if (s.tray) {
            trays.push_back(children.back()->pid());
        }
    }

    ProcProcessList processes(program.string(), [](const std::vector<std::string>& arguments) {
        return !asksForCommandLineMode(arguments);
    });
    std::vector<int> found;
    for (const auto& copy : processes.otherCopies()) {
        found.push_back(copy.pid);
    }
    // Sorting makes the comparison independent of the list's order, while a pid reported twice
    // would still fail it.
    std::sort(found.begin(), found.end());
    std::sort(trays.begin(), trays.end());
    EXPECT_EQ(found, trays);

    // The loops never end by themselves, and the EXPECT above lets a failed test reach this
    // cleanup too.
    for (auto& child : children) {
        child->signal(SIGKILL);
        child->wait();
    }
}

} // namespace
} // namespace orvane::test
