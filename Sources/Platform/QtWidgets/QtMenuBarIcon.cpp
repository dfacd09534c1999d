#include "Platform/QtWidgets/QtMenuBarIcon.hpp"

#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <cmath>

namespace orvane {

namespace {

// A stroke's centre line snapped so that the stroke covers whole pixels: on pixel centres for
// an odd width, on pixel edges for an even one.
qreal snapStroke(qreal value, int width) {
    return width % 2 == 1 ? std::floor(value) + 0.5 : std::round(value);
}

// An icon that answers to a theme name and draws its own pixmaps. QIcon::fromTheme gives a name
// only when this process finds the file itself, and then Qt's own rendering of it, uncoloured;
// the tray host is what should look the name up.
class NamedIconEngine final : public QIconEngine {
public:
    NamedIconEngine(QString name, QIcon drawn) : name_(std::move(name)), drawn_(std::move(drawn)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
               QIcon::State state) override {
        drawn_.paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return drawn_.actualSize(size, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return drawn_.pixmap(size, mode, state);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state,
                         qreal scale) override {
        return drawn_.pixmap(size, scale, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
        return drawn_.availableSizes(mode, state);
    }
    QString iconName() override { return name_; }
    QString key() const override { return QStringLiteral("OrvaneNamedIcon"); }
    QIconEngine* clone() const override { return new NamedIconEngine(name_, drawn_); }

private:
    QString name_;
    QIcon drawn_;
};

} // namespace

QImage QtMenuBarIcon::render(const MenuBarIcon::Image& image, int size, qreal devicePixelRatio,
                             const QColor& color) {
    const int pixels = static_cast<int>(std::lround(size * devicePixelRatio));
    QImage out(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);

    QPainter painter(&out);
    painter.setRenderHint(QPainter::Antialiasing);
    // The canvas fills the width and is centred; its y axis points up, the image's down.
    const qreal scale = pixels / image.width;
    const qreal left = std::round((pixels - image.width * scale) / 2);
    const qreal bottom = std::round((pixels + image.height * scale) / 2);
    // Every edge lands on the pixel grid and every line is a whole number of pixels wide, so
    // that the icon stays sharp at the small sizes of a panel rather than blurring each line
    // over two half-covered pixels.
    for (const auto& shape : image.shapes) {
        qreal x0 = left + shape.x * scale;
        qreal x1 = left + (shape.x + shape.width) * scale;
        qreal y0 = bottom - (shape.y + shape.height) * scale;
        qreal y1 = bottom - shape.y * scale;
        int lineWidth = 0;
        if (shape.filled) {
            x0 = std::round(x0);
            y0 = std::round(y0);
            x1 = std::max(std::round(x1), x0 + 1);
            y1 = std::max(std::round(y1), y0 + 1);
        } else {
            lineWidth = std::max(1, static_cast<int>(std::lround(shape.lineWidth * scale)));
            x0 = snapStroke(x0, lineWidth);
            y0 = snapStroke(y0, lineWidth);
            x1 = snapStroke(x1, lineWidth);
            y1 = snapStroke(y1, lineWidth);
        }
        const QRectF rect(QPointF(x0, y0), QPointF(x1, y1));
        const qreal radius =
            std::min(shape.cornerRadius * scale, std::min(rect.width(), rect.height()) / 2);
        QPainterPath path;
        switch (shape.kind) {
        case MenuBarIcon::ShapeKind::ellipse:
            path.addEllipse(rect);
            break;
        case MenuBarIcon::ShapeKind::rectangle:
            path.addRect(rect);
            break;
        case MenuBarIcon::ShapeKind::roundedRectangle:
            path.addRoundedRect(rect, radius, radius);
            break;
        }
        if (shape.hole) {
            painter.setCompositionMode(QPainter::CompositionMode_Clear);
            painter.fillPath(path, Qt::transparent);
            painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        } else if (shape.filled) {
            painter.fillPath(path, color);
        } else {
            QPen pen(color, lineWidth);
            pen.setJoinStyle(Qt::RoundJoin);
            painter.strokePath(path, pen);
        }
    }
    painter.end();
    // Set after painting: the drawing above is laid out in device pixels.
    out.setDevicePixelRatio(devicePixelRatio);
    return out;
}

QIcon QtMenuBarIcon::make(const MenuBarIcon::Image& image, const QColor& color) {
    QIcon icon;
    for (const int size : sizes) {
        for (const qreal ratio : {1.0, 2.0}) {
            icon.addPixmap(QPixmap::fromImage(render(image, size, ratio, color)));
        }
    }
    return icon;
}

QIcon QtMenuBarIcon::named(const MenuBarIcon::Image& image, const QColor& color) {
    return QIcon(new NamedIconEngine(
        QString::fromUtf8(image.themeName.data(), static_cast<qsizetype>(image.themeName.size())),
        make(image, color)));
}

} // namespace orvane
