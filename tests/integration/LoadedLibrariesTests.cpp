#include "support/PrivateBus.hpp"
#include "support/Processes.hpp"
#include "support/TemporaryFiles.hpp"
#include "support/WlrootsRig.hpp"
#include "support/XorgDummy.hpp"

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace orvane {
namespace {

// A command-line run is over in a few milliseconds, and every shared library it loads (with the
// ones that library brings) costs it a good part of one. These tests run the real programs and
// read the dynamic loader's own account of what it loaded (LD_DEBUG=files), so that a change
// which makes a mode load more than it needs shows here.

using Libraries = std::set<std::string>;

// What the executables need to start at all: the C library, and for Orvane the maths that its
// linked-in C++ runtime and ICU call.
const Libraries focusStart = {"libc.so.6"};
const Libraries start = {"libc.so.6", "libm.so.6"};

// Where the build links the C++ runtime, ICU and libuuid in (ORVANE_STATIC_RUNTIME), they load
// nothing; where it does not (the sanitizer build), they and the sanitizers' runtime are shared
// libraries that every run loads. Compared without them, the rest must match in both builds.
Libraries withoutSharedRuntime(Libraries libraries) {
    if (ORVANE_EXECUTABLE_OWN_RUNTIME) {
        return libraries;
    }
    std::erase_if(libraries, [](const std::string& library) {
        for (const char* runtime : {"libstdc++.", "libgcc_s.", "libm.", "libicuuc.", "libicudata.",
                                    "libuuid.", "libasan.", "libubsan."}) {
            if (library.starts_with(runtime)) {
                return true;
            }
        }
        return false;
    });
    return libraries;
}

Libraries with(Libraries libraries, const Libraries& more) {
    libraries.insert(more.begin(), more.end());
    return libraries;
}

struct CountedRun {
    test::Finished finished;
    Libraries loaded;
};

CountedRun runCounting(const std::vector<std::string>& arguments,
                       std::map<std::string, std::string> environment) {
    environment["LD_DEBUG"] = "files";
    CountedRun run{test::run(arguments, environment), {}};
    // "  1234:	file=libxcb.so.1 [0];  generating link map", once for every object loaded.
    static const std::regex loaded(R"(^\s*\d+:\s+file=(\S+) \[\d+\];\s+generating link map)");
    std::istringstream lines(run.finished.err);
    for (std::string line; std::getline(lines, line);) {
        std::smatch match;
        if (std::regex_search(line, match, loaded)) {
            run.loaded.insert(match[1]);
        }
    }
    run.loaded = withoutSharedRuntime(run.loaded);
    return run;
}

std::string orvane() {
    return test::binaryDir() + "/Sources/Orvane";
}
std::string orvaneFocus() {
    return test::binaryDir() + "/Sources/OrvaneFocus";
}

// A user without a session bus: none named, and none in the runtime folder.
std::map<std::string, std::string> withoutBus(const test::TemporaryHome& home) {
    return {{"HOME", home.path().string()},
            {"XDG_CONFIG_HOME", (home.path() / ".config").string()},
            {"XDG_DATA_HOME", (home.path() / ".local/share").string()},
            {"XDG_RUNTIME_DIR", home.path().string()},
            {"DBUS_SESSION_BUS_ADDRESS", ""},
            {"DISPLAY", ""},
            {"WAYLAND_DISPLAY", ""}};
}

TEST(LoadedLibraries, AUsageErrorLoadsNothingButWhatEveryProgramNeeds) {
    test::TemporaryHome home;
    const struct {
        std::vector<std::string> arguments;
        Libraries expected;
    } cases[] = {
        {{orvane(), "--test-cycle"}, start},
        {{orvane(), "--recover-saved-display", "12a", "UUID"}, start},
        {{orvaneFocus()}, focusStart},
        {{orvaneFocus(), "perform", "--restore-previous", "maybe"}, focusStart},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.front() + " " + c.arguments.back());
        const CountedRun run = runCounting(c.arguments, withoutBus(home));
        EXPECT_EQ(run.finished.exitCode, 2) << run.finished.err;
        EXPECT_EQ(run.loaded, withoutSharedRuntime(c.expected));
    }
}

TEST(LoadedLibraries, TheX11ListingLoadsXcbAloneAndNoBusClient) {
    test::TemporaryHome home;
    std::unique_ptr<test::XorgDummy> xorg;
    try {
        xorg = std::make_unique<test::XorgDummy>(2);
    } catch (const std::exception& error) {
        FAIL() << error.what();
    }
    auto environment = withoutBus(home);
    environment["DISPLAY"] = xorg->display();
    const CountedRun run = runCounting({orvane(), "--list"}, environment);
    ASSERT_EQ(run.finished.exitCode, 0) << run.finished.err;
    // Display control is available: libX11 and libXrandr are there, but only a switch loads
    // them. libxcb-randr reads the list, with libxcb and what it brings (authorization,
    // libbsd).
    EXPECT_NE(run.finished.out.find("display control available: true"), std::string::npos)
        << run.finished.out;
    const Libraries xcb = {"libxcb.so.1",   "libxcb-randr.so.0", "libXau.so.6",
                           "libXdmcp.so.6", "libbsd.so.0",       "libmd.so.0"};
    EXPECT_EQ(run.loaded, withoutSharedRuntime(with(start, xcb)));
}

TEST(LoadedLibraries, TheWlrootsListingLoadsTheWaylandClientAloneAndNoBusClient) {
    test::TemporaryHome home;
    std::unique_ptr<test::WlrootsRig> compositor;
    try {
        compositor = std::make_unique<test::WlrootsRig>(
            test::WlrootsRig::Compositor::test,
            std::vector<std::string>{"--output", "1024x768:ACM:A:S0", "--output",
                                     "1024x768:ACM:A:S1"});
    } catch (const std::exception& error) {
        FAIL() << error.what();
    }
    auto environment = withoutBus(home);
    environment["WAYLAND_DISPLAY"] = compositor->socket();
    const CountedRun run = runCounting({orvane(), "--list"}, environment);
    ASSERT_EQ(run.finished.exitCode, 0) << run.finished.err;
    EXPECT_NE(run.finished.out.find("display control available: true"), std::string::npos)
        << run.finished.out;
    // libwayland-client with what it brings, loaded once the socket is found.
    const Libraries wayland = {"libwayland-client.so.0", "libffi.so.8", "libpthread.so.0"};
    EXPECT_EQ(run.loaded, withoutSharedRuntime(with(start, wayland)));
}

TEST(LoadedLibraries, TheFocusFilterLoadsTheBusClientOnlyWhenThereIsABusToPostTo) {
    test::TemporaryHome home;
    const std::vector<std::string> perform = {orvaneFocus(), "perform"};
    const CountedRun alone = runCounting(perform, withoutBus(home));
    EXPECT_EQ(alone.finished.exitCode, 0) << alone.finished.err;
    EXPECT_EQ(alone.loaded, withoutSharedRuntime(focusStart));

    test::PrivateBus bus;
    auto environment = withoutBus(home);
    environment["DBUS_SESSION_BUS_ADDRESS"] = bus.address();
    const CountedRun posting = runCounting(perform, environment);
    EXPECT_EQ(posting.finished.exitCode, 0) << posting.finished.err;
    EXPECT_EQ(posting.loaded.count("libsystemd.so.0"), 1u);
    for (const auto& library : posting.loaded) {
        EXPECT_EQ(library.find("Qt"), std::string::npos) << library;
    }
}

} // namespace
} // namespace orvane
