#include "Platform/QtWidgets/QtFocusSettingsWindow.hpp"
#include "Platform/QtWidgets/QtPresetEditor.hpp"
#include "Platform/QtWidgets/QtSettingsWindow.hpp"
#include "QtTestApplication.hpp"
#include "support/ControllerRig.hpp"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>

#include <string>
#include <vector>

// Every window fits a screen whose room is small in logical pixels (scale 2 on 1920 × 1080) and
// shows its texts whole, also with a large application font. The scale and the screen are the
// platform's, set before the application is made, so the checks run in a fresh process of this
// program: the test below starts it with the environment of each case.

namespace orvane {
namespace {

const char* const childVariable = "ORVANE_WINDOW_FIT_CHILD"; // the font's point size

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
    return clipped;
}

void expectFits(QWidget& window, const char* name) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(window.isVisible());
    const QRect room = window.screen()->availableGeometry();
    EXPECT_TRUE(room.contains(window.frameGeometry()))
        << window.frameGeometry().width() << "×" << window.frameGeometry().height() << " in "
        << room.width() << "×" << room.height();
    EXPECT_EQ(clippedLabels(window), std::vector<std::string>{});
}

TEST(WindowFit, EveryWindowFitsTheAvailableAreaAtScaleTwoWithItsTextWhole) {
    if (!qEnvironmentVariableIsEmpty(childVariable)) {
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
    for (const char* points : {"0", "14"}) {
        SCOPED_TRACE(std::string("font size ") + points);
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"),
                           QStringLiteral("offscreen:configfile=") + config);
        environment.insert(QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("2"));
        environment.insert(QString::fromLatin1(childVariable), QString::fromLatin1(points));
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
    const QByteArray points = qgetenv(childVariable);
    if (points.isEmpty()) {
        GTEST_SKIP() << "runs in the child process only";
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
    // As many screens as the editor's list shows before it scrolls, and more.
    for (DisplayNumber id = 20; id < 32; ++id) {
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

    QtFocusSettingsWindow focus([](const FocusFilterConfiguration&) {}, [] {});
    FocusSettingsContent content;
    content.choices = {{std::nullopt, "Normal display setup"}};
    content.summary = "Normal display setup";
    content.source = "Do Not Disturb is followed through GNOME’s notification setting "
                     "“show-banners”.";
    focus.show(content);
    test::drain();
    expectFits(*focus.window(), "Do Not Disturb Settings");
}

} // namespace
} // namespace orvane
