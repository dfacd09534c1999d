#include "OrvaneCore/Translation.hpp"
#include "Platform/QtWidgets/QtAboutPanel.hpp"
#include "Platform/QtWidgets/QtAlerts.hpp"
#include "Platform/QtWidgets/QtFocusSettingsWindow.hpp"
#include "Platform/QtWidgets/QtPresetEditor.hpp"
#include "Platform/QtWidgets/QtSettingsWindow.hpp"
#include "QtTestApplication.hpp"
#include "support/ControllerRig.hpp"
#include "support/Processes.hpp"
#include "support/PseudoText.hpp"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QTextDocumentFragment>

#include <set>
#include <string>
#include <vector>

// Every window fits a screen whose room is small in logical pixels (scale 2 on 1920 × 1080) and
// shows its texts whole, also with a large application font and in the pseudo-translation,
// whose texts are 40% longer than the English ones; in that language every text shown is
// marked as the catalogue's. The scale, the screen and the language are the process's, set
// before the application is made, so the checks run in a fresh process of this program: the
// test below starts it with the environment of each case.

namespace orvane {
namespace {

const char* const fitChildVariable = "ORVANE_WINDOW_FIT_CHILD"; // the font's point size

bool pseudoLanguage() {
    return qgetenv("LANGUAGE") == test::pseudoLanguage;
}

// Names from the user's world, and the product's, shown as they are in every language.
std::set<std::string>& ownNames() {
    static std::set<std::string> names;
    return names;
}

// Each label shown in `window` that does not get the size its text needs: a word-wrapped one
// the height for its width, any other its size hint. Elided labels cut on purpose and are not
// plain QLabels.
std::vector<std::string> clippedLabels(QWidget& window) {
    std::vector<std::string> clipped;
    for (QLabel* label : window.findChildren<QLabel*>()) {
        if (!label->isVisibleTo(&window) || label->text().isEmpty() ||
            std::string(label->metaObject()->className()) != "QLabel") {
            continue;
        }
        const QSize hint = label->sizeHint();
        const bool fits = label->wordWrap()
                              ? label->height() >= label->heightForWidth(label->width())
                              : label->width() >= hint.width() && label->height() >= hint.height();
        if (!fits) {
            clipped.push_back(label->text().toStdString() + " (" + std::to_string(label->width()) +
                              "×" + std::to_string(label->height()) + ")");
        }
    }
    // Buttons and check boxes never wrap: each needs the width of its text.
    for (QAbstractButton* button : window.findChildren<QAbstractButton*>()) {
        if (button->isVisibleTo(&window) && !button->text().isEmpty() &&
            button->width() < button->sizeHint().width()) {
            clipped.push_back(button->text().toStdString() + " (" +
                              std::to_string(button->width()) + " < " +
                              std::to_string(button->sizeHint().width()) + ")");
        }
    }
    return clipped;
}

// Each text shown in `window` that is not all the catalogue's (in the pseudo-translation).
std::vector<std::string> unmarkedTexts(QWidget& window) {
    std::vector<QString> shown = {window.windowTitle()};
    for (QLabel* label : window.findChildren<QLabel*>()) {
        if (label->isVisibleTo(&window)) {
            shown.push_back(Qt::mightBeRichText(label->text())
                                ? QTextDocumentFragment::fromHtml(label->text()).toPlainText()
                                : label->text());
        }
    }
    for (QAbstractButton* button : window.findChildren<QAbstractButton*>()) {
        if (button->isVisibleTo(&window)) {
            shown.push_back(QString(button->text()).remove(QLatin1Char('&')));
        }
    }
    for (QGroupBox* group : window.findChildren<QGroupBox*>()) {
        if (group->isVisibleTo(&window)) {
            shown.push_back(group->title());
        }
    }
    for (QComboBox* box : window.findChildren<QComboBox*>()) {
        for (int i = 0; box->isVisibleTo(&window) && i < box->count(); ++i) {
            shown.push_back(box->itemText(i));
        }
    }
    for (QLineEdit* field : window.findChildren<QLineEdit*>()) {
        if (field->isVisibleTo(&window)) {
            shown.push_back(field->placeholderText());
        }
    }
    std::vector<std::string> unmarked;
    for (const QString& text : shown) {
        // What is left once the names from the user's world are taken out.
        QString rest = text;
        for (const auto& name : ownNames()) {
            rest.remove(QString::fromStdString(name));
        }
        if (!test::unmarkedParts(rest.toStdString()).empty()) {
            unmarked.push_back(text.toStdString());
        }
    }
    return unmarked;
}

void expectFits(QWidget& window, const char* name) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(window.isVisible());
    const QRect room = window.screen()->availableGeometry();
    EXPECT_TRUE(room.contains(window.frameGeometry()))
        << window.frameGeometry().width() << "×" << window.frameGeometry().height() << " in "
        << room.width() << "×" << room.height();
    EXPECT_EQ(clippedLabels(window), std::vector<std::string>{});
    if (pseudoLanguage()) {
        EXPECT_EQ(unmarkedTexts(window), std::vector<std::string>{});
    }
}

TEST(WindowFit, EveryWindowFitsTheAvailableAreaAtScaleTwoWithItsTextWhole) {
    if (!qEnvironmentVariableIsEmpty(fitChildVariable)) {
        GTEST_SKIP() << "runs in the parent only";
    }
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString config = dir.filePath(QStringLiteral("screen.json"));
    QFile file(config);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({"screens": [{"name": "Offscreen", "x": 0, "y": 0, "width": 1920, )"
               R"("height": 1080, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
    file.close();
    struct Case {
        const char* points;
        const char* language;
    };
    for (const auto& c : {Case{"0", ""}, Case{"14", ""}, Case{"0", test::pseudoLanguage}}) {
        const char* points = c.points;
        SCOPED_TRACE(std::string("font size ") + points + " " + c.language);
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("LANGUAGE"), QString::fromLatin1(c.language));
        environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"),
                           QStringLiteral("offscreen:configfile=") + config);
        environment.insert(QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("2"));
        environment.insert(QString::fromLatin1(fitChildVariable), QString::fromLatin1(points));
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::MergedChannels);
        // This program again; ctest runs each test alone, before any QApplication exists.
        child.start(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget(),
                    {QStringLiteral("--gtest_filter=WindowFitChild.*")});
        ASSERT_TRUE(child.waitForFinished(60000));
        const QString output = QString::fromUtf8(child.readAll());
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
        EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
    }
}

TEST(WindowFitChild, SettingsEditorAndDoNotDisturbSettingsFit) {
    const QByteArray points = qgetenv(fitChildVariable);
    if (points.isEmpty()) {
        GTEST_SKIP() << "runs in the child process only";
    }
    if (pseudoLanguage()) {
        bindTranslations(test::binaryDir() + "/Sources/Orvane");
    }
    QApplication& application = test::qtTestApplication();
    ASSERT_EQ(application.primaryScreen()->availableGeometry().size(), QSize(960, 540));
    if (points.toInt() > 0) {
        QFont font = QApplication::font();
        font.setPointSize(points.toInt());
        QApplication::setFont(font);
    }

    using Rig = test::ControllerRig;
    Rig rig;
    ownNames() = {"Left", "Middle", "Right", "Movie night with the projector",
                  "Desk", "Sofa",   "Orvane"};
    // As many screens as the editor's list shows before it scrolls, and more.
    for (DisplayNumber id = 20; id < 32; ++id) {
        ownNames().insert("Screen " + std::to_string(id));
        rig.server.add({.id = id,
                        .uuid = "EEEEEEEE-0000-4000-8000-0000000000" + std::to_string(id),
                        .screenName = "Screen " + std::to_string(id)});
    }
    const auto movie = test::presetNamed("Movie night with the projector", {{Rig::right, "Right"}});
    rig.make({movie, test::presetNamed("Desk"), test::presetNamed("Sofa")});
    QtSettingsWindow settings(*rig.controller, {[] {}, [] {}});
    settings.show();
    ASSERT_TRUE(test::spinUntil([&] { return settings.window()->isVisible(); }));
    test::drain();
    expectFits(*settings.window(), "Settings");

    settings.model()->edit(movie.id);
    ASSERT_TRUE(
        test::spinUntil([&] { return settings.editor() && settings.editor()->isVisible(); }));
    test::drain();
    expectFits(*settings.editor(), "preset editor");

    // The content as the Do Not Disturb host makes it (its texts through the catalogue).
    QtFocusSettingsWindow focus([](const FocusFilterConfiguration&) {}, [] {});
    FocusSettingsContent content;
    content.choices = {{std::nullopt, _("Normal display setup")}};
    content.summary = _("Normal display setup");
    content.source = formatText(_("Do Not Disturb is followed through {source}."),
                                {{"source", _("GNOME’s notification setting “show-banners”")}});
    focus.show(content);
    test::drain();
    expectFits(*focus.window(), "Do Not Disturb Settings");

    const std::string credits = "Disconnect and reconnect your displays without touching a cable.";
    ownNames().insert(credits);
    ownNames().insert("orvane.io");
    QtAboutPanel about("X11 (RandR)");
    about.show({"Orvane", "1.1.0", "1", credits, "orvane.io", "https://orvane.io"});
    test::drain();
    expectFits(*about.dialog(), "About");

    // The alerts with the texts of the application's longest sentences.
    QtAlerts alerts;
    alerts.showError({_("Orvane couldn’t complete that change"),
                      _("This preset would disconnect every attached display. Keep at least one "
                        "display connected.")},
                     [] {});
    test::drain();
    ASSERT_EQ(QtAlerts::openBoxes().size(), 1);
    expectFits(*QtAlerts::openBoxes().front(), "error alert");
    QtAlerts::openBoxes().front()->close();
    test::drain();
    const auto open = alerts.showKeepDisconnected(
        {formatText(_("Keep {name} disconnected?"), {{"name", "Movie night with the projector"}}),
         formatText(plural("The display reconnects automatically in {count} second unless you "
                           "keep this change. You can reconnect it from Orvane at any time.",
                           "The display reconnects automatically in {count} seconds unless you "
                           "keep this change. You can reconnect it from Orvane at any time.",
                           20),
                    {{"count", "20"}}),
         _("Reconnect Now"), _("Keep Disconnected")},
        [](Alerts::KeepAnswer) {});
    test::drain();
    ASSERT_EQ(QtAlerts::openBoxes().size(), 1);
    expectFits(*QtAlerts::openBoxes().front(), "keep-disconnected alert");
}

} // namespace
} // namespace orvane
