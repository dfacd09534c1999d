#include "Orvane/Tray/MenuBarIconSvg.hpp"
#include "Platform/QtWidgets/QtMenuBarIcon.hpp"
#include "QtTestApplication.hpp"

#include <gtest/gtest.h>

#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <regex>
#include <string>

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
            // The 20 × 18 canvas fills the width and is centred; the shapes reach from 0.5 to
            // 17.75 points up (a point is pixels / 20).
            const double point = pixels / 20.0;
            EXPECT_NEAR(bottom - top + 1, 17.25 * point, 2.0);
            EXPECT_NEAR(bottom + 1, pixels / 2.0 + 9 * point - 0.5 * point, 1.0);
            // The screen's top edge spans the width; the foot at the bottom is narrow and
            // centred (the drawing is not upside down).
            const Row topRow = row(image, top + 1);
            const Row footRow = row(image, bottom);
            EXPECT_GE(topRow.last - topRow.first + 1, pixels * 0.8);
            EXPECT_LE(footRow.last - footRow.first + 1, pixels * 0.5);
            EXPECT_NEAR((footRow.first + footRow.last) / 2.0, pixels / 2.0, 1.5);
            // The knob sits in the right half of the switch track: across the track's middle
            // (10.5 points up), the right half is filled far more than the left.
            const int knobY = static_cast<int>(pixels / 2.0 - 1.5 * pixels / 20.0);
            int left = 0;
            int right = 0;
            for (int x = pixels / 4; x < pixels * 3 / 4; ++x) {
                const int alpha = qAlpha(image.pixel(x, knobY));
                (x < pixels / 2 ? left : right) += alpha;
            }
            EXPECT_GT(right, 2 * left);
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
// Panels recolour such a file by forcing the fill of its shapes, so it has nothing else.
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
            EXPECT_TRUE((*it)[1] == "svg" || (*it)[1] == "path") << svg;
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

} // namespace
} // namespace orvane
