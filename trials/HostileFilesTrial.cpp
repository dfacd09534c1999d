/*
 * Crosses a table of files with a table of damages and runs the same sequence of programs on each
 * pair. A case builds its own home folder, damages one file in it, takes a snapshot of the paths
 * to watch, runs six commands and then the tray application, and compares the snapshots once the
 * last process has ended. The homes keep the cases' files apart, but all cases share one X server,
 * so the displays are checked at the end of each case too. Failures are counted and reported
 * without stopping the loop, and the counters end up in one line of figures.
 */
#include "Trial.hpp"

#include "OrvaneCore/PresetRepository.hpp"
#include "support/ControllerRig.hpp"
#include "support/TemporaryFiles.hpp"
#include "support/TrayRig.hpp"
#include "support/tray/TrayClient.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <optional>
#include <sstream>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

// Each of Orvane's files damaged in each way a user's disk can hold it, met by every program
// that reads or writes it: the command-line modes, the Focus filter and the tray application.
// Each must end normally or fail with one sentence, and must leave what it could not read as
// it was.

namespace orvane::trials {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr uid_t otherUser = 65534; // nobody

// What is at a path, to the byte: kind, permissions, owner, contents or link target, and for
// a folder the same for each entry.
std::string snapshot(const fs::path& path) {
    // lstat describes a symbolic link itself and not its target, so a link replaced by a regular
    // file shows up as a change. Any failure of lstat, a missing path included, gives "nothing".
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
        return "nothing";
    }
    std::ostringstream out;
    // The mode is printed in octal with its file type bits: a regular file of mode 0600 owned by
    // root starts with "100600 0:0". Times and inode numbers are left out, so rewriting a file
    // with the same bytes, mode and owner does not count as a change.
    out << std::oct << info.st_mode << std::dec << " " << info.st_uid << ":" << info.st_gid;
    if (S_ISLNK(info.st_mode)) {
        out << " -> " << fs::read_symlink(path).string();
    } else if (S_ISDIR(info.st_mode)) {
        // Each entry is described by a recursive call, so a file added, removed or altered at any
        // depth changes the folder's text.
        for (const auto& entry : test::folderEntries(path)) {
            out << "\n  " << entry << ": " << snapshot(path / entry);
        }
    } else if (S_ISREG(info.st_mode)) {
        out << " " << test::readBytes(path);
    }
    return out.str();
}

// One row of the damage table. `name` becomes part of the case's label, and `make` is called once
// per case, on a path where nothing exists yet.
struct Damage {
    const char* name;
    // Puts the damaged file at `file` in place of `valid` (folder `file`'s parent exists);
    // returns the other paths it made that must stay as they are.
    std::function<std::vector<fs::path>(const fs::path& file, const std::string& valid)> make;
};

// The table is built on the first call and lives until the program ends, so the returned reference
// stays valid. The "huge" document is 17,825,794 bytes, brackets included, against a limit of
// 16,777,216; it is still valid JSON, an empty array, so its size is the only ground for refusing
// it.
const std::vector<Damage>& damages() {
    static const std::vector<Damage> list = {
        {"truncated",
         [](const fs::path& file, const std::string& valid) {
             // Half the length, rounded down, cuts off the closing bracket, so the JSON can't
             // parse.
             test::writeBytes(file, valid.substr(0, valid.size() / 2));
             return std::vector<fs::path>{};
         }},
        {"huge",
         [](const fs::path& file, const std::string&) {
             // Past the readers' limit of 16 MiB.
             test::writeBytes(file, "[" + std::string(17 * 1024 * 1024, ' ') + "]");
             return std::vector<fs::path>{};
         }},
        {"symlink elsewhere",
         [](const fs::path& file, const std::string&) {
             // The target lies one level above the file's own folder. It is returned to be watched
             // beside the link, which catches both a program that writes through the link and one
             // that replaces it.
             const fs::path elsewhere = file.parent_path().parent_path() / "elsewhere.conf";
             test::writeBytes(elsewhere, "# somebody else's settings\nkey = value\n");
             fs::create_symlink(elsewhere, file);
             return std::vector<fs::path>{elsewhere};
         }},
        {"folder",
         [](const fs::path& file, const std::string&) {
             fs::create_directory(file);
             // This file needs no watching of its own, since the snapshot of the folder includes
             // it.
             test::writeBytes(file / "inside", "kept");
             return std::vector<fs::path>{};
         }},
        {"mode 000",
         [](const fs::path& file, const std::string& valid) {
             test::writeBytes(file, valid);
             // The permissions go last, because the file has to be written first.
             fs::permissions(file, fs::perms::none);
             return std::vector<fs::path>{};
         }},
        {"other owner",
         [](const fs::path& file, const std::string& valid) {
             test::writeBytes(file, valid);
             // Mode 0600 gives access to the owner alone, which after the chown is the other user.
             fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
             // Giving a file away takes root's privilege on Linux. Without it the exception ends
             // the test, so that the case can't pass without its damage.
             if (::chown(file.c_str(), otherUser, otherUser) != 0) {
                 throw std::runtime_error("cannot give " + file.string() + " to another user");
             }
             return std::vector<fs::path>{};
         }},
        {"unwritable folder",
         [](const fs::path& file, const std::string& valid) {
             test::writeBytes(file, valid);
             // Without write permission on the folder no entry can be created, renamed or removed
             // in it, which also stops a writer that replaces the file by way of a temporary one.
             // The folder is watched as a whole, so a leftover file in it counts as a change.
             fs::permissions(file.parent_path(), fs::perms::owner_read | fs::perms::owner_exec);
             return std::vector<fs::path>{file.parent_path()};
         }},
    };
    return list;
}

// The fixture is itself the tray rig, so all cases use the same displays. The documents refer to
// one another through `presetID`, which is drawn once per fixture.
class HostileFiles : public ::testing::Test, protected test::TrayRig {
protected:
    // The valid document of each file, as the programs write them.
    std::map<std::string, std::pair<fs::path (*)(const fs::path&), std::string>> files() {
        // Each entry pairs the function that finds the file's path under a given home with the
        // file's valid text. The texts are put together anew on each call from the current UUIDs.
        const std::string preset = presetID.string();
        return {
            {"defaults",
             {&trials::defaultsFile,
              R"({"hasSeenSettings": true, "displayNames": {")" + uuid1 + R"(": "DUMMY1"}})"}},
            {"presets",
             {&trials::presetsFile, PresetRepository::encode(PresetCollection{{presetWithID()}})}},
            {"catalogue",
             {&trials::catalogueFile, R"([{"id": ")" + preset + R"(", "name": "Trial"}])"}},
            {"selection",
             {&trials::selectionFile,
              R"({"changedAt": 1.0, "presetID": ")" + preset + R"(", "restorePrevious": true})"}},
        };
    }
    DisplayPreset presetWithID() {
        // The preset gets the fixture's ID in place of its own, so that the catalogue, the
        // selection and the Focus filter's arguments all point to it.
        DisplayPreset preset = test::disconnecting("Trial", {uuid2});
        preset.id = presetID;
        return preset;
    }

    std::map<std::string, std::string> environmentIn(const fs::path& caseHome) {
        auto variables = environment();
        variables["HOME"] = caseHome.string();
        return variables;
    }

    Uuid presetID = Uuid::random();
    std::string uuid1;
    std::string uuid2;
};

TEST_F(HostileFiles, EveryProgramMeetsEveryDamagedFileWithASentenceAndLeavesItAsItWas) {
    test::TrayClient client(*this);
    client.startWatcher();
    // Both UUIDs must be set before files() is called, or the documents would be built with empty
    // ones.
    uuid1 = displayUUID("DUMMY1");
    uuid2 = displayUUID("DUMMY2");
    ASSERT_FALSE(uuid1.empty() || uuid2.empty());

    int cases = 0, runsMade = 0, crashes = 0, withoutSentence = 0, changed = 0, hangs = 0,
        darkAfter = 0, trayDown = 0;
    // Exit code 0 passes whatever was printed, and any other code passes only with one sentence on
    // standard error. An end by signal is counted as a crash alone, not also as a missing
    // sentence.
    const auto check = [&](const std::string& what, const test::Finished& result) {
        ++runsMade;
        if (result.signal != 0) {
            ++crashes;
            ADD_FAILURE() << what << " ended by signal " << result.signal << ": " << result.err;
        } else if (result.exitCode != 0 && !oneSentence(result.err)) {
            ++withoutSentence;
            ADD_FAILURE() << what << " failed (" << result.exitCode << ") without one sentence: \""
                          << result.err << "\"";
        }
    };

    // Four files and seven damages make 28 cases. The map goes by name, catalogue first, so case 8
    // is the truncated defaults file.
    for (const auto& [fileName, file] : files()) {
        for (const auto& damage : damages()) {
            ++cases;
            const std::string label = fileName + " " + damage.name;
            SCOPED_TRACE(label);
            const fs::path caseHome = home.path() / ("case" + std::to_string(cases));
            // Every file valid, then the one damaged.
            for (const auto& [otherName, other] : files()) {
                const fs::path path = other.first(caseHome);
                // The damaged file's folder is made here too, as `make` expects it.
                fs::create_directories(path.parent_path());
                // The place of the damaged file stays empty: creating a link or a folder would
                // fail on an existing file.
                if (otherName != fileName) {
                    test::writeBytes(path, other.second);
                }
            }
            const fs::path path = file.first(caseHome);
            // The damage comes after all valid files are written, because it can take away write
            // permission from a folder.
            auto watched = damage.make(path, file.second);
            watched.push_back(path);
            std::map<fs::path, std::string> before;
            for (const auto& p : watched) {
                // Taken after the damage, so what must be preserved is the damaged state.
                before[p] = snapshot(p);
            }
            // All runs of a case work on the same home one after another, so a change found at the
            // end belongs to the case and not to a particular program.
            const auto variables = environmentIn(caseHome);
            const auto runIt = [&](const std::vector<std::string>& command) {
                return test::run(withoutPermissionOverride(command), variables);
            };

            check(label + ": Orvane --list", runIt({program("Orvane"), "--list"}));
            const auto cycleStart = std::chrono::steady_clock::now();
            check(label + ": Orvane --test-cycle",
                  runIt({program("Orvane"), "--test-cycle", uuid1}));
            if (std::chrono::steady_clock::now() - cycleStart > 30s) {
                ++hangs;
            }
            check(label + ": Orvane --recover-saved-display",
                  runIt({program("Orvane"), "--recover-saved-display", "1", uuid2}));
            check(label + ": OrvaneFocus suggested", runIt({program("OrvaneFocus"), "suggested"}));
            check(label + ": OrvaneFocus summary",
                  runIt({program("OrvaneFocus"), "summary", presetID.string()}));
            check(label + ": OrvaneFocus perform",
                  runIt({program("OrvaneFocus"), "perform", "--preset", presetID.string()}));

            // The tray application: it comes up, lives past its first poll of the Focus
            // selection, and quits when asked.
            ++runsMade;
            test::Child tray(withoutPermissionOverride({program("Orvane")}), variables);
            const bool registered = !client.trayItemOf(tray.pid(), 15s).isEmpty();
            std::this_thread::sleep_for(4s);
            const bool alive = ::kill(tray.pid(), 0) == 0;
            // SIGTERM asks the quit guard, as the end of the session does; unlike
            // --quit-running-copies it reaches no copy of another trial.
            tray.signal(SIGTERM);
            // A tray application that ignores SIGTERM for 15 s is killed, so that the wait below
            // can't block the trial.
            if (!test::eventually([&] { return ended(tray.pid()); }, 15s)) {
                tray.signal(SIGKILL);
                ++hangs;
                ADD_FAILURE() << label << ": the tray application did not quit";
            }
            const auto ended = tray.wait();
            // SIGKILL is the trial's own doing and already counted as a hang. Death by SIGTERM
            // does count as a crash: the application has to handle the signal and exit by itself.
            if (ended.signal != 0 && ended.signal != SIGKILL) {
                ++crashes;
                ADD_FAILURE() << label << ": the tray application ended by signal " << ended.signal
                              << ": " << ended.err;
            }
            if (!registered || !alive) {
                ++trayDown;
                ADD_FAILURE() << label << ": the tray application "
                              << (registered ? "ended early" : "never showed its icon") << ": "
                              << ended.err;
            }

            for (const auto& p : watched) {
                // By now the tray application has been waited for, so it can no longer write. The
                // message shows at most 300 bytes of each snapshot, as the huge file would flood
                // the output.
                const std::string after = snapshot(p);
                if (after != before[p]) {
                    ++changed;
                    ADD_FAILURE() << label << ": " << p << " was changed from\n"
                                  << before[p].substr(0, 300) << "\nto\n"
                                  << after.substr(0, 300);
                }
            }
            for (const char* output : {"DUMMY0", "DUMMY1", "DUMMY2"}) {
                if (!lit(output)) {
                    ++darkAfter;
                    ADD_FAILURE() << label << ": " << output << " is dark";
                    xorg.rig({"light", output,
                              output == std::string("DUMMY2") ? "1680x1050" : "1280x1024",
                              output == std::string("DUMMY2") ? "3200" : "1920", "0"});
                }
            }
            // Let the next case's home be removed by the rig whoever owns its parts.
            fs::permissions(path.parent_path(), fs::perms::owner_all, fs::perm_options::add);
        }
    }
    figures("hostile-files",
            std::to_string(cases) + " cases, " + std::to_string(runsMade) +
                " runs: " + std::to_string(crashes) + " crashes, " + std::to_string(hangs) +
                " hangs, " + std::to_string(withoutSentence) + " failures without a sentence, " +
                std::to_string(changed) + " damaged files changed, " + std::to_string(trayDown) +
                " tray starts lost, " + std::to_string(darkAfter) + " displays left dark");
}

} // namespace
} // namespace orvane::trials
