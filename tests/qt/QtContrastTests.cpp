/*
 * Renders the application's windows under several palettes and computes the contrast of their
 * labels. For each palette a new controller rig feeds the Settings window and the preset editor,
 * and the Do Not Disturb window gets its content directly; each is grabbed as an image and passed
 * to faintTexts(), which returns a readable line for each failure, so an empty list is the pass.
 * The palette belongs to the whole application, so it is set before the windows are built and put
 * back at the end. A last test checks the colour picking by itself.
 */
#include "ColorBlend.hpp"
#include "Platform/QtWidgets/QtFocusSettingsWindow.hpp"
#include "Platform/QtWidgets/QtPresetEditor.hpp"
#include "Platform/QtWidgets/QtSettingsStyle.hpp"
#include "Platform/QtWidgets/QtSettingsWindow.hpp"
#include "QtTestApplication.hpp"
#include "support/ControllerRig.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPalette>
#include <QStyle>

#include <map>
#include <string>
#include <vector>

// Every text of the windows, the red of errors and the faded secondary lines included, reads
// at WCAG AA contrast (4.5:1) on a light and on a dark palette, and the coloured symbols at
// 3:1. The texts are measured as drawn: each label's colour, blended as it is painted, against
// the colour that most of its own area is painted in.

namespace orvane {
namespace {

namespace style = settingsStyle;

// Fixed colours, so the result does not depend on the desktop that runs the test. The light and
// the dark variant swap the roles of two colours: #232629 is the text of one and the base of the
// other, and so is #fcfcfc.
QPalette breeze(bool dark) {
    QPalette palette;
    const QColor window = dark ? QColor(0x31, 0x36, 0x3b) : QColor(0xef, 0xf0, 0xf1);
    const QColor base = dark ? QColor(0x23, 0x26, 0x29) : QColor(0xfc, 0xfc, 0xfc);
    const QColor text = dark ? QColor(0xfc, 0xfc, 0xfc) : QColor(0x23, 0x26, 0x29);
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::Button, window);
    palette.setColor(QPalette::Base, base);
    palette.setColor(QPalette::AlternateBase, window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::Highlight, QColor(0x3d, 0xae, 0xe9));
    palette.setColor(QPalette::HighlightedText, QColor(0xfc, 0xfc, 0xfc));
    return palette;
}

// A second dark palette with a lighter window than Breeze's and a slightly dimmer text, which
// leaves less room for faded lines.
QPalette adwaitaDark() {
    QPalette palette;
    palette.setColor(QPalette::Window, QColor(0x35, 0x35, 0x35));
    palette.setColor(QPalette::Button, QColor(0x35, 0x35, 0x35));
    palette.setColor(QPalette::Base, QColor(0x2d, 0x2d, 0x2d));
    palette.setColor(QPalette::AlternateBase, QColor(0x35, 0x35, 0x35));
    palette.setColor(QPalette::WindowText, QColor(0xee, 0xee, 0xec));
    palette.setColor(QPalette::Text, QColor(0xee, 0xee, 0xec));
    palette.setColor(QPalette::ButtonText, QColor(0xee, 0xee, 0xec));
    palette.setColor(QPalette::Highlight, QColor(0x15, 0x53, 0x9e));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    return palette;
}

// The colour most pixels of `area` in `image` have.
QColor commonest(const QImage& image, const QRect& area) {
    // The map is ordered by colour value and the search below replaces only on a higher count, so
    // a tie goes to the lowest value and the result is repeatable.
    std::map<QRgb, int> counts;
    // Clipped because a label can reach beyond the grabbed image, where pixel() has nothing valid
    // to give. If nothing is left, no pixel is counted and the result is black.
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            // Forces the alpha to opaque, so pixels that differ only in alpha count as one colour.
            ++counts[image.pixel(x, y) | 0xff000000u];
        }
    }
    QRgb best = 0;
    int most = -1;
    for (const auto& [rgb, count] : counts) {
        if (count > most) {
            best = rgb;
            most = count;
        }
    }
    return QColor::fromRgb(best);
}

// Each shown text label of `window` whose text has less than 4.5:1 with its background.
std::vector<std::string> faintTexts(QWidget& window) {
    const QImage image = window.grab().toImage();
    // The image is in device pixels and the widgets are in logical ones. At a ratio of 2, a label
    // at (10, 20) of size 100 by 16 covers the area at (20, 40) of size 200 by 32.
    const qreal ratio = image.devicePixelRatio();
    std::vector<std::string> faint;
    // Without this count a window with no visible label would pass without being checked.
    int measured = 0;
    for (QLabel* label : window.findChildren<QLabel*>()) {
        // Skips lines that are hidden inside the window, such as an error line with nothing to
        // report.
        if (!label->isVisibleTo(&window) || label->text().isEmpty()) {
            continue;
        }
        const QRect area(label->mapTo(&window, QPoint(0, 0)) * ratio, label->size() * ratio);
        // Letters cover less of a label than the space around them, so the commonest colour is
        // taken as the background.
        const QColor background = commonest(image, area);
        // The text colour comes from the palette and not from the pixels, because smoothed letter
        // edges are drawn in many in-between shades. Blending accounts for a translucent text
        // colour.
        const QColor text =
            test::blended(label->palette().color(label->foregroundRole()), background);
        const double contrast = style::contrastRatio(text, background);
        ++measured;
        if (contrast < style::textContrast) {
            faint.push_back(label->text().toStdString() + ": " + text.name().toStdString() +
                            " on " + background.name().toStdString() + " is " +
                            std::to_string(contrast) + ":1");
        }
    }
    if (measured == 0) {
        faint.push_back("no text was measured");
    }
    return faint;
}

TEST(Contrast, EveryTextAndSymbolReadsOnLightAndDarkPalettes) {
    QApplication& application = test::qtTestApplication();
    const QPalette before = QApplication::palette();
    struct Case {
        const char* name;
        QPalette palette;
    };
    const std::vector<Case> cases = {
        {"Qt's own light palette", application.style()->standardPalette()},
        {"Breeze light", breeze(false)},
        {"Breeze dark", breeze(true)},
        {"Adwaita dark", adwaitaDark()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QApplication::setPalette(c.palette);

        using Rig = test::ControllerRig;
        // New for each palette, so the name edited below does not carry over to the next round.
        Rig rig;
        const auto desk = test::presetNamed("Desk", {{Rig::left, "Left"}});
        const auto sofa = test::presetNamed("Sofa", {{Rig::right, "Right"}});
        rig.make({desk, sofa});
        QtSettingsWindow settings(*rig.controller, {[] {}, [] {}});
        settings.show();
        ASSERT_TRUE(test::spinUntil([&] { return settings.window()->isVisible(); }));
        test::drain();
        EXPECT_EQ(faintTexts(*settings.window()), std::vector<std::string>{}) << "Settings";

        // The editor with its red error line.
        settings.model()->edit(sofa.id);
        // The editor does not exist until the edit has been handled, hence the null test before
        // asking whether it is visible.
        ASSERT_TRUE(
            test::spinUntil([&] { return settings.editor() && settings.editor()->isVisible(); }));
        // "Desk" is already the other preset's name, so saving Sofa under it is refused and the
        // red error line appears.
        settings.editor()->model().setName("Desk");
        settings.editor()->model().save();
        auto* error = settings.editor()->findChild<QLabel*>(QStringLiteral("editorError"));
        ASSERT_NE(error, nullptr);
        ASSERT_TRUE(test::spinUntil([&] { return error->isVisible(); }));
        // Lets the layout settle with the new line in it before the window is grabbed.
        test::drain();
        EXPECT_EQ(faintTexts(*settings.editor()), std::vector<std::string>{}) << "editor";

        // Do Not Disturb Settings with its red problem line.
        QtFocusSettingsWindow focus([](const FocusFilterConfiguration&) {}, [] {});
        FocusSettingsContent content;
        content.choices = {{std::nullopt, "Normal display setup"}};
        content.summary = "Normal display setup";
        content.source = "Do Not Disturb is followed through GNOME’s notification setting "
                         "“show-banners”.";
        // A problem text is needed for the red line to be shown, and so measured, at all.
        content.problem = "The Do Not Disturb settings file “/x/focus-filter.json” could not be "
                          "read.";
        focus.show(content);
        test::drain();
        EXPECT_EQ(faintTexts(*focus.window()), std::vector<std::string>{})
            << "Do Not Disturb Settings";

        // The coloured symbols: the accent on the window, the active mark on its row.
        const QColor window = c.palette.color(QPalette::Window);
        // Both colours are asked for while this case's palette is set. The accent is held against
        // the window colour, the active mark against the base colour that its row is drawn on.
        EXPECT_GE(style::contrastRatio(style::accent(), window), style::symbolContrast);
        EXPECT_GE(style::contrastRatio(style::activeGreen(), c.palette.color(QPalette::Base)),
                  style::symbolContrast);
    }
    // The application object is shared by the tests in this process, so later ones would otherwise
    // inherit the last dark palette.
    QApplication::setPalette(before);
}

TEST(Contrast, AColourIsKeptWhereItReadsAndOtherwiseMadeDarkerOrLighterInItsHue) {
    test::qtTestApplication();
    const QColor red(0xd7, 0x26, 0x1e);
    struct Case {
        const char* name;
        QColor background;
        double ratio;
    };
    // The red has about 5.0:1 on white and is kept. On the light grey it has about 4.4:1 and must
    // get darker; on the dark grey (2.4:1) and on black (4.2:1) it must get lighter. On the mid
    // grey it has only 1.1:1, and even pure black and white barely pass there, at about 4.6:1 and
    // 4.5:1.
    for (const auto& c : std::vector<Case>{{"white, symbol", Qt::white, 3.0},
                                           {"light grey, text", QColor(0xef, 0xef, 0xef), 4.5},
                                           {"dark grey, text", QColor(0x35, 0x35, 0x35), 4.5},
                                           {"black, text", Qt::black, 4.5},
                                           {"mid grey, text", QColor(0x76, 0x76, 0x76), 4.5}}) {
        SCOPED_TRACE(c.name);
        const QColor picked = style::readableOn(red, c.background, c.ratio);
        EXPECT_GE(style::contrastRatio(picked, c.background), c.ratio);
        // A colour that already reads must come back unchanged. Otherwise the hue has to stay,
        // except when the pick ends at black or white, which have no hue to compare.
        if (style::contrastRatio(red, c.background) >= c.ratio) {
            EXPECT_EQ(picked, red);
        } else if (picked != Qt::black && picked != Qt::white) {
            EXPECT_NEAR(picked.hslHueF(), red.hslHueF(), 0.01);
        }
    }
    // The two ends of the WCAG formula: (1 + 0.05) / (0 + 0.05) = 21.
    EXPECT_NEAR(style::contrastRatio(Qt::black, Qt::white), 21.0, 1e-9);
    EXPECT_NEAR(style::contrastRatio(QColor(0x76, 0x76, 0x76), Qt::white), 4.54, 0.01);
}

} // namespace
} // namespace orvane
