/*
 * Keeps the full text apart from the text that QLabel draws and breaks it into lines by hand. A
 * new text, a resize and a font change all lead to relayout(), which sets the shown text, the
 * tooltip and the line count from which sizeHint() derives the height.
 */
#include "Platform/QtWidgets/QtElidedLabel.hpp"

#include <QEvent>
#include <QFontMetrics>
#include <QTextLayout>

#include <algorithm>

namespace orvane {

QtElidedLabel::QtElidedLabel(int maxLines, QWidget* parent)
    : QLabel(parent), maxLines_(std::max(maxLines, 1)) {
    setTextFormat(Qt::PlainText);
    // Wrapping is off because relayout() puts in the line breaks itself.
    setWordWrap(false);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

void QtElidedLabel::setFullText(const QString& text) {
    if (text == fullText_) {
        return;
    }
    fullText_ = text;
    setAccessibleName(text);
    setToolTip(QString());
    relayout();
}

QSize QtElidedLabel::sizeHint() const {
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(fullText_.left(24)), metrics.lineSpacing() * lines_};
}

QSize QtElidedLabel::minimumSizeHint() const {
    return {0, sizeHint().height()};
}

void QtElidedLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    relayout();
}

void QtElidedLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        relayout();
    }
}

void QtElidedLabel::relayout() {
    const int width = contentsRect().width();
    const QFontMetrics metrics(font());
    QStringList shown;
    if (width <= 0) {
        // Without a width there is nothing to wrap to; the next resize lays the text out again.
        shown << fullText_;
    } else {
        QTextLayout layout(fullText_, font());
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            // With maxLines_ at 2, the first line is added as it is; at the second, 1 + 1 equals 2
            // and everything from its start is elided.
            if (shown.size() + 1 == maxLines_) {
                // The last line takes the rest of the text, shortened to fit.
                shown << metrics.elidedText(fullText_.mid(line.textStart()), Qt::ElideRight, width);
                break;
            }
            shown << fullText_.mid(line.textStart(), line.textLength()).trimmed();
        }
        layout.endLayout();
    }
    const QString text = shown.join(QLatin1Char('\n'));
    setToolTip(text != fullText_ && !fullText_.isEmpty() ? fullText_ : QString());
    setText(text);
    const int lines = std::max(1, static_cast<int>(shown.size()));
    // updateGeometry() can bring another resize and so another relayout(); asking only when the
    // count changes keeps that from going round endlessly.
    if (lines != lines_) {
        lines_ = lines;
        updateGeometry();
    }
}

} // namespace orvane
