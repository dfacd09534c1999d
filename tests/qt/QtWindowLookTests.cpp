/*
 * Checks real widgets through their palettes, their grabbed pixels and the settings behind their
 * buttons. The tests that follow a style put a portal process or a GSettings file in place, make a
 * QtWindowLook on a private bus and turn the event loop until its palette() has the expected
 * value; only then are colours read. The application's palette and the choice of toggles belong to
 * the whole process, so each test holds a LookRestored that outlives the look and puts both back.
 * The WindowToggles fixture opens a Settings window for a named desktop and sends the same three
 * kinds of input to its toggles.
 */
#include "BusConnections.hpp"
#include "ColorBlend.hpp"
#include "Orvane/Settings/DisplaysSection.hpp"
#include "Orvane/Tray/StatusMenuModel.hpp"
#include "Platform/QtWidgets/QtAboutPanel.hpp"
#include "Platform/QtWidgets/QtAlerts.hpp"
#include "Platform/QtWidgets/QtDisplaysSection.hpp"
#include "Platform/QtWidgets/QtFocusSettingsWindow.hpp"
#include "Platform/QtWidgets/QtPresetEditor.hpp"
#include "Platform/QtWidgets/QtSettingsStyle.hpp"
#include "Platform/QtWidgets/QtSettingsWindow.hpp"
#include "Platform/QtWidgets/QtSwitch.hpp"
#include "Platform/QtWidgets/QtWindowLook.hpp"
#include "QtTestApplication.hpp"
#include "support/ControllerRig.hpp"
#include "support/PrivateBus.hpp"
#include "support/Processes.hpp"
#include "support/SavedEnvironment.hpp"
#include "support/TemporaryFiles.hpp"
#include "support/TrayRig.hpp"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QTest>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

// The windows follow the desktop's light or dark style, read from a stand-in desktop portal (or
// GNOME's setting where no portal runs) on a private bus, and switch live when it changes; on
// GNOME their on/off settings are switches, which click, Space and an accessibility tool's
// Toggle action all switch.

namespace orvane {
namespace {

using Rig = test::ControllerRig;
using test::spinUntil;
namespace style = settingsStyle;

// The stand-in portal (tests/support/appearance_portal.py) on `bus`, saying `scheme` at first.
class StandInPortal {
public:
    // Starts the process with its first answer as a JSON parameter: scheme 1 gives
    // {"color-scheme": 1}. The constructor does not check that the portal's name is on the bus
    // yet, so a test calls up() before it makes a look. environment() can be used here because
    // bus_ is already bound by the initialiser list.
    StandInPortal(const test::PrivateBus& bus, int scheme) : bus_(bus) {
        child_ = std::make_unique<test::Child>(
            std::vector<std::string>{
                "/usr/bin/python3", "-m", "dbusmock", "--session", "--template",
                test::sourceDir() + "/tests/support/appearance_portal.py", "--parameters",
                "{\"color-scheme\": " + std::to_string(scheme) + "}"},
            environment());
    }
    // Waits after the signal, so that the process has ended before the bus does: the tests declare
    // the bus first, and locals are destroyed in reverse order.
    ~StandInPortal() {
        child_->signal(SIGTERM);
        child_->wait();
    }
    StandInPortal(const StandInPortal&) = delete;
    StandInPortal& operator=(const StandInPortal&) = delete;

    // With this address, --session in the commands means the private bus and not the session bus
    // of the person running the tests.
    std::map<std::string, std::string> environment() const {
        return {{"DBUS_SESSION_BUS_ADDRESS", bus_.address()}};
    }
    // Asked of the bus daemon, which starts nothing for it.
    bool up() const {
        // gdbus prints (true,) or (false,), so the word alone tells the answer. A command that
        // fails prints no "true" either and counts as not up yet, and the question is asked again
        // until eventually() gives up.
        return test::eventually([&] {
            return test::run({"gdbus", "call", "--session", "--dest", "org.freedesktop.DBus",
                              "--object-path", "/org/freedesktop/DBus", "--method",
                              "org.freedesktop.DBus.NameHasOwner",
                              "org.freedesktop.portal.Desktop"},
                             environment())
                       .out.find("true") != std::string::npos;
        });
    }
    // As the user switching the style in the desktop's settings.
    void switchTo(int scheme) const {
        // The change reaches a look through the event loop, which does not turn while this runs.
        // Callers therefore spin on look.palette() afterwards instead of reading colours at once.
        const auto done =
            test::run({"gdbus", "call", "--session", "--dest", "org.freedesktop.portal.Desktop",
                       "--object-path", "/org/freedesktop/portal/desktop", "--method",
                       "io.orvane.Test.Appearance.SetColorScheme", std::to_string(scheme)},
                      environment());
        // A fatal failure returns from this method only, and the calling test goes on.
        ASSERT_EQ(done.exitCode, 0) << done.err;
    }

private:
    // Held by reference: the bus must outlive the portal, as environment() reads its address on
    // every call.
    const test::PrivateBus& bus_;
    std::unique_ptr<test::Child> child_;
};

// The application's palette and the choice of toggles as they were, put back when it goes.
struct LookRestored {
    // Takes the values on construction, so it has to be made before a QtWindowLook, which changes
    // them. Declared first in a test, it is destroyed last, when no look is left to set the
    // palette again after it was put back.
    LookRestored() : palette(QApplication::palette()), switches(style::usesSwitches()) {}
    ~LookRestored() {
        QApplication::setPalette(palette);
        style::useSwitches(switches);
    }
    QPalette palette;
    bool switches;
};

// Each shown label of `window` whose text, as drawn, has less than 4.5:1 with the window.
std::vector<std::string> lookFaintLabels(QWidget& window) {
    // Draws the window with its children as they are now, so a palette change must have been
    // delivered before the call. Labels that are hidden or empty are left out of the measurement.
    const QImage image = window.grab().toImage();
    const qreal ratio = image.devicePixelRatio();
    std::vector<std::string> faint;
    int measured = 0;
    for (QLabel* label : window.findChildren<QLabel*>()) {
        if (!label->isVisibleTo(&window) || label->text().isEmpty()) {
            continue;
        }
        // Label positions are in logical pixels and the image is in device pixels: at a ratio of
        // 2, a label at (10, 20) is looked up at pixel (20, 40).
        const QPoint corner = label->mapTo(&window, QPoint(0, 0)) * ratio;
        // The background at the label's top-left corner, where its margin leaves it unpainted.
        const QColor background = image.pixelColor(corner.x(), corner.y());
        // The text colour comes from the palette and not from the image, where antialiasing mixes
        // the edges of the glyphs with the background. It is blended with the background first,
        // because a colour with some transparency is seen only in that mixture.
        const QColor text =
            test::blended(label->palette().color(label->foregroundRole()), background);
        ++measured;
        // Strictly less: a label exactly at the limit passes.
        if (style::contrastRatio(text, background) < style::textContrast) {
            faint.push_back(label->text().toStdString() + ": " + text.name().toStdString() +
                            " on " + background.name().toStdString());
        }
    }
    // Without this entry a window in which no label was found would return an empty list, which
    // the tests take as success.
    if (measured == 0) {
        faint.push_back("no text was measured");
    }
    return faint;
}

// HSL lightness from 0 to 1, so that 0.5 parts dark from light: the dark window's 0x24 is about
// 0.14, the light one's 0xfa about 0.98.
double lightness(const QColor& color) {
    return color.lightnessF();
}

// Takes one open window from dark to light and back to dark, with scheme 1 for dark and 2 for
// light. The window and its count label are the same objects throughout, so the changed colours
// show that existing widgets follow, not just newly made ones.
TEST(WindowLook, TheSettingsWindowIsDarkWhileThePortalPrefersDarkAndLightAgainLive) {
    test::qtTestApplication();
    const LookRestored restored;
    test::PrivateBus bus;
    test::BusConnections connections;
    const StandInPortal portal(bus, 1);
    // The look must not be made before this holds: with no portal on the bus it would follow
    // GNOME's own setting instead.
    ASSERT_TRUE(portal.up()) << "the stand-in portal did not come up";

    Rig rig;
    const auto desk = test::presetNamed("Desk", {{Rig::left, "Left"}});
    rig.make({desk});
    const QtWindowLook look(connections.connect(bus, QStringLiteral("look")),
                            LookEnvironment{"GNOME", false});
    QtSettingsWindow settings(*rig.controller, {[] {}, [] {}});
    settings.show();
    QWidget& window = *settings.window();
    // The portal's answer comes in through the event loop, so the look is not dark at once. The
    // drain() that follows gives the open widgets time to take the new palette before they are
    // drawn.
    ASSERT_TRUE(spinUntil([&] { return look.palette() == WindowPalette::dark; }));
    test::drain();
    EXPECT_EQ(window.palette().color(QPalette::Window), QColor(0x24, 0x24, 0x24));
    EXPECT_EQ(window.palette().color(QPalette::WindowText), QColor(Qt::white));
    // The palette only says what should be painted; a pixel near the window's corner shows that
    // the background really is painted in it.
    EXPECT_EQ(window.grab().toImage().pixelColor(2, 2), QColor(0x24, 0x24, 0x24));
    EXPECT_EQ(lookFaintLabels(window), std::vector<std::string>{}) << "dark";
    auto* count = window.findChild<QLabel*>(QStringLiteral("presetCount"));
    ASSERT_NE(count, nullptr);
    EXPECT_GT(lightness(count->palette().color(QPalette::WindowText)), 0.5)
        << "secondary text is light on the dark window";

    // The user picks the light style in the desktop's settings: the open window follows.
    portal.switchTo(2);
    // Both steps are needed again after each switch: the wait for the look, then the turn of the
    // loop for the widgets.
    ASSERT_TRUE(spinUntil([&] { return look.palette() == WindowPalette::light; }));
    test::drain();
    EXPECT_EQ(window.palette().color(QPalette::Window), QColor(0xfa, 0xfa, 0xfa));
    EXPECT_EQ(window.grab().toImage().pixelColor(2, 2), QColor(0xfa, 0xfa, 0xfa));
    EXPECT_LT(lightness(count->palette().color(QPalette::WindowText)), 0.5)
        << "secondary text is dark again on the light window";
    EXPECT_EQ(lookFaintLabels(window), std::vector<std::string>{}) << "light";

    // And back to dark; the editor opened now is dark too, its red error line readable.
    portal.switchTo(1);
    ASSERT_TRUE(spinUntil([&] { return look.palette() == WindowPalette::dark; }));
    settings.model()->create();
    ASSERT_TRUE(
        spinUntil([&] { return settings.editor() != nullptr && settings.editor()->isVisible(); }));
    settings.editor()->model().save(); // an empty name is refused
    auto* error = settings.editor()->findChild<QLabel*>(QStringLiteral("editorError"));
    ASSERT_NE(error, nullptr);
    // findChild() also finds a hidden label, but lookFaintLabels() skips one. Without this wait
    // the red error line might not be measured at all.
    ASSERT_TRUE(spinUntil([&] { return error->isVisible(); }));
    test::drain();
    EXPECT_EQ(settings.editor()->palette().color(QPalette::Window), QColor(0x24, 0x24, 0x24));
    EXPECT_EQ(lookFaintLabels(*settings.editor()), std::vector<std::string>{}) << "editor";
}

// The lightest pixel of `image`: the application's icon, drawn in the text colour.
QColor lookLightest(const QImage& image) {
    // Black is the result when no pixel qualifies, also for the null image that a missing icon
    // label gives.
    QColor lightest = Qt::black;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // Only fully opaque pixels count, which leaves out the partly transparent ones at the
            // edges of the drawing.
            if (pixel.alpha() == 255 && pixel.lightnessF() > lightest.lightnessF()) {
                lightest = pixel;
            }
        }
    }
    return lightest;
}

// The panel and the alert are both opened while the style is dark and stay open over the switch,
// so the later checks are about windows that already exist.
TEST(WindowLook, AboutAndTheAlertsFollowTheStyleToo) {
    test::qtTestApplication();
    const LookRestored restored;
    test::PrivateBus bus;
    test::BusConnections connections;
    const StandInPortal portal(bus, 1);
    ASSERT_TRUE(portal.up());
    const QtWindowLook look(connections.connect(bus, QStringLiteral("look")),
                            LookEnvironment{"GNOME", false});
    ASSERT_TRUE(spinUntil([&] { return look.palette() == WindowPalette::dark; }));

    QtAboutPanel about("X11 (RandR)");
    about.show({"Orvane", "1.1.0", "1", "Credits", "orvane.io", "https://orvane.io"});
    QtAlerts alerts;
    alerts.showError({"Orvane couldn’t complete that change", "The display server refused."},
                     [] {});
    ASSERT_TRUE(
        spinUntil([&] { return about.dialog()->isVisible() && !QtAlerts::openBoxes().isEmpty(); }));
    QMessageBox* alert = QtAlerts::openBoxes().front();
    // Looks up the label and its pixmap on every call, since the icon is drawn anew for the other
    // style; an image kept from the first call would still show the light icon.
    const auto icon = [&] {
        auto* label = about.dialog()->findChild<QLabel*>(QStringLiteral("aboutIcon"));
        return label != nullptr ? label->pixmap().toImage() : QImage();
    };
    EXPECT_EQ(about.dialog()->palette().color(QPalette::Window), QColor(0x24, 0x24, 0x24));
    EXPECT_EQ(alert->palette().color(QPalette::Window), QColor(0x24, 0x24, 0x24));
    EXPECT_EQ(alert->palette().color(QPalette::WindowText), QColor(Qt::white));
    EXPECT_GT(lookLightest(icon()).lightnessF(), 0.9) << "the icon is drawn light on dark";

    // Scheme 0 states no preference, which has to end in the light palette just as 2 does.
    portal.switchTo(0); // GNOME's default style
    ASSERT_TRUE(spinUntil([&] { return look.palette() == WindowPalette::light; }));
    test::drain();
    EXPECT_EQ(about.dialog()->palette().color(QPalette::Window), QColor(0xfa, 0xfa, 0xfa));
    EXPECT_EQ(alert->palette().color(QPalette::Window), QColor(0xfa, 0xfa, 0xfa));
    EXPECT_LT(lookLightest(icon()).lightnessF(), 0.5) << "the open panel's icon is dark again";
    alert->close();
}

// Has a portal that could be started but does not run. Its service file leaves a trace when the
// bus launches it, so the test can tell whether the look only followed the setting or also woke
// the portal.
TEST(WindowLook, WithoutARunningPortalGnomesOwnSettingIsFollowedAndNoPortalStarted) {
    test::qtTestApplication();
    const LookRestored restored;
    const test::TemporaryHome home;
    // Made before the variable is set below, while it still has its earlier value.
    const test::SavedEnvironment saved{"GSETTINGS_BACKEND"};
    // GSettings in a file of the home's, which `gsettings` here and in the adapter share.
    ::setenv("GSETTINGS_BACKEND", "keyfile", 1);
    // Waits for gsettings to finish, so the first value is stored before the look is made. The
    // second call comes while the look lives and checks that it follows a change. A failed
    // ASSERT_EQ leaves the lambda only.
    const auto set = [](const char* value) {
        const auto done =
            test::run({"gsettings", "set", "org.gnome.desktop.interface", "color-scheme", value});
        ASSERT_EQ(done.exitCode, 0) << done.err;
    };
    set("prefer-dark");
    // No portal runs on the bus, but one is installed there: it is not started for the style.
    test::PrivateBus bus;
    // The service's command creates this file and then sleeps without ever taking the portal's
    // name. The file's existence thus means "was started", whatever became of the request.
    const auto started = home.path() / "portal-started";
    test::writeBytes(std::filesystem::path(bus.servicesDir()) /
                         "org.freedesktop.portal.Desktop.service",
                     "[D-BUS Service]\nName=org.freedesktop.portal.Desktop\n"
                     "Exec=/bin/sh -c 'touch " +
                         started.string() + "; exec sleep 30'\n");
    // The bus reads the file before the application asks anything.
    ASSERT_EQ(test::run({"dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
                         "/org/freedesktop/DBus", "org.freedesktop.DBus.ReloadConfig"},
                        {{"DBUS_SESSION_BUS_ADDRESS", bus.address()}})
                  .exitCode,
              0);
    test::BusConnections connections;
    const QtWindowLook look(connections.connect(bus, QStringLiteral("look")),
                            LookEnvironment{"GNOME", false});
    // With no portal to answer, dark can come only from the "prefer-dark" stored above.
    ASSERT_TRUE(spinUntil([&] { return look.palette() == WindowPalette::dark; }));
    // Looked at only once the look has found its style, so that a start caused by finding it has
    // had its chance to happen.
    EXPECT_FALSE(std::filesystem::exists(started)) << "the portal was started";
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), QColor(0x24, 0x24, 0x24));
    set("default");
    EXPECT_TRUE(spinUntil([&] { return look.palette() == WindowPalette::light; }));
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), QColor(0xfa, 0xfa, 0xfa));
    // The bus would have started it had it been asked to.
    test::run({"dbus-send", "--session", "--print-reply", "--reply-timeout=300",
               "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
               "org.freedesktop.DBus.StartServiceByName", "string:org.freedesktop.portal.Desktop",
               "uint32:0"},
              {{"DBUS_SESSION_BUS_ADDRESS", bus.address()}});
    // Proves that the trap works, without which the missing file above would mean nothing. The
    // start request itself may time out after its 300 milliseconds, as the name is never taken, so
    // its result is ignored and the file is awaited instead.
    EXPECT_TRUE(test::eventually([&] { return std::filesystem::exists(started); },
                                 std::chrono::seconds(5)));
}

// The portal says dark on purpose: a look that followed it here would change the palette and be
// noticed.
TEST(WindowLook, PlasmasThemeKeepsItsColoursAndNothingIsAsked) {
    test::qtTestApplication();
    const LookRestored restored;
    test::PrivateBus bus;
    test::BusConnections connections;
    const StandInPortal portal(bus, 1);
    ASSERT_TRUE(portal.up());
    // Copied before the look exists, to be compared role by role with what is there afterwards.
    const QPalette before = QApplication::palette();
    const QtWindowLook look(connections.connect(bus, QStringLiteral("look")),
                            LookEnvironment{"KDE", false});
    // Something that must not happen has no condition to wait for, so the loop turns for a fixed
    // time before the comparison.
    test::drain();
    EXPECT_EQ(look.palette(), WindowPalette::toolkit);
    EXPECT_EQ(QApplication::palette(), before);
}

TEST(WindowLook, OnlyAPaletteOtherThanTheStylesOwnCountsAsTheDesktopThemes) {
    test::qtTestApplication();
    const LookRestored restored;
    // A default-constructed palette sets no role of its own, which takes the application back to
    // the palette of its style.
    QApplication::setPalette(QPalette());
    EXPECT_FALSE(currentLookEnvironment().toolkitThemeColours);
    // Starts from the current palette and changes one role, so a single differing colour must be
    // enough to count as a theme.
    QPalette theme = QApplication::palette();
    theme.setColor(QPalette::Window, QColor(0x31, 0x36, 0x3b));
    QApplication::setPalette(theme);
    EXPECT_TRUE(currentLookEnvironment().toolkitThemeColours);
}

// The on/off settings of the windows, found by their names, in the kind the desktop draws.
class WindowToggles : public ::testing::Test {
protected:
    WindowToggles() { test::qtTestApplication(); }

    // The look is made before the window because the toggles are built in the kind chosen by then.
    // The bus and its connections end with this method while the look lives on, so the fixture's
    // tests wait for no style from it. A failed assertion in here ends only open(), not the test.
    void open(const char* desktop) {
        test::PrivateBus bus;
        test::BusConnections connections;
        // Made on a bus without a portal, for the choice of toggles alone.
        look = std::make_unique<QtWindowLook>(connections.connect(bus, QStringLiteral("toggles")),
                                              LookEnvironment{desktop, true});
        rig.make({test::presetNamed("Desk")});
        QtSettingsWindow::Hooks hooks{[] {}, [] {}};
        // The callbacks stand on loginOn alone, so a test reads the setting itself and not what
        // the button shows.
        hooks.startAtLogin = QtStartAtLogin::Port{.isOn = [this] { return loginOn; },
                                                  .toggle = [this] { loginOn = !loginOn; },
                                                  .configurationLine = std::nullopt};
        settings = std::make_unique<QtSettingsWindow>(*rig.controller, hooks);
        // Its toggle callback only records the uuid and changes no display, so every use of a
        // display's switch adds exactly one entry.
        auto* section = new QtDisplaysSection(
            {.toggle = [this](const std::string& uuid) { toggledDisplays.push_back(uuid); },
             .reconnectAll = [] {},
             .identify = [] {},
             .about = [] {},
             .quit = [] {}});
        StatusMenuInputs inputs;
        inputs.displays = rig.controller->manager().displays();
        section->setContent(makeDisplaysSection(makeStatusMenu(inputs)));
        settings->setMenuSection(section);
        settings->show();
        ASSERT_TRUE(spinUntil([&] { return settings->window()->isVisible(); }));
    }
    // Searches for the common base class, since the same name belongs to a switch on one desktop
    // and to a check box on another. A method that returns a value cannot use ASSERT_NE, so a
    // missing button is reported and null is returned.
    QAbstractButton* named(QWidget& window, const char* name) {
        auto* button = window.findChild<QAbstractButton*>(QString::fromLatin1(name));
        EXPECT_NE(button, nullptr) << name;
        return button;
    }
    // Each way of switching `button` (a click, Space, the accessible Toggle action), after
    // each of which `state` reads the setting.
    void switchesEveryWay(QAbstractButton* button, const std::function<bool()>& state) {
        // Each input turns the setting over once, and each check builds on the one before.
        // Starting from off, the click gives on, Space gives off and the Toggle action gives on,
        // so the setting ends opposite to how it began.
        ASSERT_NE(button, nullptr);
        const bool first = state();
        // A switch is clicked in the middle of its track, which may lie far from its text. A check
        // box is clicked near its left edge at half height, where the indicator is in a
        // left-to-right layout.
        QTest::mouseClick(button, Qt::LeftButton, {},
                          dynamic_cast<QtSwitch*>(button) != nullptr
                              ? static_cast<QtSwitch*>(button)->trackRect().center()
                              : QPoint(6, button->height() / 2));
        EXPECT_NE(state(), first) << "a click";
        button->setFocus();
        QTest::keyClick(button, Qt::Key_Space);
        EXPECT_EQ(state(), first) << "Space";
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(button);
        ASSERT_NE(accessible, nullptr);
        // The same role is expected of both kinds, as this method serves the switches and the
        // check boxes alike.
        EXPECT_EQ(accessible->role(), QAccessible::CheckBox);
        EXPECT_TRUE(accessible->state().checkable);
        EXPECT_FALSE(accessible->text(QAccessible::Name).isEmpty());
        ASSERT_NE(accessible->actionInterface(), nullptr);
        EXPECT_TRUE(accessible->actionInterface()->actionNames().contains(
            QAccessibleActionInterface::toggleAction()));
        accessible->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        EXPECT_NE(state(), first) << "the accessible Toggle action";
    }

    // Members are destroyed from the last to the first: the window goes before the look and before
    // the rig whose controller it refers to, and the palette and the choice of toggles are put
    // back after all of them.
    const LookRestored restored;
    Rig rig;
    std::unique_ptr<QtWindowLook> look;
    std::unique_ptr<QtSettingsWindow> settings;
    bool loginOn = false;
    // Its size serves as the display's state: the sizes 0, 1, 2 and 3 read as off, on, off and on
    // when an odd number means switched.
    std::vector<std::string> toggledDisplays;
};

TEST_F(WindowToggles, OnGnomeTheSettingsAreSwitchesThatClickSpaceAndTheToggleActionSwitch) {
    open("GNOME");
    QWidget& window = *settings->window();
    auto* login = named(window, "startAtLoginSwitch");
    EXPECT_NE(dynamic_cast<QtSwitch*>(login), nullptr);
    EXPECT_EQ(login->text(), QStringLiteral("Start at Login"));
    switchesEveryWay(login, [&] { return loginOn; });
    // Return, which presses the focused button in the window, leaves a switch alone.
    login->setFocus();
    // Read afresh, because the three inputs above have left the setting turned over.
    const bool loginBefore = loginOn;
    QTest::keyClick(login, Qt::Key_Return);
    EXPECT_EQ(loginOn, loginBefore);

    const auto displays = window.findChildren<QAbstractButton*>(QStringLiteral("displaySwitch"));
    // Guards the call of front() further down and keeps the loop from passing with nothing to
    // check.
    ASSERT_FALSE(displays.empty());
    for (auto* display : displays) {
        EXPECT_NE(dynamic_cast<QtSwitch*>(display), nullptr);
    }
    // The display's switch hands the change to the menu's toggle.
    switchesEveryWay(displays.front(), [&] { return toggledDisplays.size() % 2 == 1; });

    // The editor's option is a switch; the lists of screens stay check boxes, as GNOME has them.
    settings->model()->create();
    ASSERT_TRUE(spinUntil([&] { return settings->editor() && settings->editor()->isVisible(); }));
    QtPresetEditor& editor = *settings->editor();
    auto* automatic = named(editor, "applyAutomatically");
    EXPECT_NE(dynamic_cast<QtSwitch*>(automatic), nullptr);
    // Reads the editor's model, so the test fails if the switch moves without the option being
    // changed.
    switchesEveryWay(automatic, [&] { return editor.model().appliesAutomatically(); });
    // Counted so that the check cannot pass merely because no box had one of the two name
    // prefixes.
    int screens = 0;
    for (auto* box : editor.findChildren<QAbstractButton*>()) {
        if (box->objectName().startsWith(QStringLiteral("screen:")) ||
            box->objectName().startsWith(QStringLiteral("attached:"))) {
            ++screens;
            EXPECT_NE(qobject_cast<QCheckBox*>(box), nullptr) << box->objectName().toStdString();
        }
    }
    EXPECT_GT(screens, 0);
    // Return in the editor is "Save Preset", also on the switch, which it leaves as it is (the
    // empty name is refused).
    automatic->setFocus();
    const bool automaticBefore = automatic->isChecked();
    QTest::keyClick(automatic, Qt::Key_Return);
    EXPECT_EQ(automatic->isChecked(), automaticBefore);
    // The refused empty name leaves an error in the model, and that error is the sign that Return
    // reached the save.
    EXPECT_TRUE(editor.model().error().has_value()) << "Return did not save";

    // Do Not Disturb Settings' option, whose every change is handed on as the configuration.
    std::optional<bool> restoreChosen;
    QtFocusSettingsWindow focus(
        [&](const FocusFilterConfiguration& chosen) { restoreChosen = chosen.restorePrevious; },
        [] {});
    FocusSettingsContent content;
    content.choices = {{std::nullopt, "Normal display setup"}};
    // The option starts as on, which is why value_or(true) stands for the state before any change
    // was handed on. The checks then see on, off, on and off.
    content.restorePrevious = true;
    content.editable = true;
    focus.show(content);
    auto* restore = named(*focus.window(), "focusRestore");
    EXPECT_NE(dynamic_cast<QtSwitch*>(restore), nullptr);
    switchesEveryWay(restore, [&] {
        QCoreApplication::processEvents(); // the change is handed on after the signal
        return restoreChosen.value_or(true);
    });
}

TEST_F(WindowToggles, OnPlasmaTheyAreCheckBoxes) {
    open("KDE");
    QWidget& window = *settings->window();
    EXPECT_NE(qobject_cast<QCheckBox*>(named(window, "startAtLoginSwitch")), nullptr);
    EXPECT_NE(qobject_cast<QCheckBox*>(named(window, "displaySwitch")), nullptr);
    // The check box has to answer the same three inputs as the switch does, on the same setting.
    switchesEveryWay(named(window, "startAtLoginSwitch"), [&] { return loginOn; });
}

TEST_F(WindowToggles, ASwitchIsMirroredRightToLeftAndDrawsItsStateInTheAccent) {
    open("GNOME");
    auto* login = dynamic_cast<QtSwitch*>(named(*settings->window(), "startAtLoginSwitch"));
    ASSERT_NE(login, nullptr);
    // Trailing means the right half of the widget in a left-to-right layout. After
    // setLayoutDirection() the same track must report a place in the left half.
    EXPECT_GT(login->trackRect().center().x(), login->width() / 2) << "trailing, left to right";
    EXPECT_GE(login->width(), login->sizeHint().width());
    login->setLayoutDirection(Qt::RightToLeft);
    EXPECT_LT(login->trackRect().center().x(), login->width() / 2) << "trailing, right to left";
    login->setLayoutDirection(Qt::LeftToRight);

    // With the keyboard on it, a ring in the accent colour goes round the track.
    settings->window()->activateWindow();
    // A widget has keyboard focus only in the active window, so the wait for hasFocus() below
    // depends on this one.
    ASSERT_TRUE(spinUntil([&] { return settings->window()->isActiveWindow(); }));
    login->clearFocus();
    const QImage unfocused = login->grab().toImage();
    // Tab is given as the reason because the ring is meant for focus that comes from the keyboard.
    login->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(spinUntil([&] { return login->hasFocus(); }));
    const QImage focused = login->grab().toImage();
    const QRect track = login->trackRect();
    // Two pixels above the track's top edge, at its middle: outside the track itself, so a
    // difference there comes from the ring and not from the knob or the fill.
    EXPECT_NE(focused.pixelColor(track.center().x(), track.top() - 2),
              unfocused.pixelColor(track.center().x(), track.top() - 2));
    login->clearFocus();

    // Off: the knob at the leading end; on: at the trailing end, on the accent.
    const auto knobSide = [&] {
        // Samples the track half its height in from each end, where the centre of a round knob
        // would be. For a track at x 0 that is 40 wide and 20 high, right() is 39, so the pixels
        // are at x 10 and x 29.
        const QImage image = login->grab().toImage();
        const QRect track = login->trackRect();
        const int y = track.center().y();
        const QColor leading = image.pixelColor(track.left() + track.height() / 2, y);
        const QColor trailing = image.pixelColor(track.right() - track.height() / 2, y);
        return std::pair{leading, trailing};
    };
    // Brings the switch to off whatever state it opened in, so that the one toggle() below surely
    // means on.
    if (login->isChecked()) {
        login->toggle();
    }
    auto [offLeading, offTrailing] = knobSide();
    EXPECT_EQ(offLeading, QColor(Qt::white));
    // Together with the line above, this shows that the knob is at one end only and that the track
    // itself is not white.
    EXPECT_NE(offTrailing, QColor(Qt::white));
    login->toggle();
    auto [onLeading, onTrailing] = knobSide();
    EXPECT_EQ(onTrailing, QColor(Qt::white));
    // The knob has left this end, so the pixel shows the track's fill, which must be exactly the
    // accent colour.
    EXPECT_EQ(onLeading, style::accent());
}

} // namespace
} // namespace orvane
