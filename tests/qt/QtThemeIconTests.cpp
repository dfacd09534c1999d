#include "Platform/QtWidgets/QtThemeIcon.hpp"
#include "QtTestApplication.hpp"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QTemporaryDir>

namespace orvane {
namespace {

// An icon theme of its own in a temporary folder, with one red 16-pixel icon, set as the
// process's theme while it lives.
class ThemeWithOneIcon {
public:
    ThemeWithOneIcon()
        : paths_(QIcon::themeSearchPaths()), theme_(QIcon::themeName()),
          fallback_(QIcon::fallbackThemeName()) {
        const QString root = folder_.path() + QStringLiteral("/orvane-test-theme");
        QDir().mkpath(root + QStringLiteral("/16x16/devices"));
        QFile index(root + QStringLiteral("/index.theme"));
        EXPECT_TRUE(index.open(QIODevice::WriteOnly));
        index.write("[Icon Theme]\nName=Orvane test\nDirectories=16x16/devices\n\n"
                    "[16x16/devices]\nSize=16\nType=Fixed\n");
        index.close();
        QImage red(16, 16, QImage::Format_ARGB32);
        red.fill(Qt::red);
        EXPECT_TRUE(red.save(root + QStringLiteral("/16x16/devices/orvane-test-display.png")));
        QIcon::setThemeSearchPaths({folder_.path()});
        QIcon::setThemeName(QStringLiteral("orvane-test-theme"));
        QIcon::setFallbackThemeName(QStringLiteral("orvane-test-theme"));
    }
    ~ThemeWithOneIcon() {
        QIcon::setThemeSearchPaths(paths_);
        QIcon::setThemeName(theme_);
        QIcon::setFallbackThemeName(fallback_);
    }
    ThemeWithOneIcon(const ThemeWithOneIcon&) = delete;
    ThemeWithOneIcon& operator=(const ThemeWithOneIcon&) = delete;

private:
    QTemporaryDir folder_;
    QStringList paths_;
    QString theme_;
    QString fallback_;
};

TEST(QtThemeIcon, IsNamedAtOnceAndDrawsTheThemesImageWhereTheThemeHasIt) {
    test::qtTestApplication();
    const ThemeWithOneIcon theme;

    const QIcon found = themeIcon(QStringLiteral("orvane-test-display"));
    EXPECT_EQ(found.name(), QStringLiteral("orvane-test-display"));
    EXPECT_FALSE(found.isNull());
    const QImage drawn = found.pixmap(16).toImage();
    ASSERT_EQ(drawn.size(), QSize(16, 16));
    EXPECT_EQ(QColor(drawn.pixel(8, 8)), QColor(Qt::red));
    // A copy draws the same.
    const QIcon copy = found; // NOLINT(performance-unnecessary-copy-initialization)
    EXPECT_EQ(QColor(copy.pixmap(16).toImage().pixel(3, 3)), QColor(Qt::red));

    // A name the theme lacks keeps its name for a tray host to look up, and is null for a menu
    // that Qt draws, as the theme's own lookup is.
    const QIcon missing = themeIcon(QStringLiteral("orvane-test-missing"));
    EXPECT_EQ(missing.name(), QStringLiteral("orvane-test-missing"));
    EXPECT_TRUE(missing.isNull());
    EXPECT_EQ(missing.isNull(), QIcon::fromTheme(QStringLiteral("orvane-test-missing")).isNull());
}

} // namespace
} // namespace orvane
