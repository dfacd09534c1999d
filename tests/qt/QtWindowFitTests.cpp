#include "Orvane/Settings/DisplaysSection.hpp"
#include "Orvane/Tray/StatusMenuModel.hpp"
#include "OrvaneCore/Translation.hpp"
#include "Platform/Linux/TrayHint.hpp"
#include "Platform/QtWidgets/QtAboutPanel.hpp"
#include "Platform/QtWidgets/QtAlerts.hpp"
#include "Platform/QtWidgets/QtDisplaysSection.hpp"
#include "Platform/QtWidgets/QtFocusSettingsWindow.hpp"
#include "Platform/QtWidgets/QtPresetEditor.hpp"
#include "Platform/QtWidgets/QtSettingsStyle.hpp"
#include "Platform/QtWidgets/QtSettingsWindow.hpp"
#include "QtTestApplication.hpp"
#include "support/ControllerRig.hpp"
#include "support/Processes.hpp"
#include "support/PseudoText.hpp"
#include "support/RecordingShortcutRegistry.hpp"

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
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextDocumentFragment>

#include <map>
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
const char* const fullHdChildVariable = "ORVANE_WINDOW_FIT_FULL_HD_CHILD";

// Runs the tests of this program named by `filter` in a fresh process on one offscreen screen
// of `width` × `height`, with `environment` on top of this one's.
void runChild(const QString& filter, int width, int height,
              const std::map<QString, QString>& environment) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString config = dir.filePath(QStringLiteral("screen.json"));
    QFile file(config);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(
        QStringLiteral(R"({"screens": [{"name": "Offscreen", "x": 0, "y": 0, "width": %1, )"
                       R"("height": %2, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})")
            .arg(width)
            .arg(height)
            .toUtf8());
    file.close();
    QProcess child;
    QProcessEnvironment all = QProcessEnvironment::systemEnvironment();
    all.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    all.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen:configfile=") + config);
    for (const auto& [name, value] : environment) {
        all.insert(name, value);
    }
    child.setProcessEnvironment(all);
    child.setProcessChannelMode(QProcess::MergedChannels);
    // This program again; ctest runs each test alone, before any QApplication exists.
    child.start(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget(),
                {QStringLiteral("--gtest_filter=") + filter});
    ASSERT_TRUE(child.waitForFinished(60000));
    const QString output = QString::fromUtf8(child.readAll());
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
}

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
    if (!qEnvironmentVariableIsEmpty(fitChildVariable) ||
        !qEnvironmentVariableIsEmpty(fullHdChildVariable)) {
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

TEST(WindowFit, OnAFullHdScreenTheSettingsWindowShowsItsWholeContentWithoutScrolling) {
    if (!qEnvironmentVariableIsEmpty(fitChildVariable) ||
        !qEnvironmentVariableIsEmpty(fullHdChildVariable)) {
        GTEST_SKIP() << "runs in the parent only";
    }
    for (const char* language : {"", test::pseudoLanguage}) {
        SCOPED_TRACE(std::string("language ") + language);
        runChild(QStringLiteral("WindowFitFullHdChild.*"), 1920, 1080,
                 {{QStringLiteral("LANGUAGE"), QString::fromLatin1(language)},
                  {QString::fromLatin1(fullHdChildVariable), QStringLiteral("1")}});
    }
}

// Whether the Settings window shows all of its content: no scroll bar, nothing below the view.
::testing::AssertionResult showsWholeContent(QtSettingsWindow& settings) {
    auto* scroll = settings.window()->findChild<QScrollArea*>(QStringLiteral("settingsScroll"));
    if (scroll == nullptr) {
        return ::testing::AssertionFailure() << "no scroll area";
    }
    const int content = scroll->widget()->height();
    const int view = scroll->viewport()->height();
    if (scroll->verticalScrollBar()->isVisible() || scroll->verticalScrollBar()->maximum() > 0 ||
        content > view) {
        return ::testing::AssertionFailure()
               << "content " << content << " in a view of " << view << ", scroll bar "
               << (scroll->verticalScrollBar()->isVisible() ? "shown" : "hidden") << " (window "
               << settings.window()->height() << ", " << settings.window()->width() << " wide)";
    }
    // And no more: the window is as tall as the content needs, without an empty band below.
    // (what its text needs at the width it would have beside a scroll bar)
    const int needed =
        std::max(scroll->widget()->heightForWidth(settings.window()->width() -
                                                  scroll->verticalScrollBar()->sizeHint().width()),
                 scroll->widget()->minimumSizeHint().height());
    if (settings.window()->height() != needed) {
        return ::testing::AssertionFailure()
               << "window " << settings.window()->height() << " for content that needs " << needed;
    }
    return ::testing::AssertionSuccess();
}

TEST(WindowFitFullHdChild, OnePresetThreePresetsAndTheDisplaysSectionFitWithoutAScrollBar) {
    if (qEnvironmentVariableIsEmpty(fullHdChildVariable)) {
        GTEST_SKIP() << "runs in the child process only";
    }
    if (pseudoLanguage()) {
        bindTranslations(test::binaryDir() + "/Sources/Orvane");
    }
    QApplication& application = test::qtTestApplication();
    ASSERT_EQ(application.primaryScreen()->availableGeometry().size(), QSize(1920, 1080));
    using Rig = test::ControllerRig;
    Rig rig;
    rig.make({test::presetNamed("Desk", {{Rig::right, "Right"}})});
    // Everything the tray application puts in the window where a tray shows its icon.
    test::RecordingShortcutRegistry registry;
    PresetShortcuts shortcuts(rig.defaults, ShortcutDesktop::x11, &registry, "Orvane", {});
    QtSettingsWindow settings(
        *rig.controller,
        {.quit = [] {},
         .openFocusSettings = [] {},
         .shortcuts = &shortcuts,
         .identify = [] {},
         .startAtLogin = QtStartAtLogin::Port{[] { return false; }, [] {}, std::nullopt}});
    settings.show();
    ASSERT_TRUE(test::spinUntil([&] { return settings.window()->isVisible(); }));
    test::drain();
    EXPECT_TRUE(showsWholeContent(settings)) << "one preset";
    EXPECT_EQ(settings.window()->width(), QtSettingsWindow::side);
    const int onePreset = settings.window()->height();
    EXPECT_TRUE(application.primaryScreen()->availableGeometry().contains(
        settings.window()->frameGeometry()));

    // Two more presets: the window grows with them, as far as the screen has room.
    rig.controller->save(test::presetNamed("Sofa"));
    rig.controller->save(test::presetNamed("Projector", {{Rig::left, "Left"}}));
    test::drain();
    EXPECT_TRUE(showsWholeContent(settings)) << "three presets";
    EXPECT_GE(settings.window()->height(), onePreset);

    // Down to one again: it shrinks back.
    rig.controller->remove(rig.controller->collection().presets.back().id);
    rig.controller->remove(rig.controller->collection().presets.back().id);
    test::drain();
    EXPECT_TRUE(showsWholeContent(settings)) << "one preset again";

    // Where no tray shows the icon, the displays' section joins the window, which grows again.
    const int withoutSection = settings.window()->height();
    auto* section = new QtDisplaysSection({.toggle = [](const std::string&) {},
                                           .reconnectAll = [] {},
                                           .identify = [] {},
                                           .about = [] {},
                                           .quit = [] {}});
    StatusMenuInputs inputs;
    inputs.displays = rig.controller->manager().displays();
    section->setContent(makeDisplaysSection(makeStatusMenu(inputs)));
    settings.setNote(QString::fromStdString(trayHint("GNOME")));
    settings.setMenuSection(section);
    test::drain();
    EXPECT_TRUE(showsWholeContent(settings)) << "the displays' section";
    EXPECT_GT(settings.window()->height(), withoutSection);

    // A height the user gave it stays; the content scrolls in it.
    settings.window()->resize(QtSettingsWindow::side, 400);
    rig.controller->save(test::presetNamed("Sofa"));
    test::drain();
    EXPECT_EQ(settings.window()->height(), 400);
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
    // With the large font, the on/off settings are GNOME's switches, which must fit as the
    // check boxes of the other cases do.
    settingsStyle::useSwitches(points.toInt() > 0);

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
    // Taller than the room: the window takes all of it (to the pixel that scale 2 rounds away),
    // and its content scrolls.
    auto* scroll = settings.window()->findChild<QScrollArea*>(QStringLiteral("settingsScroll"));
    ASSERT_NE(scroll, nullptr);
    EXPECT_NEAR(settings.window()->height(),
                application.primaryScreen()->availableGeometry().height(), 2);
    EXPECT_TRUE(scroll->verticalScrollBar()->isVisible());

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
