#include "support/Processes.hpp"
#include "support/TemporaryFiles.hpp"
#include "support/TrayRig.hpp"
#include "support/WlrootsRig.hpp"
#include "support/XorgDummy.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace orvane {
namespace {

using namespace std::chrono_literals;

// A command-line run reads the user defaults once, however many of its keys it asks for: the
// store keeps what it read while the file stays as it was. Counted by a preloaded library that
// tells each open of defaults.json (tests/shims/CountedOpens.cpp).

std::string orvane() {
    return test::binaryDir() + "/Sources/Orvane";
}

// The environment of a user with a home of their own and no session bus.
std::map<std::string, std::string> userIn(const test::TemporaryHome& home) {
    return {{"HOME", home.path().string()},
            {"XDG_CONFIG_HOME", (home.path() / ".config").string()},
            {"XDG_DATA_HOME", (home.path() / ".local/share").string()},
            {"XDG_RUNTIME_DIR", home.path().string()},
            {"DBUS_SESSION_BUS_ADDRESS", ""},
            {"DISPLAY", ""},
            {"WAYLAND_DISPLAY", ""},
            {"ASAN_OPTIONS", "verify_asan_link_order=0:detect_leaks=0"}};
}

// How often `arguments` opens the defaults file; -1 when the run fails.
int opensOfTheDefaults(const std::vector<std::string>& arguments,
                       std::map<std::string, std::string> environment) {
    environment["LD_PRELOAD"] = ORVANE_COUNTED_OPENS;
    environment["ORVANE_COUNTED_OPENS"] = "/defaults.json";
    const test::Finished run = test::run(arguments, environment);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    if (run.exitCode != 0) {
        return -1;
    }
    int opens = 0;
    for (std::size_t at = run.err.find("counted open\n"); at != std::string::npos;
         at = run.err.find("counted open\n", at + 1)) {
        ++opens;
    }
    return opens;
}

// A listing after another has stored the caches it writes, once the file has settled (its last
// change a few clock ticks old, as between two commands a person types): one read.
void expectOneReadOfASettledFile(const std::map<std::string, std::string>& environment,
                                 const test::TemporaryHome& home) {
    ASSERT_GE(opensOfTheDefaults({orvane(), "--list"}, environment), 1);
    const auto file = home.path() / ".config/io.orvane.Orvane/defaults.json";
    ASSERT_TRUE(std::filesystem::exists(file)) << "the first listing stored no caches";
    ASSERT_TRUE(test::eventually([&] {
        struct stat info {};
        if (::stat(file.c_str(), &info) != 0) {
            return false;
        }
        const auto since = std::chrono::system_clock::now().time_since_epoch() -
                           std::chrono::seconds(info.st_ctim.tv_sec) -
                           std::chrono::nanoseconds(info.st_ctim.tv_nsec);
        return since > 100ms;
    }));
    EXPECT_EQ(opensOfTheDefaults({orvane(), "--list"}, environment), 1);
    EXPECT_EQ(opensOfTheDefaults({orvane(), "--list", "--uuids"}, environment), 1);
}

TEST(DefaultsReads, AListingOnX11ReadsTheDefaultsOnce) {
    test::TemporaryHome home;
    std::unique_ptr<test::XorgDummy> xorg;
    try {
        xorg = std::make_unique<test::XorgDummy>(3);
    } catch (const std::exception& error) {
        FAIL() << error.what();
    }
    auto environment = userIn(home);
    environment["DISPLAY"] = xorg->display();
    expectOneReadOfASettledFile(environment, home);
}

TEST(DefaultsReads, AListingOnAWlrootsCompositorReadsTheDefaultsOnce) {
    test::TemporaryHome home;
    std::unique_ptr<test::WlrootsRig> compositor;
    try {
        compositor = std::make_unique<test::WlrootsRig>(
            test::WlrootsRig::Compositor::test,
            std::vector<std::string>{"--output", "1024x768:ACM:A:S0", "--output",
                                     "1280x1024:ACM:A:S1"});
    } catch (const std::exception& error) {
        FAIL() << error.what();
    }
    auto environment = userIn(home);
    environment["WAYLAND_DISPLAY"] = compositor->socket();
    expectOneReadOfASettledFile(environment, home);
}

} // namespace
} // namespace orvane
