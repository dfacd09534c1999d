/*
 * Turns named text styles, tones and symbols into fonts, colours and icons, based on the
 * application's font, palette and icon theme. Colours that must stand out are measured against a
 * background and shifted until the contrast suffices. setTextTone and setSymbol record the names
 * on the widget as dynamic properties, and an event filter on the application reads these back to
 * colour the widgets again when the palette changes. Fonts are set once and get no such update.
 */
#include "Platform/QtWidgets/QtSettingsStyle.hpp"

#include "Platform/QtWidgets/QtSwitch.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QPixmap>
#include <QPointer>

#include <algorithm>
#include <cmath>

namespace orvane::settingsStyle {
namespace {

struct Scale {
    double size;
    QFont::Weight weight;
};

// The styles as a ratio to the body text, with the weights they are drawn in.
Scale scaleOf(Text style) {
    switch (style) {
    case Text::body:
        return {1.0, QFont::Normal};
    case Text::largeTitle:
        return {1.9, QFont::DemiBold};
    case Text::title2:
        return {1.6, QFont::Normal};
    case Text::title3:
        return {1.4, QFont::Normal};
    case Text::headline:
        return {1.0, QFont::DemiBold};
    case Text::callout:
        return {0.94, QFont::Normal};
    case Text::caption:
        return {0.86, QFont::Normal};
    }
    return {1.0, QFont::Normal};
}

// Drawings on a 24-unit square, scaled to the pixmap.
void draw(QPainter& p, Symbol symbol, const QColor& color) {
    // The pen's width is in the same 24 units, so it scales with the drawing: 1.8 becomes 3.6 at
    // size 48.
    QPen pen(color, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    switch (symbol) {
    case Symbol::display:
        p.drawRoundedRect(QRectF(3, 4, 18, 12), 2, 2);
        p.drawLine(QPointF(12, 16), QPointF(12, 19.5));
        p.drawLine(QPointF(8, 20), QPointF(16, 20));
        break;
    case Symbol::displays:
        p.drawRoundedRect(QRectF(9, 3, 13, 9), 1.5, 1.5);
        // The front screen is filled and drawn second, so it covers the corner of the outlined
        // one.
        p.setBrush(color);
        p.drawRoundedRect(QRectF(2, 9, 14, 10), 1.5, 1.5);
        p.setBrush(Qt::NoBrush);
        p.drawLine(QPointF(9, 19), QPointF(9, 21));
        p.drawLine(QPointF(6, 21.5), QPointF(12, 21.5));
        break;
    case Symbol::activeCheck: {
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(QRectF(2, 2, 20, 20));
        // White on the disc, or black where the disc is light (a dark palette's green).
        const QColor mark = contrastRatio(Qt::white, color) >= contrastRatio(Qt::black, color)
                                ? Qt::white
                                : Qt::black;
        QPen tick(mark, 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        p.setPen(tick);
        p.setBrush(Qt::NoBrush);
        QPainterPath path;
        path.moveTo(7.5, 12.5);
        path.lineTo(10.5, 15.5);
        path.lineTo(16.5, 8.5);
        p.drawPath(path);
        break;
    }
    case Symbol::ellipsis:
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        for (const double x : {5.0, 12.0, 19.0}) {
            p.drawEllipse(QPointF(x, 12), 2, 2);
        }
        break;
    case Symbol::plusCircle:
        p.drawEllipse(QRectF(3, 3, 18, 18));
        p.drawLine(QPointF(12, 7.5), QPointF(12, 16.5));
        p.drawLine(QPointF(7.5, 12), QPointF(16.5, 12));
        break;
    case Symbol::moon: {
        QPainterPath disc;
        disc.addEllipse(QRectF(3, 3, 18, 18));
        // The crescent is the disc less a circle of radius 8 around (17, 7), so it opens to the
        // upper right.
        QPainterPath bite;
        bite.addEllipse(QRectF(9, -1, 16, 16));
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawPath(disc.subtracted(bite));
        break;
    }
    }
}

// The active group is used whatever the window's state, so the colours do not change when it loses
// focus.
QPalette::ColorGroup group() {
    return QPalette::Active;
}

// Dynamic properties that remember what a widget was given by name.
constexpr const char* textToneProperty = "orvaneTextTone";
constexpr const char* symbolProperty = "orvaneSymbol";
constexpr const char* symbolToneProperty = "orvaneSymbolTone";
constexpr const char* symbolSizeProperty = "orvaneSymbolSize";

bool switchesChosen = false;

void applyTextTone(QWidget* widget, Tone tone) {
    setTextColor(widget, colorOf(tone));
}

void applySymbol(QWidget* widget, Symbol shape, Tone tone) {
    const QIcon icon = symbol(shape, colorOf(tone));
    // A button takes the icon as it is; a label needs a pixmap of a definite size, which setSymbol
    // has left in the property.
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        button->setIcon(icon);
    } else if (auto* label = qobject_cast<QLabel*>(widget)) {
        const int size = widget->property(symbolSizeProperty).toInt();
        label->setPixmap(icon.pixmap(QSize(size, size), widget->devicePixelRatioF()));
    }
}

// Gives every widget its named colours again once the application's palette has changed.
class Restyler final : public QObject {
public:
    static void ensure() {
        // One for the application (and a new one should the application be made again).
        static QPointer<Restyler> restyler;
        // The restyler is the application's child, so it goes when the application does and the
        // QPointer turns null, which is what lets a later call make another.
        if (restyler.isNull() && qApp != nullptr) {
            restyler = new Restyler(qApp);
            qApp->installEventFilter(restyler);
        }
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // A filter on the application sees the events of other objects too, so only the
        // application's own palette change is let through here.
        if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange) {
            for (QWidget* widget : QApplication::allWidgets()) {
                const QVariant tone = widget->property(textToneProperty);
                // A widget that was never given a tone has no such property and yields an invalid
                // QVariant, so its colours are left alone.
                if (tone.isValid()) {
                    applyTextTone(widget, static_cast<Tone>(tone.toInt()));
                }
                const QVariant shape = widget->property(symbolProperty);
                if (shape.isValid()) {
                    applySymbol(widget, static_cast<Symbol>(shape.toInt()),
                                static_cast<Tone>(widget->property(symbolToneProperty).toInt()));
                }
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    explicit Restyler(QObject* parent) : QObject(parent) {}
};

double relativeLuminance(const QColor& color) {
    const auto linear = [](double channel) {
        return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(color.redF()) + 0.7152 * linear(color.greenF()) +
           0.0722 * linear(color.blueF());
}

} // namespace

QFont font(Text style) {
    const Scale scale = scaleOf(style);
    QFont result = QApplication::font();
    // pointSizeF() is -1 for a font set in pixels, and 10 is used instead. With a base of 8 a
    // caption would come to 6.88 and is raised to 7.5.
    const double base = result.pointSizeF() > 0 ? result.pointSizeF() : 10.0;
    // Captions stay readable with a small application font.
    result.setPointSizeF(std::max(base * scale.size, 7.5));
    result.setWeight(scale.weight);
    return result;
}

QColor secondary() {
    const QPalette palette = QApplication::palette();
    QColor color = palette.color(group(), QPalette::WindowText);
    // Faded, but only as far as the text stays readable on the window, on the rows' fill and in
    // a group box, which the style fills a shade darker than the window.
    const auto readable = [&](const QColor& faded) {
        for (const QColor& background :
             {palette.color(group(), QPalette::Window), palette.color(group(), QPalette::Base),
              palette.color(group(), QPalette::Window).darker(105)}) {
            const float a = faded.alphaF();
            // What is seen is the faded colour mixed with the background: black at 0.62 on white
            // gives 0.38 in each channel.
            const QColor painted =
                QColor::fromRgbF(faded.redF() * a + background.redF() * (1 - a),
                                 faded.greenF() * a + background.greenF() * (1 - a),
                                 faded.blueF() * a + background.blueF() * (1 - a));
            if (contrastRatio(painted, background) < textContrast) {
                return false;
            }
        }
        return true;
    };
    // The faintest readable step wins: 0.62, then 0.64 and so on. If none will do, the text is
    // left unfaded, whatever its contrast.
    for (float alpha = 0.62F; alpha < 1.0F; alpha += 0.02F) {
        color.setAlphaF(alpha);
        if (readable(color)) {
            return color;
        }
    }
    color.setAlphaF(1.0F);
    return color;
}

// Runs from 1 for equal luminance to 21 for black and white, (1 + 0.05) / (0 + 0.05). The order of
// the arguments does not matter.
double contrastRatio(const QColor& first, const QColor& second) {
    const double a = relativeLuminance(first);
    const double b = relativeLuminance(second);
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

QColor readableOn(const QColor& color, const QColor& background, double ratio) {
    if (contrastRatio(color, background) >= ratio) {
        return color;
    }
    // Towards black on a light background, towards white on a dark one; the end itself is
    // the last resort (black and white have at least 4.58:1 with any colour between them).
    const bool darken =
        contrastRatio(Qt::black, background) >= contrastRatio(Qt::white, background);
    float hue = 0;
    float saturation = 0;
    float lightness = 0;
    color.getHslF(&hue, &saturation, &lightness);
    // Each step is a hundredth of the way to the end, and the first that suffices is taken, so the
    // colour moves no further than needed: a lightness of 0.5 is 0.4 at step 20 when darkening and
    // 0.6 when lightening. Hue and saturation are kept.
    for (int step = 1; step <= 100; ++step) {
        const float moved = darken
                                ? lightness * (1.0F - static_cast<float>(step) / 100)
                                : lightness + (1.0F - lightness) * static_cast<float>(step) / 100;
        const QColor candidate = QColor::fromHslF(hue, saturation, moved);
        if (contrastRatio(candidate, background) >= ratio) {
            return candidate;
        }
    }
    return darken ? QColor(Qt::black) : QColor(Qt::white);
}

QColor accent() {
    const QPalette palette = QApplication::palette();
    return readableOn(palette.color(group(), QPalette::Highlight),
                      palette.color(group(), QPalette::Window), symbolContrast);
}

QColor controlFill() {
    return QApplication::palette().color(group(), QPalette::Base);
}

QColor slotFill() {
    QColor color = QApplication::palette().color(group(), QPalette::WindowText);
    color.setAlphaF(0.06F);
    return color;
}

QColor activeGreen() {
    // Measured against the fill of the preset rows, where the mark sits, and not against the
    // window as accent() and errorRed() are.
    return readableOn(QColor(0x2f, 0xa8, 0x4f), controlFill(), symbolContrast);
}

QColor errorRed() {
    return readableOn(QColor(0xd7, 0x26, 0x1e),
                      QApplication::palette().color(group(), QPalette::Window), textContrast);
}

// Names stand in order of preference: symbol() takes the first one the icon theme has.
QStringList themeNames(Symbol symbol) {
    switch (symbol) {
    case Symbol::displays:
    case Symbol::display:
        return {QStringLiteral("video-display")};
    case Symbol::activeCheck:
        return {QStringLiteral("emblem-default")};
    case Symbol::ellipsis:
        return {QStringLiteral("view-more-horizontal"), QStringLiteral("view-more")};
    case Symbol::plusCircle:
        return {QStringLiteral("list-add")};
    case Symbol::moon:
        return {QStringLiteral("weather-clear-night")};
    }
    return {};
}

QIcon drawnSymbol(Symbol symbol, const QColor& color) {
    QIcon icon;
    const qreal ratio = qApp != nullptr ? qApp->devicePixelRatio() : 1.0;
    for (const int size : {16, 20, 24, 32, 48}) {
        // The pixmap has the device's pixels but is painted in logical units: with a ratio of 2,
        // size 24 is 48 pixels across while the painter's scale stays 1.
        QPixmap pixmap(QSize(size, size) * ratio);
        pixmap.setDevicePixelRatio(ratio);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(size / 24.0, size / 24.0);
        draw(painter, symbol, color);
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

QIcon symbol(Symbol symbol, const QColor& color) {
    for (const auto& name : themeNames(symbol)) {
        // A themed icon is returned as the theme supplies it; `color` counts only for the drawn
        // fallback.
        if (QIcon::hasThemeIcon(name)) {
            return QIcon::fromTheme(name);
        }
    }
    return drawnSymbol(symbol, color);
}

QLabel* label(const QString& text, Text style, bool isSecondary, QWidget* parent) {
    auto* result = new QLabel(text, parent);
    result->setTextFormat(Qt::PlainText);
    result->setWordWrap(true);
    result->setFont(font(style));
    if (isSecondary) {
        setTextTone(result, Tone::secondary);
    }
    return result;
}

// Sets both roles in all colour groups, so a disabled widget gets the colour too. Nothing is
// recorded here: a colour set directly is not renewed by the Restyler, and on a widget that has a
// tone the next palette change replaces it.
void setTextColor(QWidget* widget, const QColor& color) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    widget->setPalette(palette);
}

QColor colorOf(Tone tone) {
    const QPalette palette = QApplication::palette();
    switch (tone) {
    case Tone::text:
        return palette.color(group(), QPalette::Text);
    case Tone::buttonText:
        return palette.color(group(), QPalette::ButtonText);
    case Tone::secondary:
        return secondary();
    case Tone::accent:
        return accent();
    case Tone::activeGreen:
        return activeGreen();
    case Tone::errorRed:
        return errorRed();
    }
    return palette.color(group(), QPalette::WindowText);
}

void setTextTone(QWidget* widget, Tone tone) {
    Restyler::ensure();
    widget->setProperty(textToneProperty, static_cast<int>(tone));
    applyTextTone(widget, tone);
}

void setSymbol(QLabel* label, Symbol shape, Tone tone, int size) {
    Restyler::ensure();
    label->setProperty(symbolProperty, static_cast<int>(shape));
    label->setProperty(symbolToneProperty, static_cast<int>(tone));
    // The size must be stored before applySymbol() runs, which reads it back from the property for
    // a label.
    label->setProperty(symbolSizeProperty, size);
    applySymbol(label, shape, tone);
}

void setSymbol(QAbstractButton* button, Symbol shape, Tone tone) {
    Restyler::ensure();
    button->setProperty(symbolProperty, static_cast<int>(shape));
    button->setProperty(symbolToneProperty, static_cast<int>(tone));
    applySymbol(button, shape, tone);
}

// Decides what toggle() makes from then on. Controls that exist already stay as they are, so the
// choice has to come before the windows are built.
void useSwitches(bool switches) {
    switchesChosen = switches;
}

bool usesSwitches() {
    return switchesChosen;
}

QAbstractButton* toggle(const QString& text, QWidget* parent) {
    if (switchesChosen) {
        return new QtSwitch(text, parent);
    }
    return new QCheckBox(text, parent);
}

} // namespace orvane::settingsStyle
