#include "Orvane/Settings/DisplaysSection.hpp"
#include "Orvane/Tray/StatusMenuModel.hpp"
#include "Platform/QtWidgets/QtDisplaysSection.hpp"
#include "Platform/QtWidgets/QtIdentifyOverlays.hpp"
#include "Platform/QtWidgets/QtPresetEditor.hpp"
#include "Platform/QtWidgets/QtSettingsWindow.hpp"
#include "QtTestApplication.hpp"
#include "support/ControllerRig.hpp"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

// The Settings window as it stands in for the tray menu, the Identify numbers, and twins told
// apart in the editor: real widgets over a preset controller on the fake display server.

namespace orvane {
namespace {

using Rig = test::ControllerRig;
using test::spinUntil;

class QtWindowWithoutTrayTest : public ::testing::Test {
protected:
    QtWindowWithoutTrayTest() { test::qtTestApplication(); }

    void open() {
        rig.make();
        settings = std::make_unique<QtSettingsWindow>(
            *rig.controller, QtSettingsWindow::Hooks{.quit = [] {},
                                                     .openFocusSettings = [] {},
                                                     .doNotDisturbPreset = {},
                                                     .identify = [this] { ++identified; }});
    }
    // The section as the tray application fills it: from the status menu of the displays now.
    QtDisplaysSection* standIn() {
        auto* section = new QtDisplaysSection({
            .toggle = [this](const std::string& uuid) { toggled.push_back(uuid); },
            .reconnectAll = [] {},
            .identify = [this] { ++identified; },
            .about = [] {},
            .quit = [this] { ++quits; },
        });
        StatusMenuInputs inputs;
        inputs.displays = rig.controller->manager().displays();
        section->setContent(makeDisplaysSection(makeStatusMenu(inputs)));
        return section;
    }
    std::vector<QCheckBox*> switches() {
        std::vector<QCheckBox*> shown;
        for (auto* box : settings->window()->findChildren<QCheckBox*>("displaySwitch")) {
            if (box->isVisibleTo(settings->window())) {
                shown.push_back(box);
            }
        }
        std::sort(shown.begin(), shown.end(), [](auto* a, auto* b) {
            return a->mapToGlobal(QPoint()).y() < b->mapToGlobal(QPoint()).y();
        });
        return shown;
    }

    Rig rig;
    std::unique_ptr<QtSettingsWindow> settings;
    std::vector<std::string> toggled;
    int identified = 0;
    int quits = 0;
};

TEST_F(QtWindowWithoutTrayTest, TheSectionComesFirstItsSwitchesRunTheMenusToggleAndItCanGo) {
    open();
    settings->setMenuSection(standIn());
    settings->show();
    const auto shown = switches();
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0]->accessibleName(), QStringLiteral("Left"));
    // The window opens on the first display's switch; Tab goes down the displays.
    EXPECT_TRUE(spinUntil([&] { return shown[0]->hasFocus(); }));
    QTest::keyClick(shown[0], Qt::Key_Tab);
    EXPECT_TRUE(shown[1]->hasFocus());
    // Then the last display and the section's buttons, down to Quit.
    QWidget* focused = shown[1];
    for (const char* next : {"displaySwitch", "reconnectAll", "identify", "about", "quit"}) {
        QTest::keyClick(focused, Qt::Key_Tab);
        focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        EXPECT_EQ(focused->objectName().toStdString(), next);
    }

    // The switch hands the display to the menu's toggle and stays where the display is: it
    // moves when the display does, not when it is clicked.
    QTest::keyClick(shown[1], Qt::Key_Space);
    EXPECT_EQ(toggled, std::vector<std::string>{Rig::middle});
    EXPECT_TRUE(shown[1]->isChecked());
    // An accessibility tool's Toggle action (AT-SPI's), which toggles without a click, too.
    QAccessibleInterface* box = QAccessible::queryAccessibleInterface(shown[2]);
    ASSERT_NE(box, nullptr);
    ASSERT_NE(box->actionInterface(), nullptr);
    box->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_EQ(toggled, (std::vector<std::string>{Rig::middle, Rig::right}));
    EXPECT_TRUE(shown[2]->isChecked());
    settings->window()->findChild<QPushButton*>("quit")->click();
    EXPECT_EQ(quits, 1);

    // A tray host came: the window is the presets window again.
    settings->setMenuSection(nullptr);
    EXPECT_TRUE(spinUntil([&] { return switches().empty(); }));
}

TEST_F(QtWindowWithoutTrayTest, TwinsAreToldApartInTheSectionAndTheEditorWhoseIdentifyWorks) {
    rig.server.display(Rig::middleID).screenName = "Twin";
    rig.server.display(Rig::middleID).connector = "DP-1";
    rig.server.display(Rig::middleID).origin = {1920, 0};
    rig.server.display(Rig::rightID).screenName = "Twin";
    rig.server.display(Rig::rightID).connector = "DP-2";
    rig.server.display(Rig::rightID).origin = {0, 0};
    rig.server.display(Rig::leftID).connector = "eDP-1";
    rig.server.display(Rig::leftID).origin = {3840, 0};
    open();
    settings->setMenuSection(standIn());
    settings->show();
    std::vector<QString> names;
    for (auto* box : switches()) {
        names.push_back(box->accessibleName());
    }
    EXPECT_EQ(names, (std::vector<QString>{QStringLiteral("Twin (DP-2)"),
                                           QStringLiteral("Twin (DP-1)"), QStringLiteral("Left")}));

    settings->model()->create();
    ASSERT_TRUE(spinUntil([&] { return settings->editor() && settings->editor()->isVisible(); }));
    std::vector<QString> listed;
    for (auto* box : settings->editor()->findChildren<QCheckBox*>()) {
        // The screens' boxes, not the option to apply the preset when they are attached.
        if (box->isVisibleTo(settings->editor()) &&
            box->objectName().startsWith(QStringLiteral("screen:"))) {
            listed.push_back(box->accessibleName());
        }
    }
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<QString>{QStringLiteral("Left"), QStringLiteral("Twin (DP-1)"),
                                            QStringLiteral("Twin (DP-2)")}));
    auto* identify = settings->editor()->findChild<QPushButton*>("identify");
    ASSERT_NE(identify, nullptr);
    identify->click();
    EXPECT_EQ(identified, 1);
}

TEST(QtIdentifyOverlaysTest, OneFramelessNumberInTheMiddleOfEachMonitorFoundUntilHidden) {
    test::qtTestApplication();
    const QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    QtIdentifyOverlays overlays;
    // One mark on the screen's connector, one found by its position, one on no monitor.
    const QPoint corner = screen->geometry().topLeft();
    overlays.show({{2, screen->name().toStdString(), {}, 1920, 1080},
                   {3, "", {corner.x(), corner.y()}, 1920, 1080},
                   {4, "NOWHERE-9", {-99999, -99999}, 1920, 1080}});
    const auto windows = overlays.windows();
    ASSERT_EQ(windows.size(), 2u);
    for (QWidget* window : windows) {
        EXPECT_TRUE(window->isVisible());
        EXPECT_TRUE(window->windowFlags() & Qt::FramelessWindowHint);
        EXPECT_TRUE(window->windowFlags() & Qt::WindowStaysOnTopHint);
        // Centred, give or take the pixel an even side leaves over.
        EXPECT_LE((window->geometry().center() - screen->geometry().center()).manhattanLength(), 2);
    }
    EXPECT_EQ(windows[0]->findChild<QLabel*>()->text(), QStringLiteral("2"));
    EXPECT_EQ(windows[1]->findChild<QLabel*>()->text(), QStringLiteral("3"));
    overlays.hide();
    EXPECT_TRUE(overlays.windows().empty());
}

} // namespace
} // namespace orvane
