#include "Orvane/Settings/PresetEditorModel.hpp"
#include "Orvane/Shortcuts/PresetShortcuts.hpp"
#include "Platform/QtWidgets/QtPresetEditor.hpp"
#include "Platform/QtWidgets/XcbKeyGrabs.hpp"
#include "QtTestApplication.hpp"
#include "support/ControllerRig.hpp"
#include "support/Processes.hpp"
#include "support/TemporaryFiles.hpp"
#include "support/XorgDummy.hpp"

#include <gtest/gtest.h>

#include <QKeySequenceEdit>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTest>

#include <csignal>
#include <filesystem>
#include <memory>
#include <string>

// The preset editor's shortcut field on a real X server (a dummy Xorg), where another client
// (xbindkeys) already holds Ctrl+Alt+2: the editor says so. The X platform is chosen before
// the application object is made, so the editor runs in a fresh process of this program,
// started by the test below. With ORVANE_SHORTCUT_SCREENSHOT set to a file, that process also
// takes a picture of the editor there with ImageMagick's `import`.

namespace orvane {
namespace {

const char* const shortcutChildVariable = "ORVANE_SHORTCUT_FIELD_CHILD";

TEST(ShortcutFieldOnX11, AKeyAnotherProgramHoldsIsReportedInTheEditor) {
    if (!qEnvironmentVariableIsEmpty(shortcutChildVariable)) {
        GTEST_SKIP() << "runs in the parent only";
    }
    const test::TemporaryHome home;
    const test::XorgDummy xorg(1);
    const auto rc = home.path() / "xbindkeysrc";
    test::writeBytes(rc, "\"true\"\n  control+alt + 2\n");
    // Unbuffered, so that its report of the grab comes as soon as it is made.
    test::Child grabber({"stdbuf", "-o0", "xbindkeys", "-n", "-v", "-f", rc.string()},
                        {{"DISPLAY", xorg.display()}});
    ASSERT_TRUE(test::printsWithin(grabber, "starting loop", 10000));

    const auto editor = test::run(
        {"/proc/self/exe", "--gtest_filter=ShortcutFieldOnX11.InTheEditor"},
        {{"DISPLAY", xorg.display()}, {"QT_QPA_PLATFORM", "xcb"}, {shortcutChildVariable, "1"}});
    EXPECT_EQ(editor.exitCode, 0) << editor.out << editor.err;
    EXPECT_NE(editor.out.find("[  PASSED  ] 1 test."), std::string::npos) << editor.out;

    grabber.signal(SIGTERM);
    grabber.wait();
}

TEST(ShortcutFieldOnX11, InTheEditor) {
    if (qEnvironmentVariableIsEmpty(shortcutChildVariable)) {
        GTEST_SKIP() << "runs in the process the test above starts";
    }
    test::qtTestApplication();
    ASSERT_TRUE(XcbKeyGrabs::available()) << "not on X11";
    test::ControllerRig rig;
    const auto desk = test::presetNamed("Desk", {{test::ControllerRig::right, "Right"}});
    rig.make({desk});
    XcbKeyGrabs grabs([](const std::string&) {});
    PresetShortcuts shortcuts(rig.defaults, ShortcutDesktop::x11, &grabs, "Orvane", {});
    auto model = std::make_unique<PresetEditorModel>(*rig.controller, desk, [] {});
    model->attachShortcuts(shortcuts);
    QtPresetEditor editor(std::move(model), nullptr);
    editor.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));

    auto* field = editor.findChild<QKeySequenceEdit*>(QStringLiteral("presetShortcut"));
    auto* note = editor.findChild<QLabel*>(QStringLiteral("shortcutNote"));
    ASSERT_TRUE(field != nullptr && note != nullptr);
    field->setFocus();
    // Backspace clears what the field holds, rather than becoming the shortcut.
    QTest::keyClick(field, Qt::Key_5, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(editor.model().shortcut(), "Ctrl+Alt+5");
    QTest::keyClick(field, Qt::Key_Backspace);
    EXPECT_EQ(editor.model().shortcut(), "");
    EXPECT_TRUE(field->keySequence().isEmpty());

    QTest::keyClick(field, Qt::Key_2, Qt::ControlModifier | Qt::AltModifier);
    editor.findChild<QPushButton*>(QStringLiteral("savePreset"))->click();
    EXPECT_TRUE(editor.isVisible());
    EXPECT_TRUE(note->isVisible());
    EXPECT_EQ(note->text().toStdString(),
              "Another program already uses Ctrl+Alt+2 as its shortcut; choose other keys.");
    EXPECT_EQ(shortcuts.presetShortcut(desk.id), "Ctrl+Alt+2");

    if (const QString picture = qEnvironmentVariable("ORVANE_SHORTCUT_SCREENSHOT");
        !picture.isEmpty()) {
        QApplication::processEvents();
        // QProcess, not a plain fork: this process runs Qt's X event thread.
        EXPECT_EQ(
            QProcess::execute(QStringLiteral("import"), {QStringLiteral("-window"),
                                                         QString::number(editor.winId()), picture}),
            0);
    }
}

} // namespace
} // namespace orvane
