/*
 * Draws and sizes a pill-shaped on/off button by hand. The geometry starts from trackSize(), which
 * scales with the font: sizeHint() adds the margins and the text to it, and trackRect() places it
 * in the widget for paintEvent(), which derives the knob, the focus ring and the text area from
 * it. Checked, pressed and focus state come from QAbstractButton.
 */
#include "Platform/QtWidgets/QtSwitch.hpp"

#include "Platform/QtWidgets/QtSettingsStyle.hpp"

#include <QPainter>
#include <QStyle>

#include <algorithm>
#include <cmath>

namespace orvane {

namespace style = settingsStyle;

namespace {
constexpr int gap = 12; // between the text and the track
// The ring is a 2-pixel pen centred 2 pixels outside the track, so it reaches 2 + 1 = 3 pixels
// out; with less room the widget's edge would cut it off.
constexpr int ring = 3; // room for the focus ring around the track
constexpr int knobInset = 3;
} // namespace

QtSwitch::QtSwitch(const QString& text, QWidget* parent) : QAbstractButton(parent) {
    setText(text);
    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    // With a text the row may be stretched; the extra width then falls between the text and the
    // track.
    setSizePolicy(text.isEmpty() ? QSizePolicy::Fixed : QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QSize QtSwitch::trackSize() const {
    // In proportion to the text, as GNOME's switch (46 × 26 beside 11-point text).
    const int height = std::max(20, static_cast<int>(std::lround(fontMetrics().height() * 1.45)));
    // A font 18 pixels high gives a track 26 high (26.1 rounded) and 47 wide (46.8 rounded).
    return {static_cast<int>(std::lround(height * 1.8)), height};
}

QSize QtSwitch::sizeHint() const {
    const QSize track = trackSize() + QSize(2 * ring, 2 * ring);
    if (text().isEmpty()) {
        return track;
    }
    const QFontMetrics metrics = fontMetrics();
    return {metrics.horizontalAdvance(text()) + gap + track.width(),
            std::max(track.height(), metrics.height())};
}

QSize QtSwitch::minimumSizeHint() const {
    return sizeHint();
}

QRect QtSwitch::trackRect() const {
    const QSize track = trackSize();
    const int top = (height() - track.height()) / 2;
    // At the trailing end: right, or left when the layout runs right to left.
    const int left = isRightToLeft() ? ring : width() - ring - track.width();
    return {left, top, track.width(), track.height()};
}

void QtSwitch::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled()) {
        // Applies to everything painted after it, the text included.
        painter.setOpacity(0.5);
    }
    const QPalette& colours = palette();
    const QRectF track = QRectF(trackRect());
    const double radius = track.height() / 2;

    // The track: the accent while on; the text colour, faint, while off.
    QColor fill = style::accent();
    if (!isChecked()) {
        fill = colours.color(QPalette::WindowText);
        fill.setAlphaF(underMouse() && isEnabled() ? 0.22F : 0.15F);
    } else if (underMouse() && isEnabled()) {
        fill = fill.lighter(108);
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(track, radius, radius);

    // The knob, white with a soft edge, at the leading end while off.
    const double knob = track.height() - 2 * knobInset;
    // The two flags differ when the switch is on in a left-to-right layout or off in a
    // right-to-left one, the two cases with the knob on the right.
    const bool atRight = isChecked() != isRightToLeft();
    const double x = atRight ? track.right() - knobInset - knob : track.left() + knobInset;
    const QRectF knobRect(x, track.top() + knobInset, knob, knob);
    QColor shadow(0, 0, 0, 60);
    painter.setBrush(shadow);
    // Drawn one pixel lower and then covered by the knob, so just a thin edge shows below it.
    painter.drawEllipse(knobRect.translated(0, 1));
    painter.setBrush(isDown() ? QColor(0xf0, 0xf0, 0xf0) : QColor(Qt::white));
    painter.drawEllipse(knobRect);

    if (hasFocus()) {
        QColor focus = style::accent();
        focus.setAlphaF(0.6F);
        painter.setPen(QPen(focus, 2));
        painter.setBrush(Qt::NoBrush);
        const QRectF around = track.adjusted(-2, -2, 2, 2);
        painter.drawRoundedRect(around, around.height() / 2, around.height() / 2);
    }

    if (!text().isEmpty()) {
        painter.setPen(colours.color(QPalette::WindowText));
        painter.setFont(font());
        const QRect trackArea = trackRect();
        // QRect::right() is left + width - 1, hence the + 1. Right to left, a track 47 wide at 3
        // has right() 49, and the text starts at 49 + 1 + 12 = 62.
        const QRect textRect = isRightToLeft()
                                   ? QRect(trackArea.right() + 1 + gap, 0,
                                           width() - trackArea.right() - 1 - gap, height())
                                   : QRect(0, 0, trackArea.left() - gap, height());
        painter.drawText(textRect,
                         Qt::AlignVCenter | Qt::TextSingleLine |
                             (isRightToLeft() ? Qt::AlignRight : Qt::AlignLeft),
                         text());
    }
}

void QtSwitch::enterEvent(QEnterEvent* event) {
    QAbstractButton::enterEvent(event);
    // The track's fill depends on underMouse(), so entering and leaving both need a repaint.
    update();
}

void QtSwitch::leaveEvent(QEvent* event) {
    QAbstractButton::leaveEvent(event);
    update();
}

} // namespace orvane
