/*
 * Runs the dependency setup script with a PATH made only of symbolic links, so that chosen
 * programs seem not to be installed. One test leaves nothing out and expects silence; the other
 * leaves programs out and expects one sentence naming each with its package. The machine running
 * the tests must itself have every program the script looks for, since the links come from its own
 * PATH.
 */
#include "support/Processes.hpp"
#include "support/TemporaryFiles.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace orvane {
namespace {

namespace fs = std::filesystem;

// A folder of links to every program on this process's PATH except `left out`, used as the
// whole PATH of the setup script: as on a machine where those programs were never installed.
fs::path pathWithout(const fs::path& folder, const std::set<std::string>& leftOut) {
    fs::create_directories(folder);
    std::istringstream path(std::getenv("PATH") != nullptr ? std::getenv("PATH") : "");
    std::string entry;
    while (std::getline(path, entry, ':')) {
        std::error_code error;
        // With an error code, a PATH entry that is missing or cannot be opened gives an empty
        // iteration instead of an exception.
        for (const auto& program : fs::directory_iterator(entry, error)) {
            const auto name = program.path().filename();
            // The first entry holding a name wins, as in a normal PATH search; a second link of
            // the same name would make create_symlink throw.
            if (leftOut.contains(name.string()) || fs::exists(folder / name)) {
                continue;
            }
            fs::create_symlink(program.path(), folder / name);
        }
    }
    return folder;
}

test::Finished runSetup(const fs::path& path) {
    // bash is given by its full path, so starting it does not depend on the reduced PATH.
    return test::run({"/bin/bash", test::sourceDir() + "/scripts/setup-deps.sh"},
                     {{"PATH", path.string()}});
}

TEST(SetupScript, PassesQuietlyWhenEveryProgramIsThere) {
    test::TemporaryHome home;
    const auto done = runSetup(pathWithout(home.path() / "bin", {}));
    EXPECT_EQ(done.exitCode, 0) << done.err;
    EXPECT_EQ(done.err, "");
}

TEST(SetupScript, NamesEachMissingProgramWithItsPackage) {
    struct Case {
        std::set<std::string> missing;
        std::vector<std::string> named;
    };
    const std::vector<Case> cases{
        {{"cvt"}, {"“cvt” (package xcvt)"}},
        {{"xrandr", "dbus-daemon"},
         {"“xrandr” (package x11-xserver-utils)", "“dbus-daemon” (package dbus-daemon)"}},
        {{"clang-format"}, {"“clang-format” (package clang-format)"}},
    };
    for (const auto& c : cases) {
        // Each case gets a fresh folder, as links left from an earlier case would bring its
        // missing programs back.
        test::TemporaryHome home;
        const auto done = runSetup(pathWithout(home.path() / "bin", c.missing));
        EXPECT_EQ(done.exitCode, 1) << *c.missing.begin();
        for (const auto& text : c.named) {
            EXPECT_NE(done.err.find(text), std::string::npos) << done.err;
        }
        // Stops here on empty output, where size() - 2 below would wrap around.
        ASSERT_FALSE(done.err.empty());
        EXPECT_EQ(done.err.substr(done.err.size() - 2), ".\n") << done.err;
        // The first line break must also be the last character: "a.\nb.\n" has its first at 2 but
        // its last at 5, and fails.
        EXPECT_EQ(done.err.find('\n'), done.err.size() - 1) << "one sentence: " << done.err;
    }
}

} // namespace
} // namespace orvane
