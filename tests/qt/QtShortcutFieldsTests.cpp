/*
 * Drives the shortcut fields of the preset editor and the Reconnect All row with synthetic key
 * presses, then checks what PresetShortcuts holds and what the note label says. Each test calls
 * rig.make before anything dereferences rig.controller, and builds the widgets last, so they are
 * destroyed before the shortcuts and rig they were given. The x11 test passes a recording
 * registry. The wlroots tests pass a null one and expect the note to hold a bindsym line to copy
 * into a configuration.
 */
#include "Platform/QtWidgets/QtPresetEditor.hpp"
#include "Platform/QtWidgets/QtReconnectAllShortcut.hpp"
#include "QtTestApplication.hpp"
#include "support/ControllerRig.hpp"
#include "support/RecordingShortcutRegistry.hpp"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace orvane {
namespace {

using test::spinUntil;

TEST(QtReconnectAllShortcut, StoresPressedKeysAndRefusesAPresetsInRed) {
    test::qtTestApplication();
    test::ControllerRig rig;
    const auto desk = test::presetNamed("Desk");
    rig.make({desk});
    test::RecordingShortcutRegistry registry;
    PresetShortcuts shortcuts(rig.defaults, ShortcutDesktop::x11, &registry, "Orvane", {});
    // Desk takes Ctrl+Alt+1 first, so the same keys typed into the row below collide with a
    // preset.
    shortcuts.setPresetShortcut(desk.id, "Ctrl+Alt+1", rig.controller->collection());
    QtReconnectAllShortcut row(shortcuts, *rig.controller);
    // isVisible is false for a child of a window that was never shown, so without this the
    // visibility checks on the note would prove nothing.
    row.show();
    auto* field = row.findChild<QKeySequenceEdit*>(QStringLiteral("reconnectAllShortcut"));
    auto* note = row.findChild<QLabel*>(QStringLiteral("reconnectAllShortcutNote"));
    ASSERT_TRUE(field != nullptr && note != nullptr);
    EXPECT_FALSE(note->isVisible());

    QTest::keyClick(field, Qt::Key_1, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_TRUE(note->isVisible());
    EXPECT_EQ(note->text().toStdString(),
              "Ctrl+Alt+1 is already the shortcut of the preset “Desk”.");
    // A refusal has to leave the stored shortcut alone as well as show the note.
    EXPECT_EQ(shortcuts.reconnectAllShortcut(), "");

    // Free keys typed straight after a refusal are stored and also take the old note away.
    QTest::keyClick(field, Qt::Key_R, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(shortcuts.reconnectAllShortcut(), "Ctrl+Alt+R");
    EXPECT_FALSE(note->isVisible());
    // The last entry of the most recent registry call is the Reconnect All one, although a preset
    // shortcut is set too.
    EXPECT_EQ(registry.calls.back().back().id, PresetShortcuts::reconnectAllID);

    // A bare Backspace clears the stored shortcut instead of being recorded as a key.
    QTest::keyClick(field, Qt::Key_Backspace);
    EXPECT_EQ(shortcuts.reconnectAllShortcut(), "");
}

TEST(QtPresetEditorShortcut, OnACompositorThatBindsKeysItselfShowsTheLineToAddWithCopy) {
    test::qtTestApplication();
    test::ControllerRig rig;
    const auto desk = test::presetNamed("Desk");
    rig.make({desk});
    PresetShortcuts shortcuts(rig.defaults, ShortcutDesktop::wlroots, nullptr, "/usr/bin/Orvane",
                              {});
    // Stored as Meta+D but expected below as Mod4+d: the modifier is renamed and the letter
    // becomes lower case.
    shortcuts.setPresetShortcut(desk.id, "Meta+D", rig.controller->collection());
    auto model = std::make_unique<PresetEditorModel>(*rig.controller, desk, [] {});
    // The shortcuts are attached before the move, since model is null once the editor owns it.
    model->attachShortcuts(shortcuts);
    QtPresetEditor editor(std::move(model), nullptr);
    editor.show();

    auto* note = editor.findChild<QLabel*>(QStringLiteral("shortcutNote"));
    auto* copy = editor.findChild<QPushButton*>(QStringLiteral("copyShortcutLine"));
    ASSERT_TRUE(note != nullptr && copy != nullptr);
    const std::string line =
        "bindsym Mod4+d exec /usr/bin/Orvane --apply-preset " + desk.id.string();
    EXPECT_TRUE(note->isVisible());
    EXPECT_EQ(note->text().toStdString(), line);
    ASSERT_TRUE(copy->isVisible());
    copy->click();
    // The clipboard must hold exactly the line shown, preset id included.
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), line);
}

// A preset being made has no stored keys yet: its line shows as its keys are typed, not only
// once the editor is opened again. Reconnect All's row shows its line too.
TEST(QtPresetEditorShortcut,
     OnACompositorThatBindsKeysItselfANewPresetAndReconnectAllShowTheirLines) {
    test::qtTestApplication();
    test::ControllerRig rig;
    // The collection starts empty, so the preset edited below is not in it.
    rig.make({});
    PresetShortcuts shortcuts(rig.defaults, ShortcutDesktop::wlroots, nullptr, "/usr/bin/Orvane",
                              {});
    const auto fresh = test::presetNamed("Sofa");
    auto model = std::make_unique<PresetEditorModel>(*rig.controller, fresh, [] {});
    model->attachShortcuts(shortcuts);
    QtPresetEditor editor(std::move(model), nullptr);
    editor.show();
    auto* field = editor.findChild<QKeySequenceEdit*>(QStringLiteral("presetShortcut"));
    auto* note = editor.findChild<QLabel*>(QStringLiteral("shortcutNote"));
    ASSERT_TRUE(field != nullptr && note != nullptr);
    EXPECT_FALSE(note->isVisible());
    QTest::keyClick(field, Qt::Key_S, Qt::MetaModifier);
    // The editor's note is waited for, while the row's note further down is checked directly after
    // its key press.
    EXPECT_TRUE(spinUntil([&] { return note->isVisible(); }));
    EXPECT_EQ(note->text().toStdString(),
              "bindsym Mod4+s exec /usr/bin/Orvane --apply-preset " + fresh.id.string());

    QtReconnectAllShortcut row(shortcuts, *rig.controller);
    row.show();
    auto* allField = row.findChild<QKeySequenceEdit*>(QStringLiteral("reconnectAllShortcut"));
    auto* allNote = row.findChild<QLabel*>(QStringLiteral("reconnectAllShortcutNote"));
    ASSERT_TRUE(allField != nullptr && allNote != nullptr);
    // These keys differ from the Meta+S typed in the editor, so no clash note can take the place
    // of the line.
    QTest::keyClick(allField, Qt::Key_R, Qt::MetaModifier);
    EXPECT_TRUE(allNote->isVisible());
    EXPECT_EQ(allNote->text().toStdString(), "bindsym Mod4+r exec /usr/bin/Orvane --reconnect-all");
}

} // namespace
} // namespace orvane
