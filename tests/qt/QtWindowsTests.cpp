/*
 * Shows the About panel as real widgets and reads back what the user would see. Each test gives
 * the panel a content record, calls show, then takes the dialog from the panel and looks up its
 * labels by object name, so those names are part of what the tests rely on. The display server
 * text goes in through the constructor instead, apart from the content. The cases cover the text,
 * reuse of the dialog, and its parent, size and place.
 */
#include "Platform/QtWidgets/QtAboutPanel.hpp"
#include "QtTestApplication.hpp"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QWidget>

namespace orvane {
namespace {

TEST(QtAboutPanel, ShowsNameVersionBuildCreditsAndTheLinkAndReusesItsWindow) {
    // Qt needs its application object before any widget is made, so this precedes the panel.
    test::qtTestApplication();
    QtAboutPanel panel;
    const AboutPanel::Content content{"Orvane",
                                      "1.1.0",
                                      "1",
                                      "Disconnect and reconnect your displays without touching a "
                                      "cable.\nUse the Orvane icon in your system tray.\n\nMade "
                                      "by Tarvell\n",
                                      "orvane.io",
                                      "https://orvane.io/"};
    panel.show(content);
    QDialog* dialog = panel.dialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("About Orvane"));
    EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("aboutVersion"))->text(),
              QStringLiteral("Version 1.1.0"));
    auto* credits = dialog->findChild<QLabel*>(QStringLiteral("aboutCredits"));
    EXPECT_TRUE(credits->openExternalLinks());
    // Newlines in the credits become <br>: the blank line gives two in a row, and the final
    // newline puts the link on a line of its own.
    EXPECT_EQ(credits->text(),
              QStringLiteral("Disconnect and reconnect your displays without touching a cable.<br>"
                             "Use the Orvane icon in your system tray.<br><br>Made by Tarvell<br>"
                             "<a href=\"https://orvane.io/\">orvane.io</a>"));
    // Showing again while the dialog is open must keep the same dialog, not add a second one.
    panel.show(content);
    EXPECT_EQ(panel.dialog(), dialog);
    EXPECT_TRUE(dialog->findChild<QLabel*>(QStringLiteral("aboutDisplayServer"))->isHidden());
}

TEST(QtAboutPanel, NamesTheDisplayServerInUseOrSaysWhyThereIsNone) {
    test::qtTestApplication();
    const AboutPanel::Content content{"Orvane", "1.1.0",     "1",
                                      "",       "orvane.io", "https://orvane.io/"};
    // A server's name gets the "Display server: " prefix, while the sentence saying why there is
    // none appears unchanged.
    const std::pair<std::string, QString> cases[] = {
        {"GNOME (Mutter display configuration)",
         QStringLiteral("Display server: GNOME (Mutter display configuration)")},
        {"Display controls are unavailable: neither GNOME’s display configuration is on the "
         "session bus nor an X server is named by DISPLAY.",
         QStringLiteral("Display controls are unavailable: neither GNOME’s display configuration "
                        "is on the session bus nor an X server is named by DISPLAY.")},
    };
    for (const auto& [server, shown] : cases) {
        QtAboutPanel panel(server);
        panel.show(content);
        auto* label = panel.dialog()->findChild<QLabel*>(QStringLiteral("aboutDisplayServer"));
        ASSERT_NE(label, nullptr);
        // isHidden tells whether the label itself was hidden, whatever the state of its dialog.
        EXPECT_FALSE(label->isHidden());
        EXPECT_EQ(label->text(), shown);
        panel.dialog()->close();
    }
}

// Opened from the Settings window, About is its dialog: the desktop centres it there (not in a
// corner of the screen), and its fixed size makes tiling desktops float it. Without a window of
// Orvane shown it has no parent.
TEST(QtAboutPanel, OpensAsTheDialogOfTheShownWindowAtAFixedSize) {
    test::qtTestApplication();
    const AboutPanel::Content content{"Orvane", "1.1.0",     "1",
                                      "",       "orvane.io", "https://orvane.io/"};
    QWidget window;
    window.setObjectName(QStringLiteral("settingsWindow"));
    window.setGeometry(300, 200, 640, 640);
    QtAboutPanel panel;
    // One panel serves both passes, so the parent has to be chosen anew at each show: the second
    // pass fails if the first parent is kept.
    for (const bool windowShown : {true, false}) {
        SCOPED_TRACE(windowShown ? "window shown" : "no window");
        window.setVisible(windowShown);
        panel.show(content);
        QDialog* dialog = panel.dialog();
        ASSERT_NE(dialog, nullptr);
        QCoreApplication::processEvents();
        EXPECT_TRUE(dialog->isVisible());
        // A dialog with a parent is still a top-level window, not embedded in it.
        EXPECT_TRUE(dialog->isWindow());
        EXPECT_EQ(dialog->parentWidget(), windowShown ? &window : nullptr);
        EXPECT_EQ(dialog->minimumSize(), dialog->maximumSize());
        if (windowShown) {
            const QPoint offset = dialog->geometry().center() - window.geometry().center();
            // The distance is |dx| + |dy|: an offset of 25 by 15 just passes, 25 by 16 fails.
            EXPECT_LE(offset.manhattanLength(), 40)
                << "About is not centred on the window: " << dialog->x() << "," << dialog->y();
        }
        dialog->close();
    }
}

} // namespace
} // namespace orvane
