/*
 * Presses keys in the field for the reconnect-all shortcut and compares the stored shortcut, the
 * note beside it and the list handed to the registry. A preset takes Ctrl+Alt+1 first, so the same
 * keys collide here; free keys and then Backspace follow on the same row.
 */
#include "Platform/QtWidgets/QtReconnectAllShortcut.hpp"
#include "QtTestApplication.hpp"
#include "support/ControllerRig.hpp"
#include "support/RecordingShortcutRegistry.hpp"

#include <gtest/gtest.h>

#include <QKeySequenceEdit>
#include <QLabel>
#include <QTest>

namespace orvane {
namespace {

TEST(QtReconnectAllShortcut, StoresPressedKeysAndRefusesAPresetsInRed) {
    test::qtTestApplication();
    test::ControllerRig rig;
    const auto desk = test::presetNamed("Desk");
    rig.make({desk});
    test::RecordingShortcutRegistry registry;
    PresetShortcuts shortcuts(rig.defaults, ShortcutDesktop::x11, &registry, "Orvane", {});
    shortcuts.setPresetShortcut(desk.id, "Ctrl+Alt+1", rig.controller->collection());
    QtReconnectAllShortcut row(shortcuts, *rig.controller);
    row.show();
    auto* field = row.findChild<QKeySequenceEdit*>(QStringLiteral("reconnectAllShortcut"));
    auto* note = row.findChild<QLabel*>(QStringLiteral("reconnectAllShortcutNote"));
    ASSERT_TRUE(field != nullptr && note != nullptr);
    EXPECT_FALSE(note->isVisible());

    QTest::keyClick(field, Qt::Key_1, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_TRUE(note->isVisible());
    EXPECT_EQ(note->text().toStdString(),
              "Ctrl+Alt+1 is already the shortcut of the preset “Desk”.");
    // A refused combination is not stored, so the shortcut stays empty as it was.
    EXPECT_EQ(shortcuts.reconnectAllShortcut(), "");

    QTest::keyClick(field, Qt::Key_R, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(shortcuts.reconnectAllShortcut(), "Ctrl+Alt+R");
    EXPECT_FALSE(note->isVisible());
    // The outer back() is the latest call recorded, the inner one its last entry: the
    // reconnect-all shortcut has to be registered at the end of the list.
    EXPECT_EQ(registry.calls.back().back().id, PresetShortcuts::reconnectAllID);

    QTest::keyClick(field, Qt::Key_Backspace);
    EXPECT_EQ(shortcuts.reconnectAllShortcut(), "");
}

} // namespace
} // namespace orvane
