#include "support/TemporaryFiles.hpp"
#include "support/XorgDummy.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>

namespace orvane::test {
namespace {

// The rig the X11 tests stand on: what it sets up must be what they take for granted.

TEST(XorgDummyRig, OutputsWhoseModeIsRoundedUpStillSitSideBySide) {
    // cvt makes widths a multiple of 8: the 1366-wide mode is 1368 wide.
    XorgDummy xorg(3, {"1366x768", "1366x768", "1024x768"});
    EXPECT_EQ(xorg.geometry("DUMMY0"), "1368x768+0+0");
    EXPECT_EQ(xorg.geometry("DUMMY1"), "1368x768+1368+0");
    EXPECT_EQ(xorg.geometry("DUMMY2"), "1024x768+2736+0");
}

TEST(XorgDummyRig, AServerThatCannotStartLeavesNoFolderBehind) {
    TemporaryHome temporary;
    const char* saved = std::getenv("TMPDIR");
    const std::optional<std::string> previous =
        saved != nullptr ? std::optional<std::string>(saved) : std::nullopt;
    ::setenv("TMPDIR", temporary.path().c_str(), 1);
    // The server starts, but no mode can be made for the output: the rig gives up.
    EXPECT_THROW(XorgDummy(1, {"0x0"}), std::runtime_error);
    if (previous) {
        ::setenv("TMPDIR", previous->c_str(), 1);
    } else {
        ::unsetenv("TMPDIR");
    }
    EXPECT_EQ(folderEntries(temporary.path()), std::set<std::string>{});
}

} // namespace
} // namespace orvane::test
