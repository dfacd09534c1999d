#include "Platform/QtWidgets/QtAboutPanel.hpp"
#include "QtTestApplication.hpp"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>

namespace orvane {
namespace {

TEST(QtAboutPanel, ShowsNameVersionBuildCreditsAndTheLinkAndReusesItsWindow) {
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
    EXPECT_EQ(credits->text(),
              QStringLiteral("Disconnect and reconnect your displays without touching a cable.<br>"
                             "Use the Orvane icon in your system tray.<br><br>Made by Tarvell<br>"
                             "<a href=\"https://orvane.io/\">orvane.io</a>"));
    panel.show(content);
    EXPECT_EQ(panel.dialog(), dialog);
    EXPECT_TRUE(dialog->findChild<QLabel*>(QStringLiteral("aboutDisplayServer"))->isHidden());
}

TEST(QtAboutPanel, NamesTheDisplayServerInUseOrSaysWhyThereIsNone) {
    test::qtTestApplication();
    const AboutPanel::Content content{"Orvane", "1.1.0",     "1",
                                      "",       "orvane.io", "https://orvane.io/"};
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
        EXPECT_FALSE(label->isHidden());
        EXPECT_EQ(label->text(), shown);
        panel.dialog()->close();
    }
}

} // namespace
} // namespace orvane
