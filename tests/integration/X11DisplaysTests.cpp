#include "Orvane/DisplayManager.hpp"
#include "OrvaneCore/Errors.hpp"
#include "Platform/X11Displays.hpp"

#include "support/EdidFixtures.hpp"
#include "support/RecordingPorts.hpp"
#include "support/XorgDummy.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <set>

namespace orvane {
namespace {

using test::XorgDummy;

// The display manager on the real X11 display services, on a dummy Xorg started per test.
class X11DisplaysTest : public ::testing::Test {
protected:
    void start(int lit) {
        try {
            xorg_ = std::make_unique<XorgDummy>(lit);
        } catch (const std::exception& error) {
            FAIL() << error.what();
        }
    }

    DisplayManager& manager() {
        if (!manager_) {
            x11_ = std::make_unique<X11Displays>(defaults_);
            manager_ =
                std::make_unique<DisplayManager>(x11_->services(), x11_->loader(), defaults_, log_);
        }
        return *manager_;
    }

    const Display& named(const std::vector<Display>& displays, const std::string& name) {
        for (const Display& display : displays) {
            if (display.name == name) {
                return display;
            }
        }
        throw std::runtime_error("no display named " + name);
    }
    std::string uuidOf(const std::string& name) { return named(manager().displays(), name).uuid; }

    void TearDown() override {
        manager_.reset();
        x11_.reset();
    }

    std::unique_ptr<XorgDummy> xorg_;
    MemoryDefaultsStore defaults_;
    test::RecordingErrorLog log_;
    std::unique_ptr<X11Displays> x11_;
    std::unique_ptr<DisplayManager> manager_;
};

TEST_F(X11DisplaysTest, ListsTheLitOutputsWithNamesSizesAndStableUuids) {
    ASSERT_NO_FATAL_FAILURE(start(3));
    EXPECT_TRUE(manager().canConfigure());
    EXPECT_TRUE(manager().canListAll());
    const auto displays = manager().displays();
    ASSERT_EQ(displays.size(), 3u);
    const std::pair<const char*, std::pair<int, int>> expected[] = {
        {"DUMMY0", {1920, 1080}}, {"DUMMY1", {1280, 1024}}, {"DUMMY2", {1680, 1050}}};
    std::set<std::string> uuids;
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(displays[i].name, expected[i].first);
        EXPECT_EQ(displays[i].width, expected[i].second.first);
        EXPECT_EQ(displays[i].height, expected[i].second.second);
        EXPECT_TRUE(displays[i].active);
        EXPECT_FALSE(displays[i].builtIn);
        EXPECT_FALSE(displays[i].mirrored);
        EXPECT_EQ(displays[i].uuid.size(), 36u);
        uuids.insert(displays[i].uuid);
    }
    EXPECT_EQ(uuids.size(), 3u);

    // Another process (another connection) names them the same.
    MemoryDefaultsStore otherDefaults;
    X11Displays other(otherDefaults);
    DisplayManager otherManager(other.services(), other.loader(), otherDefaults, log_);
    const auto again = otherManager.displays();
    ASSERT_EQ(again.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(again[i].uuid, displays[i].uuid);
        EXPECT_EQ(again[i].id, displays[i].id);
    }
}

TEST_F(X11DisplaysTest, SwitchingOffAndOnRestoresPlaceModeAndPrimary) {
    ASSERT_NO_FATAL_FAILURE(start(3));
    ASSERT_EQ(xorg_->geometry("DUMMY1"), "1280x1024+1920+0");

    // The middle one.
    const std::string middle = uuidOf("DUMMY1");
    manager().setEnabled(false, middle);
    EXPECT_EQ(xorg_->geometry("DUMMY1"), "");
    EXPECT_NO_THROW(manager().verifyEnabled(false, middle));
    EXPECT_TRUE(manager().owned().count(middle));
    manager().setEnabled(true, middle);
    EXPECT_EQ(xorg_->geometry("DUMMY1"), "1280x1024+1920+0");
    EXPECT_NO_THROW(manager().verifyEnabled(true, middle));
    EXPECT_FALSE(manager().owned().count(middle));

    // The primary one: another lit output is primary while it is off.
    const std::string first = uuidOf("DUMMY0");
    manager().setEnabled(false, first);
    EXPECT_EQ(xorg_->geometry("DUMMY0"), "");
    EXPECT_TRUE(xorg_->primary("DUMMY1"));
    manager().setEnabled(true, first);
    EXPECT_EQ(xorg_->geometry("DUMMY0"), "1920x1080+0+0");
    EXPECT_TRUE(xorg_->primary("DUMMY0"));

    // The right one: the screen shrinks while it is off and grows back.
    const std::string right = uuidOf("DUMMY2");
    manager().setEnabled(false, right);
    EXPECT_NE(xorg_->xrandr().find("current 3200 x 1080"), std::string::npos) << xorg_->xrandr();
    manager().setEnabled(true, right);
    EXPECT_EQ(xorg_->geometry("DUMMY2"), "1680x1050+3200+0");
    EXPECT_NE(xorg_->xrandr().find("current 4880 x 1080"), std::string::npos);
    EXPECT_TRUE(log_.entries.empty());
}

TEST_F(X11DisplaysTest, TheOldPlaceSurvivesAnotherProcessAndAnotherToolMovingThings) {
    ASSERT_NO_FATAL_FAILURE(start(3));
    const std::string middle = uuidOf("DUMMY1");
    manager().setEnabled(false, middle);
    // A new process (new manager, new connection, same defaults) switches it back on.
    manager_.reset();
    x11_.reset();
    manager().setEnabled(true, middle);
    EXPECT_EQ(xorg_->geometry("DUMMY1"), "1280x1024+1920+0");

    // Switched off again, and meanwhile DUMMY2 is moved onto its old place: it goes right.
    manager().setEnabled(false, middle);
    xorg_->xrandr({"--output", "DUMMY2", "--pos", "1920x0"});
    manager().setEnabled(true, middle);
    EXPECT_EQ(xorg_->geometry("DUMMY1"), "1280x1024+3600+0");
}

TEST_F(X11DisplaysTest, AMirroredPairIsReportedMirroredAndBlocksSwitchingOff) {
    ASSERT_NO_FATAL_FAILURE(start(3));
    xorg_->rig({"mirror", "DUMMY2", "DUMMY1"});
    const auto displays = manager().displays();
    EXPECT_FALSE(named(displays, "DUMMY0").mirrored);
    EXPECT_TRUE(named(displays, "DUMMY1").mirrored);
    EXPECT_TRUE(named(displays, "DUMMY2").mirrored);
    try {
        manager().setEnabled(false, named(displays, "DUMMY0").uuid);
        FAIL() << "switching off was allowed";
    } catch (const DisplayError& error) {
        EXPECT_EQ(error.message(), "Turn off display mirroring in Display Settings before "
                                   "disconnecting a screen.");
    }
    EXPECT_NE(xorg_->geometry("DUMMY0"), "");
}

TEST_F(X11DisplaysTest, EdidNamesPanelsAndUnplugging) {
    ASSERT_NO_FATAL_FAILURE(start(3));
    xorg_->rig({"edid", "DUMMY1", std::string(test::edid::acmeView24)});
    xorg_->rig({"panel", "DUMMY2"});
    auto displays = manager().displays();
    ASSERT_EQ(displays.size(), 3u);
    // The built-in panel comes first, the EDID's name replaces the connector's.
    EXPECT_EQ(displays[0].name, "DUMMY2");
    EXPECT_TRUE(displays[0].builtIn);
    const Display acme = named(displays, "Acme View 24");
    // The same monitor as on any other connector and machine (pinned in the unit tests).
    EXPECT_EQ(acme.uuid, "528EC18C-068D-50E3-89C0-B812468E1285");

    const std::string first = named(displays, "DUMMY0").uuid;
    xorg_->rig({"unplug", "DUMMY2"});
    displays = manager().displays();
    ASSERT_EQ(displays.size(), 2u);
    EXPECT_EQ(named(displays, "DUMMY0").uuid, first);
    EXPECT_EQ(named(displays, "Acme View 24").uuid, acme.uuid);
    xorg_->rig({"replug", "DUMMY2"});
    EXPECT_EQ(manager().displays().size(), 3u);
}

// The list is read over XCB; without libxcb or libxcb-randr, Xlib reads it, and what it
// reads must be the same in every situation the rig can make.
TEST_F(X11DisplaysTest, WithoutXcbXlibReadsTheSameListAndSwitchingStillWorks) {
    ASSERT_NO_FATAL_FAILURE(start(5));
    xorg_->rig({"edid", "DUMMY1", std::string(test::edid::acmeView24)});
    xorg_->rig({"panel", "DUMMY4"});

    // Listing over XCB and switching through Xlib, one after the other in one process.
    const std::string acme = uuidOf("Acme View 24");
    manager().setEnabled(false, acme);
    EXPECT_FALSE(named(manager().displays(), "Acme View 24").active);
    EXPECT_EQ(xorg_->geometry("DUMMY1"), "");
    manager().setEnabled(true, acme);
    EXPECT_TRUE(named(manager().displays(), "Acme View 24").active);
    EXPECT_EQ(xorg_->geometry("DUMMY1"), "1280x1024+1920+0");

    manager().setEnabled(false, uuidOf("DUMMY4")); // dark, and listed because Orvane owns it
    xorg_->rig({"mirror", "DUMMY3", "DUMMY2"});
    const auto reference = manager().displays();
    ASSERT_EQ(reference.size(), 5u);
    EXPECT_FALSE(named(reference, "DUMMY4").active);
    EXPECT_TRUE(named(reference, "DUMMY4").builtIn);
    EXPECT_TRUE(named(reference, "DUMMY3").mirrored);

    const X11Displays::Libraries xlibOnly[] = {
        {.xcb = "libxcb-missing.so.1"},
        {.xcbRandr = "libxcb-randr-missing.so.0"},
        {.xcbRandr = "libm.so.6"}, // opens, but has none of the functions
    };
    for (const auto& libraries : xlibOnly) {
        SCOPED_TRACE(libraries.xcb + " " + libraries.xcbRandr);
        X11Displays x11(defaults_, libraries);
        DisplayManager manager(x11.services(), x11.loader(), defaults_, log_);
        EXPECT_TRUE(manager.canConfigure());
        EXPECT_EQ(manager.displays(), reference);
    }
}

TEST_F(X11DisplaysTest, MissingLibrariesLeaveDisplayControlUnavailableWithoutCrashing) {
    ASSERT_NO_FATAL_FAILURE(start(2));
    const X11Displays::Libraries cases[] = {
        {"libX11.so.6", "libXrandr-missing.so.2"},
        {"libX11-missing.so.6", "libXrandr.so.2"},
        {"libX11.so.6", "libm.so.6"}, // opens, but has none of the functions
    };
    for (const auto& libraries : cases) {
        SCOPED_TRACE(libraries.x11 + " " + libraries.xrandr);
        MemoryDefaultsStore defaults;
        X11Displays x11(defaults, libraries);
        DisplayManager manager(x11.services(), x11.loader(), defaults, log_);
        EXPECT_FALSE(manager.canConfigure());
        EXPECT_FALSE(manager.canListAll());
        EXPECT_THROW(manager.displays(), DisplayError);
        EXPECT_THROW(manager.setEnabled(false, "528EC18C-068D-50E3-89C0-B812468E1285"),
                     DisplayError);
    }
}

TEST_F(X11DisplaysTest, AServerThatDiesOrIsNotThereGivesErrorsNotAnExit) {
    ASSERT_NO_FATAL_FAILURE(start(2));
    const std::string second = uuidOf("DUMMY1");
    xorg_->kill();
    try {
        manager().displays();
        FAIL() << "listing worked without a server";
    } catch (const DisplayError& error) {
        EXPECT_NE(error.message().find("(-3)."), std::string::npos) << error.message();
    }
    // A later call tries a new connection, which finds no server (a display number nobody
    // uses: another test's server may take this one's number meanwhile).
    setenv("DISPLAY", ":65000", 1);
    EXPECT_THROW(manager().setEnabled(false, second), DisplayError);
    EXPECT_THROW(manager().displays(), DisplayError);
}

} // namespace
} // namespace orvane
