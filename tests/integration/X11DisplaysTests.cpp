#include "Orvane/Displays/DisplayManager.hpp"
#include "OrvaneCore/Errors.hpp"
#include "Platform/X11/X11Displays.hpp"

#include "support/EdidFixtures.hpp"
#include "support/Failures.hpp"
#include "support/Processes.hpp"
#include "support/RecordingPorts.hpp"
#include "support/XorgDummy.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <set>

// Last: Xlib's macros (Status, Bool, None…) would stand in for names in the headers above.
#include <X11/Xlib.h>

namespace orvane {
namespace {

using test::failureOf;
using test::XorgDummy;

// The display manager on the real X11 display server, on a dummy Xorg started per test.
class X11DisplaysTest : public ::testing::Test {
protected:
    void start(int lit, const std::vector<std::string>& modes = {}) {
        try {
            xorg_ = std::make_unique<XorgDummy>(lit, modes);
        } catch (const std::exception& error) {
            FAIL() << error.what();
        }
    }

    DisplayManager& manager() {
        if (!manager_) {
            x11_ = std::make_unique<X11Displays>(defaults_);
            manager_ = std::make_unique<DisplayManager>(*x11_, defaults_, log_);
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

    // Makes the server refuse the next screen size Orvane sets: the stored DPI reference is
    // altered so that the size comes out with no millimetres, which RandR answers with
    // BadValue. Gives the stored value as it was.
    nlohmann::json refuseTheNextScreenSize() {
        const auto stored = defaults_.value("x11ScreenDpi");
        if (!stored) {
            ADD_FAILURE() << "no DPI reference stored yet";
            return nullptr;
        }
        nlohmann::json altered = *stored;
        altered["reference"] = {100000, 100000, 1, 1};
        defaults_.setValue("x11ScreenDpi", altered);
        return *stored;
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
    DisplayManager otherManager(other, otherDefaults, log_);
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

// Two dark outputs, the primary among them, switched off and back in any order: the layout lit
// while one of them is still dark, its primary included, is the one that output alone dark
// gives, and the last one back restores the whole layout.
TEST_F(X11DisplaysTest, ThePrimaryAndAnotherDarkOutputComeBackHomeInAnyOrder) {
    const std::vector<std::string> outputs = {"DUMMY0", "DUMMY1", "DUMMY2", "DUMMY3"};
    const auto layoutNow = [&] {
        std::string layout;
        for (const std::string& output : outputs) {
            layout += output + " " + xorg_->geometry(output) +
                      (xorg_->primary(output) ? " primary" : "") + "; ";
        }
        return layout;
    };
    for (const bool primaryOffFirst : {true, false}) {
        for (const bool primaryBackFirst : {true, false}) {
            SCOPED_TRACE(std::string(primaryOffFirst ? "primary off first" : "primary off last") +
                         (primaryBackFirst ? ", back first" : ", back last"));
            // Two above two: DUMMY3 and DUMMY1 on top, DUMMY2 and DUMMY0 below, DUMMY0 touching
            // DUMMY3 and DUMMY2 only, so that the layout without DUMMY3 closes a gap.
            ASSERT_NO_FATAL_FAILURE(
                start(4, {"1024x768@60", "1280x1024@60", "1680x1050@60", "1920x1080@60"}));
            xorg_->xrandr({"--output", "DUMMY3", "--pos", "0x0", "--primary", "--output", "DUMMY1",
                           "--pos", "1920x0", "--output", "DUMMY2", "--pos", "0x1080", "--output",
                           "DUMMY0", "--pos", "1680x1080"});
            const std::string home = layoutNow();
            ASSERT_EQ(home, "DUMMY0 1024x768+1680+1080; DUMMY1 1280x1024+1920+0; "
                            "DUMMY2 1680x1050+0+1080; DUMMY3 1920x1080+0+0 primary; ");
            const std::string primary = uuidOf("DUMMY3");
            const std::string first = uuidOf("DUMMY0");
            std::map<std::string, std::string> aloneDark;
            for (const std::string& uuid : {primary, first}) {
                manager().setEnabled(false, uuid);
                aloneDark[uuid] = layoutNow();
                manager().setEnabled(true, uuid);
                ASSERT_EQ(layoutNow(), home);
            }

            manager().setEnabled(false, primaryOffFirst ? primary : first);
            manager().setEnabled(false, primaryOffFirst ? first : primary);
            ASSERT_EQ(xorg_->geometry("DUMMY0"), "");
            ASSERT_EQ(xorg_->geometry("DUMMY3"), "");
            manager().setEnabled(true, primaryBackFirst ? primary : first);
            EXPECT_EQ(layoutNow(), aloneDark[primaryBackFirst ? first : primary]);
            manager().setEnabled(true, primaryBackFirst ? first : primary);
            EXPECT_EQ(layoutNow(), home);
            manager_.reset();
            x11_.reset();
            xorg_.reset();
            defaults_ = MemoryDefaultsStore();
        }
    }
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

    // Switched off again, and meanwhile DUMMY2 (which closed the gap) is moved below DUMMY0:
    // DUMMY1 comes back at its old place, free again, and DUMMY2 stays where it was put.
    manager().setEnabled(false, middle);
    xorg_->xrandr({"--output", "DUMMY2", "--pos", "0x1080"});
    manager().setEnabled(true, middle);
    EXPECT_EQ(xorg_->geometry("DUMMY1"), "1280x1024+1920+0");
    EXPECT_EQ(xorg_->geometry("DUMMY2"), "1680x1050+0+1080");

    // Once more, and meanwhile DUMMY2 is moved onto its old place: against the nearest edge,
    // above DUMMY2, the others moved down so that the desktop starts at the origin.
    manager().setEnabled(false, middle);
    xorg_->xrandr({"--output", "DUMMY2", "--pos", "1920x0"});
    manager().setEnabled(true, middle);
    EXPECT_EQ(xorg_->geometry("DUMMY1"), "1280x1024+1920+0");
    EXPECT_EQ(xorg_->geometry("DUMMY2"), "1680x1050+1920+1024");
    EXPECT_EQ(xorg_->geometry("DUMMY0"), "1920x1080+0+1024");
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
                                   "disconnecting a display.");
    }
    EXPECT_NE(xorg_->geometry("DUMMY0"), "");
}

TEST_F(X11DisplaysTest, EdidNamesPanelsAndUnplugging) {
    ASSERT_NO_FATAL_FAILURE(start(3));
    xorg_->rig({"edid", "DUMMY1", std::string(test::edid::acmeView24)});
    xorg_->rig({"panel", "DUMMY2"});
    auto displays = manager().displays();
    ASSERT_EQ(displays.size(), 3u);
    // Listed left to right, the built-in panel among the others where it stands; the EDID's
    // name replaces the connector's.
    EXPECT_EQ(displays[0].name, "DUMMY0");
    EXPECT_EQ(displays[1].name, "Acme View 24");
    EXPECT_EQ(displays[2].name, "DUMMY2");
    EXPECT_TRUE(displays[2].builtIn);
    EXPECT_EQ(displays[2].connector, "DUMMY2");
    EXPECT_EQ(displays[2].origin, (DesktopPoint{3200, 0}));
    const Display acme = named(displays, "Acme View 24");
    // The same monitor as on any other connector and machine (pinned in the unit tests).
    EXPECT_EQ(acme.uuid, "528EC18C-068D-50E3-89C0-B812468E1285");

    const std::string first = named(displays, "DUMMY0").uuid;
    const std::string panel = named(displays, "DUMMY2").uuid;
    xorg_->rig({"unplug", "DUMMY2"});
    // Until something switches it off, an output that reads disconnected is still lit, and
    // listed as any lit output is, under the same UUID; it can be switched off.
    displays = manager().displays();
    ASSERT_EQ(displays.size(), 3u);
    EXPECT_TRUE(named(displays, "DUMMY2").active);
    EXPECT_EQ(named(displays, "DUMMY2").uuid, panel);
    ASSERT_NE(xorg_->xrandr({"--current"}).find("DUMMY2 disconnected 1680x1050+3200+0"),
              std::string::npos)
        << "the rig no longer makes the state tested here";
    manager().setEnabled(false, panel);
    EXPECT_EQ(xorg_->geometry("DUMMY2"), "");
    // Dark and disconnected, it stays listed because Orvane switched it off.
    displays = manager().displays();
    ASSERT_EQ(displays.size(), 3u);
    EXPECT_FALSE(named(displays, "DUMMY2").active);
    EXPECT_EQ(named(displays, "DUMMY2").uuid, panel);
    EXPECT_EQ(named(displays, "DUMMY0").uuid, first);
    EXPECT_EQ(named(displays, "Acme View 24").uuid, acme.uuid);
    xorg_->rig({"replug", "DUMMY2"});
    EXPECT_EQ(manager().displays().size(), 3u);
}

// An output that reads disconnected while lit reads so when dark too. Switched off by Orvane
// it must stay in the list to be switched on again; dark ones that Orvane did not switch off
// are not listed.
TEST_F(X11DisplaysTest, AnOutputReadingDisconnectedThatOrvaneSwitchedOffCanBeSwitchedOnAgain) {
    ASSERT_NO_FATAL_FAILURE(start(3));
    xorg_->rig({"light", "DUMMY1", "1024x768@60", "0", "1080"});
    xorg_->xrandr({"--output", "DUMMY2", "--off"});
    xorg_->rig({"unplug", "DUMMY1"});
    xorg_->rig({"unplug", "DUMMY2"});
    ASSERT_NE(xorg_->xrandr({"--current"}).find("DUMMY1 disconnected 1024x768+0+1080"),
              std::string::npos)
        << "the rig no longer makes the state tested here";
    const std::string uuid = uuidOf("DUMMY1");

    manager().setEnabled(false, uuid);
    EXPECT_EQ(xorg_->geometry("DUMMY1"), "");
    auto displays = manager().displays();
    ASSERT_EQ(displays.size(), 2u) << "DUMMY2, dark by another tool, is not listed";
    EXPECT_FALSE(named(displays, "DUMMY1").active);
    EXPECT_EQ(named(displays, "DUMMY1").uuid, uuid);
    EXPECT_NO_THROW(manager().verifyEnabled(false, uuid));

    // Another process brings back what the record holds.
    manager_.reset();
    x11_.reset();
    EXPECT_EQ(manager().owned(), std::set<std::string>{uuid});
    EXPECT_EQ(manager().restoreOwned(), std::vector<std::string>{});
    EXPECT_EQ(xorg_->geometry("DUMMY1"), "1024x768+0+1080");
    EXPECT_NO_THROW(manager().verifyEnabled(true, uuid));
    EXPECT_TRUE(manager().owned().empty());
    EXPECT_EQ(defaults_.value("x11OutputStates"), nlohmann::json::object());
    EXPECT_TRUE(log_.entries.empty());
}

// Two monitors with one cloned EDID (a real serial, the same in both) are told apart by their
// connectors only while both are attached, so a dark one's UUID changes when its twin comes or
// goes. It must still come back at the place and in the mode it had.
TEST_F(X11DisplaysTest, ADarkOutputComesBackToItsPlaceWhateverItsTwinDidMeanwhile) {
    const std::string cloned(test::edid::acmeView24);
    const struct {
        const char* what;
        bool twinAtSwitchOff; // else the twin gets the EDID while DUMMY1 is dark
    } cases[] = {{"twin unplugged while dark", true}, {"twin plugged in while dark", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(start(3));
        xorg_->rig({"light", "DUMMY1", "1024x768@60", "0", "1080"});
        xorg_->rig({"edid", "DUMMY1", cloned});
        if (c.twinAtSwitchOff) {
            xorg_->rig({"edid", "DUMMY2", cloned});
        }
        // Both twins are named "Acme View 24"; DUMMY1 is the one at 1024×768.
        std::string dark;
        for (const Display& display : manager().displays()) {
            if (display.width == 1024) {
                dark = display.uuid;
            }
        }
        ASSERT_FALSE(dark.empty());

        manager().setEnabled(false, dark);
        ASSERT_EQ(xorg_->geometry("DUMMY1"), "");
        if (c.twinAtSwitchOff) {
            xorg_->xrandr({"--output", "DUMMY2", "--off"});
            xorg_->rig({"unplug", "DUMMY2"});
        } else {
            xorg_->rig({"edid", "DUMMY2", cloned});
        }

        manager().setEnabled(true, dark);
        EXPECT_EQ(xorg_->geometry("DUMMY1"), "1024x768+0+1080");
        EXPECT_NO_THROW(manager().verifyEnabled(true, dark));
        EXPECT_TRUE(manager().owned().empty());
        EXPECT_EQ(defaults_.value("x11OutputStates"), nlohmann::json::object());
        manager_.reset();
        x11_.reset();
        xorg_.reset();
        defaults_ = MemoryDefaultsStore();
    }
}

TEST_F(X11DisplaysTest, AStepTheServerRefusesIsUndoneWithTheStepsBeforeIt) {
    ASSERT_NO_FATAL_FAILURE(start(3));
    const std::string right = uuidOf("DUMMY2");
    manager().setEnabled(false, right); // stores the DPI reference
    manager().setEnabled(true, right);
    manager().verifyEnabled(true, right);
    ASSERT_FALSE(manager().owned().count(right));
    const nlohmann::json reference = refuseTheNextScreenSize();

    // Switching off: the CRTC goes dark, then the smaller screen is refused. The CRTC is lit
    // again where it was, and as the output reads lit, the record entry goes again.
    const std::string message = failureOf([&] { manager().setEnabled(false, right); });
    EXPECT_NE(message.find("could not apply the display change (2)."), std::string::npos)
        << message;
    EXPECT_EQ(xorg_->geometry("DUMMY2"), "1680x1050+3200+0");
    EXPECT_NE(xorg_->xrandr().find("current 4880 x 1080"), std::string::npos) << xorg_->xrandr();
    EXPECT_TRUE(named(manager().displays(), "DUMMY2").active);
    EXPECT_FALSE(manager().owned().count(right));

    // Switching on, with the larger screen refused: nothing was done, nothing is left grown.
    defaults_.setValue("x11ScreenDpi", reference);
    manager().setEnabled(false, right);
    refuseTheNextScreenSize();
    EXPECT_THROW(manager().setEnabled(true, right), DisplayError);
    EXPECT_EQ(xorg_->geometry("DUMMY2"), "");
    EXPECT_NE(xorg_->xrandr().find("current 3200 x 1080"), std::string::npos) << xorg_->xrandr();
    EXPECT_TRUE(manager().owned().count(right));
}

int foreignErrors = 0;
int foreignIOErrors = 0;
int onForeignError(::Display*, XErrorEvent*) {
    ++foreignErrors;
    return 0;
}
int onForeignIOError(::Display*) {
    ++foreignIOErrors;
    return 0;
}

// A toolkit in the same process (Qt's xcb platform) sets its own Xlib error handlers once it
// starts, after Orvane may already have switched.
TEST_F(X11DisplaysTest, XErrorsAreCaughtAfterAToolkitSetItsOwnHandlersWhichStayInPlace) {
    ASSERT_NO_FATAL_FAILURE(start(3));
    const std::string right = uuidOf("DUMMY2");
    manager().setEnabled(false, right);
    manager().setEnabled(true, right);

    foreignErrors = foreignIOErrors = 0;
    const XErrorHandler before = XSetErrorHandler(onForeignError);
    const XIOErrorHandler beforeIO = XSetIOErrorHandler(onForeignIOError);
    refuseTheNextScreenSize();
    const std::string message = failureOf([&] { manager().setEnabled(false, right); });
    EXPECT_NE(message.find("(2)."), std::string::npos) << "an X error read as success: " << message;
    EXPECT_EQ(foreignErrors, 0) << "Orvane's error went to the toolkit's handler";
    EXPECT_EQ(XSetErrorHandler(onForeignError), onForeignError);
    EXPECT_EQ(XSetIOErrorHandler(onForeignIOError), onForeignIOError);

    // The toolkit still gets the errors of its own connection.
    ::Display* toolkit = XOpenDisplay(nullptr);
    ASSERT_NE(toolkit, nullptr);
    XDestroyWindow(toolkit, 0x1fffffff);
    XSync(toolkit, False);
    XCloseDisplay(toolkit);
    EXPECT_EQ(foreignErrors, 1);
    EXPECT_EQ(foreignIOErrors, 0);
    XSetErrorHandler(before);
    XSetIOErrorHandler(beforeIO);
}

// The screen's size in millimetres, as a new client reads it.
std::pair<int, int> screenMillimetres() {
    ::Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        ADD_FAILURE() << "cannot open the display";
        return {};
    }
    const int screen = XDefaultScreen(display);
    const std::pair<int, int> size{XDisplayWidthMM(display, screen),
                                   XDisplayHeightMM(display, screen)};
    XCloseDisplay(display);
    return size;
}

TEST_F(X11DisplaysTest, TheScreensMillimetresStayTheSameOverManySwitches) {
    ASSERT_NO_FATAL_FAILURE(start(2, {"1920x1080", "1024x768"}));
    const auto original = screenMillimetres();
    const std::string right = uuidOf("DUMMY1");
    for (int cycle = 0; cycle < 10; ++cycle) {
        manager().setEnabled(false, right);
        manager().setEnabled(true, right);
    }
    EXPECT_EQ(screenMillimetres(), original);
}

// A store in front of the test's that, at each write of the remembered places, notes what
// `xrandr --current` shows then (within a time limit: the server may be grabbed), and can
// refuse those writes.
class PlacesStore : public DefaultsStore {
public:
    explicit PlacesStore(DefaultsStore& inner) : inner_(inner) {}

    std::optional<nlohmann::json> value(const std::string& key) const override {
        return inner_.value(key);
    }
    void setValue(const std::string& key, const nlohmann::json& value) override {
        check(key);
        inner_.setValue(key, value);
    }
    nlohmann::json update(const std::string& key, const Change& change) override {
        check(key);
        return inner_.update(key, change);
    }

    bool refuse = false;
    std::vector<std::string> screenAtWrites;

private:
    void check(const std::string& key) {
        if (key != "x11OutputStates") {
            return;
        }
        screenAtWrites.push_back(test::run({"timeout", "5", "xrandr", "--current"}).out);
        if (refuse) {
            throw Error("The settings file cannot be written.");
        }
    }

    DefaultsStore& inner_;
};

TEST_F(X11DisplaysTest, TheOldPlaceIsStoredBeforeTheOutputGoesDarkOrItStaysLit) {
    ASSERT_NO_FATAL_FAILURE(start(3));
    PlacesStore places(defaults_);
    X11Displays x11(places);
    DisplayManager subject(x11, places, log_);
    std::string middle;
    for (const Display& display : subject.displays()) {
        if (display.name == "DUMMY1") {
            middle = display.uuid;
        }
    }

    places.refuse = true;
    const std::string message = failureOf([&] { subject.setEnabled(false, middle); });
    EXPECT_NE(message.find("(-12)."), std::string::npos) << message;
    EXPECT_EQ(xorg_->geometry("DUMMY1"), "1280x1024+1920+0");

    places.refuse = false;
    places.screenAtWrites.clear();
    subject.setEnabled(false, middle);
    ASSERT_FALSE(places.screenAtWrites.empty());
    EXPECT_NE(places.screenAtWrites.front().find("DUMMY1 connected 1280x1024+1920+0"),
              std::string::npos)
        << places.screenAtWrites.front();
    EXPECT_EQ(xorg_->geometry("DUMMY1"), "");
}

// An output unplugged while the list is read: the server answers its requests with
// BadRROutput (made here by stand-in libraries that ask for it under an unknown XID).
TEST_F(X11DisplaysTest, AnOutputUnpluggedDuringTheListingIsLeftOutOfIt) {
    ASSERT_NO_FATAL_FAILURE(start(3));
    const auto all = manager().displays();
    ASSERT_EQ(all.size(), 3u);
    std::vector<Display> others;
    for (const Display& display : all) {
        if (display.name != "DUMMY1") {
            others.push_back(display);
        }
    }
    setenv("ORVANE_TEST_VANISHING_OUTPUT", std::to_string(named(all, "DUMMY1").id).c_str(), 1);
    const struct {
        const char* reader;
        X11Displays::Libraries libraries;
    } readers[] = {
        {"XCB", {.xcbRandr = ORVANE_VANISHING_XCB_RANDR}},
        {"Xlib", {.xrandr = ORVANE_VANISHING_XRANDR, .xcb = "libxcb-missing.so.1"}},
    };
    for (const auto& reader : readers) {
        for (const char* requests : {"info", "property"}) {
            SCOPED_TRACE(std::string(reader.reader) + ", " + requests);
            setenv("ORVANE_TEST_VANISHING_REQUESTS", requests, 1);
            MemoryDefaultsStore defaults;
            X11Displays x11(defaults, reader.libraries);
            DisplayManager subject(x11, defaults, log_);
            ASSERT_TRUE(subject.canConfigure());
            std::vector<Display> listed;
            EXPECT_NO_THROW(listed = subject.displays());
            EXPECT_EQ(listed, others);
        }
    }
    unsetenv("ORVANE_TEST_VANISHING_OUTPUT");
    unsetenv("ORVANE_TEST_VANISHING_REQUESTS");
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
    xorg_->rig({"unplug", "DUMMY0"}); // lit, and reading disconnected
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
        DisplayManager manager(x11, defaults_, log_);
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
        DisplayManager manager(x11, defaults, log_);
        EXPECT_FALSE(manager.canConfigure());
        EXPECT_FALSE(manager.canListAll());
        EXPECT_TRUE(x11.cannotSwitch());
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
    // A later call tries a new connection, which finds no server (a display number held
    // unused: another test's server may take this one's number meanwhile).
    const test::UnusedDisplay nobody;
    setenv("DISPLAY", nobody.display().c_str(), 1);
    EXPECT_THROW(manager().setEnabled(false, second), DisplayError);
    EXPECT_THROW(manager().displays(), DisplayError);
}

} // namespace
} // namespace orvane
