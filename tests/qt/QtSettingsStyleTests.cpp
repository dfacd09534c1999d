/*
 * Checks the symbols and fonts of the settings style. Symbols are rendered under icon theme names
 * that do not exist, so the pictures cannot come from a theme, and are judged by counting pixels
 * near the requested colour. Fonts are compared with one another and not with fixed point sizes,
 * since those depend on the application font.
 */
#include "Platform/QtWidgets/QtSettingsStyle.hpp"
#include "QtTestApplication.hpp"

#include <gtest/gtest.h>

#include <QIcon>
#include <QImage>

namespace orvane {
namespace {

namespace style = settingsStyle;

// How many pixels of `image` are nearly opaque and close to `color`.
int pixelsOf(const QImage& image, const QColor& color) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // The tolerance allows for smoothed edges. A red channel of 47, as in the green used
            // below, accepts 8 to 86.
            if (pixel.alpha() > 200 && std::abs(pixel.red() - color.red()) < 40 &&
                std::abs(pixel.green() - color.green()) < 40 &&
                std::abs(pixel.blue() - color.blue()) < 40) {
                ++count;
            }
        }
    }
    return count;
}

TEST(SettingsStyle, EverySymbolIsDrawnWhenTheDesktopHasNoIconTheme) {
    test::qtTestApplication();
    // Both names apply to the whole application, so they are kept here and put back after the
    // loop.
    const QString theme = QIcon::themeName();
    const QString fallback = QIcon::fallbackThemeName();
    QIcon::setThemeName(QStringLiteral("no-such-theme"));
    QIcon::setFallbackThemeName(QStringLiteral("no-such-theme"));
    const QColor green(0x2f, 0xa8, 0x4f);
    for (const auto symbol :
         {style::Symbol::displays, style::Symbol::display, style::Symbol::activeCheck,
          style::Symbol::ellipsis, style::Symbol::plusCircle, style::Symbol::moon}) {
        SCOPED_TRACE(static_cast<int>(symbol));
        EXPECT_FALSE(style::themeNames(symbol).isEmpty());
        const QIcon icon = style::symbol(symbol, green);
        ASSERT_FALSE(icon.isNull());
        for (const int size : {16, 24, 48}) {
            const QImage image = icon.pixmap(size, size).toImage();
            // Something drawn in the colour asked for, and not a filled square.
            const int drawn = pixelsOf(image, green);
            // For a 16 by 16 image this asks for more than 8 matching pixels, and the next line
            // for fewer than 192 of the 256.
            EXPECT_GT(drawn, size / 2) << size << " px";
            EXPECT_LT(drawn, image.width() * image.height() * 3 / 4) << size << " px";
        }
    }
    QIcon::setThemeName(theme);
    QIcon::setFallbackThemeName(fallback);
}

TEST(SettingsStyle, NamedFontsFollowTheApplicationFont) {
    test::qtTestApplication();
    const double body = style::font(style::Text::body).pointSizeF();
    EXPECT_GT(style::font(style::Text::largeTitle).pointSizeF(),
              style::font(style::Text::title2).pointSizeF());
    EXPECT_GT(style::font(style::Text::title2).pointSizeF(),
              style::font(style::Text::title3).pointSizeF());
    EXPECT_GT(style::font(style::Text::title3).pointSizeF(), body);
    // A headline has the size of body text and stands out by its weight alone.
    EXPECT_EQ(style::font(style::Text::headline).pointSizeF(), body);
    EXPECT_GT(style::font(style::Text::headline).weight(), style::font(style::Text::body).weight());
    EXPECT_LT(style::font(style::Text::callout).pointSizeF(), body);
    EXPECT_LT(style::font(style::Text::caption).pointSizeF(),
              style::font(style::Text::callout).pointSizeF());
}

} // namespace
} // namespace orvane
