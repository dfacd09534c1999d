/*
 * Paints a whole button itself: the panel, the focus ring, the icon and then the text. The size
 * hints and paintEvent() use the same inset, gap and iconSize(), so a change to the arrangement in
 * one has to be made in the other.
 */
#include "Platform/QtWidgets/QtFreeSlotButton.hpp"

#include "Platform/QtWidgets/QtSettingsStyle.hpp"

#include <QPainter>

#include <algorithm>

namespace orvane {

namespace style = settingsStyle;

namespace {
constexpr int inset = 16;
constexpr int gap = 8;
} // namespace

QtFreeSlotButton::QtFreeSlotButton(QWidget* parent) : QAbstractButton(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_Hover);
}

int QtFreeSlotButton::iconSize() const {
    // The icon's side follows the title font's height, so it grows with that font.
    return QFontMetrics(style::font(style::Text::title3)).height();
}

QSize QtFreeSlotButton::sizeHint() const {
    const QFontMetrics metrics(font());
    // The taller of icon and text decides: an icon of 24 and text of 18 give 24 + 32 = 56.
    const int height = std::max(iconSize(), metrics.height()) + 2 * inset;
    return {2 * inset + iconSize() + gap + metrics.horizontalAdvance(text()), height};
}

QSize QtFreeSlotButton::minimumSizeHint() const {
    // The text is left out, so a narrow layout may cut it off but not the icon.
    return {2 * inset + iconSize(), sizeHint().height()};
}

void QtFreeSlotButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled()) {
        painter.setOpacity(0.45);
    }
    QColor fill = style::slotFill();
    // Being pressed takes precedence over hovering; otherwise the fill keeps its own opacity.
    if (isDown()) {
        fill.setAlphaF(0.16F);
    } else if (underMouse() && isEnabled()) {
        fill.setAlphaF(0.10F);
    }
    // The focus ring's pen is 2 wide and centred on this edge, so without the 1 pixel margin its
    // outer half would be cut off.
    const QRectF panel = QRectF(rect()).adjusted(1, 1, -1, -1);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(panel, 10, 10);
    if (hasFocus()) {
        painter.setPen(QPen(style::accent(), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(panel, 10, 10);
    }

    const int size = iconSize();
    const QRect iconRect(inset, (height() - size) / 2, size, size);
    icon().paint(&painter, iconRect, Qt::AlignCenter,
                 isEnabled() ? QIcon::Normal : QIcon::Disabled);
    painter.setPen(palette().color(QPalette::ButtonText));
    painter.setFont(font());
    // right() is the last column inside the icon, hence the + 1: an icon of 24 ends at column 39
    // and the text starts at 48.
    const QRect textRect(iconRect.right() + 1 + gap, 0, width() - iconRect.right() - gap - inset,
                         height());
    painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, text());
}

void QtFreeSlotButton::enterEvent(QEnterEvent* event) {
    QAbstractButton::enterEvent(event);
    // paintEvent() reads underMouse(), so the fill must be redrawn on entering and on leaving.
    update();
}

void QtFreeSlotButton::leaveEvent(QEvent* event) {
    QAbstractButton::leaveEvent(event);
    update();
}

} // namespace orvane
