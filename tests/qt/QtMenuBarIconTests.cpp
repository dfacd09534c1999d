#include "Orvane/Tray/MenuBarIconSvg.hpp"
#include "Platform/QtWidgets/QtMenuBarIcon.hpp"
#include "Platform/QtWidgets/QtSettingsStyle.hpp"
#include "QtTestApplication.hpp"

#include <gtest/gtest.h>

#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace orvane {
namespace {

// The painted columns of one row: first, last, and how many are fully opaque.
struct Row {
    int first = -1;
    int last = -1;
    int opaque = 0;
};

Row row(const QImage& image, int y) {
    Row r;
    for (int x = 0; x < image.width(); ++x) {
        const int alpha = qAlpha(image.pixel(x, y));
        if (alpha > 0) {
            if (r.first < 0) {
                r.first = x;
            }
            r.last = x;
        }
        if (alpha == 255) {
            ++r.opaque;
        }
    }
    return r;
}

TEST(QtMenuBarIcon, DrawsTheScreenAboveItsStandWithTheSwitchOnAtEverySizeAndRatio) {
    test::qtTestApplication();
    const QColor color(30, 60, 200);
    for (const int size : QtMenuBarIcon::sizes) {
        for (const qreal ratio : {1.0, 2.0}) {
            SCOPED_TRACE(testing::Message() << size << " px at " << ratio);
            const QImage image = QtMenuBarIcon::render(MenuBarIcon::make(), size, ratio, color)
                                     .convertToFormat(QImage::Format_ARGB32);
            const int pixels = static_cast<int>(size * ratio);
            ASSERT_EQ(image.width(), pixels);
            ASSERT_EQ(image.height(), pixels);
            EXPECT_EQ(image.devicePixelRatio(), ratio);

            int top = -1;
            int bottom = -1;
            for (int y = 0; y < pixels; ++y) {
                if (row(image, y).first >= 0) {
                    bottom = y;
                    if (top < 0) {
                        top = y;
                    }
                }
            }
            ASSERT_GE(top, 0);
            // The 20 × 18 canvas fills the width and is centred; the shapes reach from 0.25 to
            // 17.75 points up (a point is pixels / 20).
            const double point = pixels / 20.0;
            EXPECT_NEAR(bottom - top + 1, 17.5 * point, 2.0);
            EXPECT_NEAR(bottom + 1, pixels / 2.0 + 9 * point - 0.25 * point, 1.0);
            // The screen's top edge spans the width; the foot at the bottom is narrow and
            // centred (the drawing is not upside down).
            const Row topRow = row(image, top + 1);
            const Row footRow = row(image, bottom);
            EXPECT_GE(topRow.last - topRow.first + 1, pixels * 0.75);
            EXPECT_LE(footRow.last - footRow.first + 1, pixels * 0.5);
            EXPECT_NEAR((footRow.first + footRow.last) / 2.0, pixels / 2.0, 1.5);
            // The switch is on: a solid track with the knob cut out of its right end. Across
            // the track's middle (10.25 points up), the knob's centre (13.125 points from the
            // left) is clear and the track's left end (6 points) solid, whatever the antialiasing.
            const int trackY = static_cast<int>(pixels / 2.0 - 1.25 * point);
            EXPECT_LT(qAlpha(image.pixel(static_cast<int>(13.125 * point), trackY)), 128);
            EXPECT_GT(qAlpha(image.pixel(static_cast<int>(6 * point), trackY)), 200);
            // Drawn in the one colour given, nothing else.
            for (int y = 0; y < pixels; ++y) {
                for (int x = 0; x < pixels; ++x) {
                    const QRgb pixel = image.pixel(x, y);
                    if (qAlpha(pixel) == 255) {
                        ASSERT_EQ(QColor(pixel).rgb(), color.rgb());
                    }
                }
            }
            // Crisp: the screen's top edge is a row of solid pixels at every size, not a blur
            // over two half-covered rows.
            int solid = 0;
            for (int y = top; y < top + 3; ++y) {
                solid = std::max(solid, row(image, y).opaque);
            }
            EXPECT_GE(solid, pixels * 0.6); // the straight part between the rounded corners
        }
    }
}

TEST(QtMenuBarIcon, TheIconOffersEveryTraySizeAtBothRatios) {
    test::qtTestApplication();
    const QIcon icon = QtMenuBarIcon::make(MenuBarIcon::make(), Qt::black);
    const auto available = icon.availableSizes();
    for (const int size : QtMenuBarIcon::sizes) {
        EXPECT_TRUE(available.contains(QSize(size, size))) << size;
        EXPECT_TRUE(available.contains(QSize(2 * size, 2 * size))) << size;
    }
    // The tray's icon carries the theme name with the same drawing.
    const QIcon named = QtMenuBarIcon::named(MenuBarIcon::make(true), Qt::black);
    EXPECT_EQ(named.name(), QStringLiteral("io.orvane.Orvane-display-off-symbolic"));
    EXPECT_EQ(named.pixmap(32).toImage(),
              QtMenuBarIcon::make(MenuBarIcon::make(true), Qt::black).pixmap(32).toImage());
}

// Whether the pixel is drawn on, by the alpha channel.
bool covered(const QImage& image, int x, int y) {
    return qAlpha(image.pixel(x, y)) >= 128;
}

// The symbolic icons in the icon theme are the tray's drawing: rendered from their files, each
// variant covers the pixels the tray draws, and the two variants differ where the knob is.
// GNOME recolours such a file by forcing the fill of its shapes, so it has nothing else (but
// the style sheet KDE recolours through).
TEST(QtMenuBarIcon, TheSymbolicIconsAreTheDrawingInFilledShapesOnly) {
    test::qtTestApplication();
    const int size = 96;
    std::vector<QImage> rendered;
    for (const bool off : {false, true}) {
        SCOPED_TRACE(off ? "switched off" : "on");
        const MenuBarIcon::Image image = MenuBarIcon::make(off);
        const std::string svg = menuBarIconSymbolicSvg(image);
        const std::regex element(R"(<(\w+) )");
        for (std::sregex_iterator it(svg.begin(), svg.end(), element), end; it != end; ++it) {
            EXPECT_TRUE((*it)[1] == "svg" || (*it)[1] == "path" || (*it)[1] == "style") << svg;
        }
        EXPECT_EQ(svg.find("stroke"), std::string::npos) << svg;
        EXPECT_EQ(svg.find("fill=\"none\""), std::string::npos) << svg;

        QSvgRenderer renderer(QByteArray::fromStdString(svg));
        ASSERT_TRUE(renderer.isValid()) << svg;
        QImage fromFile(size, size, QImage::Format_ARGB32_Premultiplied);
        fromFile.fill(Qt::transparent);
        QPainter painter(&fromFile);
        renderer.render(&painter);
        painter.end();
        const QImage drawn = QtMenuBarIcon::render(image, size, 1, Qt::black);
        int both = 0;
        int either = 0;
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x) {
                both += covered(fromFile, x, y) && covered(drawn, x, y);
                either += covered(fromFile, x, y) || covered(drawn, x, y);
            }
        }
        ASSERT_GT(either, size * 4);
        // The tray snaps its lines to whole pixels; the file does not.
        EXPECT_GT(static_cast<double>(both) / either, 0.85) << both << " of " << either;
        rendered.push_back(fromFile);
    }
    int differing = 0;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            differing += covered(rendered[0], x, y) != covered(rendered[1], x, y);
        }
    }
    EXPECT_GT(differing, size);
}

// `svg` as a host shows it at `size` px on `background`: KDE puts its text colour into the style
// sheet named current-color-scheme first (where there is none, the file stays as it is).
QImage shown(std::string svg, int size, const QColor& background, const char* kdeText = nullptr) {
    if (kdeText != nullptr) {
        const std::regex sheet(R"((id="current-color-scheme">)[^<]*)");
        svg = std::regex_replace(svg, sheet,
                                 std::string("$1.ColorScheme-Text { color:") + kdeText + "; }");
    }
    QSvgRenderer renderer(QByteArray::fromStdString(svg));
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(background);
    QPainter painter(&image);
    renderer.render(&painter);
    painter.end();
    return image;
}

// The colour a host gives the icon: the one painted over most of its solid pixels.
QColor solidColour(const QImage& image, const QColor& background) {
    std::map<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) != background.rgb()) {
                ++counts[image.pixel(x, y)];
            }
        }
    }
    const auto most =
        std::max_element(counts.begin(), counts.end(),
                         [](const auto& a, const auto& b) { return a.second < b.second; });
    return most == counts.end() ? background : QColor(most->first);
}

// Plasma's panels in Breeze and Breeze Dark, with their text colours.
TEST(QtMenuBarIcon, TheSymbolicIconsTakeKdesTextColourAndStandOutOnItsPanels) {
    test::qtTestApplication();
    struct Panel {
        const char* name;
        QColor background;
        const char* text;
    };
    for (const auto& panel : {Panel{"Breeze", QColor("#cfd2d4"), "#232629"},
                              Panel{"Breeze Dark", QColor("#31363b"), "#fcfcfc"}}) {
        for (const bool off : {false, true}) {
            SCOPED_TRACE(std::string(panel.name) + (off ? ", switched off" : ", on"));
            const QImage image = shown(menuBarIconSymbolicSvg(MenuBarIcon::make(off)), 96,
                                       panel.background, panel.text);
            const QColor drawn = solidColour(image, panel.background);
            EXPECT_EQ(drawn.name(), QString::fromLatin1(panel.text));
            EXPECT_GE(settingsStyle::contrastRatio(drawn, panel.background), 3.0)
                << drawn.name().toStdString();
        }
    }
}

// waybar's tray draws the file as it is: on its dark bar and on the blue of its tray's default
// style.
TEST(QtMenuBarIcon, TheSymbolicIconsAsTheyAreStandOutOnWaybar) {
    test::qtTestApplication();
    for (const QColor& background : {QColor("#2980b9"), QColor("#34373c")}) {
        for (const bool off : {false, true}) {
            SCOPED_TRACE(background.name().toStdString() + (off ? ", switched off" : ", on"));
            const QImage image =
                shown(menuBarIconSymbolicSvg(MenuBarIcon::make(off)), 96, background);
            const QColor drawn = solidColour(image, background);
            EXPECT_GE(settingsStyle::contrastRatio(drawn, background), 3.0)
                << drawn.name().toStdString();
        }
    }
}

// At the 16 px of a panel the lines are two pixels wide, as the shell's own symbolic icons'
// are, and the two variants differ over much of the switch, not in a knob's few pixels.
TEST(QtMenuBarIcon, AtSixteenPixelsTheLinesAreBoldAndTheVariantsPlainlyDifferent) {
    test::qtTestApplication();
    const QColor panel(Qt::white);
    std::vector<QImage> images;
    for (const bool off : {false, true}) {
        images.push_back(
            shown(menuBarIconSymbolicSvg(MenuBarIcon::make(off)), 16, panel, "#000000"));
    }
    const auto dark = [](const QImage& image, int x, int y) {
        return qGray(image.pixel(x, y)) < 128;
    };
    // Down the middle column from the top: the screen's top edge.
    for (const auto& image : images) {
        int y = 0;
        while (y < 16 && !dark(image, 8, y)) {
            ++y;
        }
        int thick = 0;
        while (y < 16 && dark(image, 8, y)) {
            ++thick;
            ++y;
        }
        EXPECT_GE(thick, 2);
    }
    int differing = 0;
    int drawn = 0;
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            differing += dark(images[0], x, y) != dark(images[1], x, y);
            drawn += dark(images[0], x, y) || dark(images[1], x, y);
        }
    }
    EXPECT_GE(differing, 16) << differing << " of " << drawn << " pixels differ";
}

// The application's icon is seen in the overview, the app grid and search results, on light and
// dark backgrounds: its edge stands out against both.
TEST(QtMenuBarIcon, TheApplicationIconStandsOutOnLightAndDarkBackgrounds) {
    test::qtTestApplication();
    for (const QColor background : {QColor("#ffffff"), QColor("#242424")}) {
        SCOPED_TRACE(background.name().toStdString());
        const QImage image = shown(applicationIconSvg(), 96, background);
        // Just inside the edge, half-way down each side and across the top and bottom.
        for (const auto& [x, y] :
             {std::pair{6, 48}, std::pair{89, 48}, std::pair{48, 6}, std::pair{48, 89}}) {
            const QColor edge(image.pixel(x, y));
            EXPECT_GE(settingsStyle::contrastRatio(edge, background), 3.0)
                << x << "," << y << " " << edge.name().toStdString();
        }
        // More than one colour on the tile: a full-colour icon, not a silhouette.
        std::set<QRgb> colours;
        for (int y = 20; y < 76; ++y) {
            for (int x = 20; x < 76; ++x) {
                colours.insert(image.pixel(x, y) & 0xf0f0f0);
            }
        }
        EXPECT_GE(colours.size(), 3U);
    }
    if (const char* dump = std::getenv("ORVANE_ICON_DUMP")) {
        for (const bool off : {false, true}) {
            for (const int size : {16, 22, 96}) {
                shown(menuBarIconSymbolicSvg(MenuBarIcon::make(off)), size, QColor("#cfd2d4"),
                      "#232629")
                    .save(QString::fromLatin1(dump) +
                          QStringLiteral("/symbolic-%1-%2.png").arg(off ? "off" : "on").arg(size));
            }
        }
        shown(applicationIconSvg(), 96, QColor("#242424"))
            .save(QString::fromLatin1(dump) + QStringLiteral("/application.png"));
    }
}

} // namespace
} // namespace orvane
