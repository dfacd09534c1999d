/*
 * Builds the application's dark and light palettes and switches between them and the toolkit's
 * own. paletteOf() spreads a short table of colours over the roles and groups of a QPalette, and
 * QtPaletteTarget::use() applies the result to the whole application. QtWindowLook owns the source
 * of the desktop's scheme, the palette target and the follower that is handed both.
 */
#include "Platform/QtWidgets/QtWindowLook.hpp"

#include "Platform/Qt/DesktopColorScheme.hpp"
#include "Platform/QtWidgets/QtSettingsStyle.hpp"

#include <QApplication>
#include <QStyle>
#include <QStyleFactory>

namespace orvane {
namespace {

// The palettes below fill this with designated initialisers, which must name the fields in the
// order declared here.
struct Colours {
    QColor window, base, alternateBase, button, text, placeholder, disabledText, highlight,
        highlightedText, link, linkVisited, toolTipBase, toolTipText;
};

QPalette paletteOf(const Colours& c) {
    QPalette palette;
    // Sets all three colour groups, Disabled included, so the overrides for disabled widgets
    // further down must come after these calls or they would be overwritten.
    const auto both = [&](QPalette::ColorRole role, const QColor& color) {
        palette.setColor(QPalette::Active, role, color);
        palette.setColor(QPalette::Inactive, role, color);
        palette.setColor(QPalette::Disabled, role, color);
    };
    both(QPalette::Window, c.window);
    both(QPalette::Base, c.base);
    both(QPalette::AlternateBase, c.alternateBase);
    both(QPalette::Button, c.button);
    both(QPalette::WindowText, c.text);
    both(QPalette::Text, c.text);
    both(QPalette::ButtonText, c.text);
    both(QPalette::BrightText, Qt::white);
    both(QPalette::PlaceholderText, c.placeholder);
    both(QPalette::Highlight, c.highlight);
    both(QPalette::HighlightedText, c.highlightedText);
    both(QPalette::Link, c.link);
    both(QPalette::LinkVisited, c.linkVisited);
    both(QPalette::ToolTipBase, c.toolTipBase);
    both(QPalette::ToolTipText, c.toolTipText);
    // Fusion draws its frames and bevels from these.
    const bool dark = c.window.lightness() < 128;
    // The factors are percentages of the button colour's brightness. For the dark button, 0x3a
    // (58), Light comes to about 75 and Mid to about 50; for the light one, 0xeb (235), Light
    // would pass 255 and ends as white.
    both(QPalette::Light, c.button.lighter(dark ? 130 : 110));
    both(QPalette::Midlight, c.button.lighter(dark ? 115 : 105));
    both(QPalette::Mid, c.button.darker(dark ? 115 : 125));
    both(QPalette::Dark, c.button.darker(dark ? 140 : 160));
    both(QPalette::Shadow, Qt::black);
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        palette.setColor(QPalette::Disabled, role, c.disabledText);
    }
    // A darker() factor below 100 lightens: the dark button's 58 becomes about 64, while 110 takes
    // the light button's 235 down to about 214. Either way a disabled selection stands out a
    // little from the button colour.
    palette.setColor(QPalette::Disabled, QPalette::Highlight, c.button.darker(dark ? 90 : 110));
    palette.setColor(QPalette::Disabled, QPalette::HighlightedText, c.disabledText);
    return palette;
}

// Lets use() keep a Fusion style that is already running instead of installing a new one at each
// change between dark and light.
bool fusionStyle() {
    return QApplication::style() != nullptr &&
           QApplication::style()->name().compare(QLatin1String("fusion"), Qt::CaseInsensitive) == 0;
}

} // namespace

QPalette darkWindowPalette() {
    return paletteOf({.window = QColor(0x24, 0x24, 0x24),
                      .base = QColor(0x30, 0x30, 0x30),
                      .alternateBase = QColor(0x2a, 0x2a, 0x2a),
                      .button = QColor(0x3a, 0x3a, 0x3a),
                      .text = QColor(0xff, 0xff, 0xff),
                      .placeholder = QColor(0x9a, 0x9a, 0x9a),
                      .disabledText = QColor(0x8a, 0x8a, 0x8a),
                      .highlight = QColor(0x35, 0x84, 0xe4),
                      .highlightedText = QColor(0xff, 0xff, 0xff),
                      .link = QColor(0x78, 0xae, 0xed),
                      .linkVisited = QColor(0xc0, 0x97, 0xf0),
                      .toolTipBase = QColor(0x38, 0x38, 0x38),
                      .toolTipText = QColor(0xff, 0xff, 0xff)});
}

// The tool tip colours do not follow the other pairs: they are white on dark here as well, which
// is why the table has its own fields for them.
QPalette lightWindowPalette() {
    return paletteOf({.window = QColor(0xfa, 0xfa, 0xfa),
                      .base = QColor(0xff, 0xff, 0xff),
                      .alternateBase = QColor(0xf4, 0xf4, 0xf4),
                      .button = QColor(0xeb, 0xeb, 0xeb),
                      .text = QColor(0x2e, 0x2e, 0x2e),
                      .placeholder = QColor(0x6e, 0x6e, 0x6e),
                      .disabledText = QColor(0x92, 0x92, 0x92),
                      .highlight = QColor(0x35, 0x84, 0xe4),
                      .highlightedText = QColor(0xff, 0xff, 0xff),
                      .link = QColor(0x1a, 0x5f, 0xb4),
                      .linkVisited = QColor(0x81, 0x3d, 0x9c),
                      .toolTipBase = QColor(0x2e, 0x2e, 0x2e),
                      .toolTipText = QColor(0xff, 0xff, 0xff)});
}

void QtPaletteTarget::use(WindowPalette palette) {
    switch (palette) {
    case WindowPalette::toolkit:
        // An empty palette resolves to the toolkit's own again.
        QApplication::setPalette(QPalette());
        return;
    case WindowPalette::dark:
    case WindowPalette::light:
        if (!fusionStyle()) {
            // create() gives null when the style is not available; the palette is then applied on
            // the current style. setStyle() takes ownership of the new one.
            if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) {
                QApplication::setStyle(fusion);
            }
        }
        // Comes after the style, because changing the style can itself alter the application's
        // palette.
        QApplication::setPalette(palette == WindowPalette::dark ? darkWindowPalette()
                                                                : lightWindowPalette());
        return;
    }
}

// Call this before QtPaletteTarget::use(): one of Orvane's palettes would also differ from the
// style's standard one and be taken for a desktop theme's colours.
LookEnvironment currentLookEnvironment() {
    LookEnvironment environment;
    environment.currentDesktop = qEnvironmentVariable("XDG_CURRENT_DESKTOP").toStdString();
    // A palette set on the command line (-style) or brought by the platform theme (Plasma's,
    // qt6ct) differs from the standard palette of the style; the toolkit's own does not.
    if (QApplication::style() != nullptr) {
        environment.toolkitThemeColours =
            QApplication::palette() != QApplication::style()->standardPalette();
    }
    return environment;
}

QtWindowLook::QtWindowLook(QDBusConnection bus, LookEnvironment environment)
    : scheme_(std::make_unique<DesktopColorScheme>(std::move(bus))) {
    // Reads the environment before the next line moves it into the follower, so these two must
    // stay in this order.
    settingsStyle::useSwitches(window_look::usesSwitches(environment));
    follower_ = std::make_unique<WindowLookFollower>(std::move(environment), *scheme_, target_);
}

// Defined here because the header just forward-declares DesktopColorScheme, and unique_ptr needs
// the complete type to delete it.
QtWindowLook::~QtWindowLook() {
    // The follower goes before the source that calls it.
    follower_.reset();
    scheme_.reset();
}

} // namespace orvane
