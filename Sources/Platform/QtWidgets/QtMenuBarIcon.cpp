#include "Platform/QtWidgets/QtMenuBarIcon.hpp"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <cmath>

namespace orvane {

QImage QtMenuBarIcon::render(const MenuBarIcon::Image& image, int size, qreal devicePixelRatio,
                             const QColor& color) {
    const int pixels = static_cast<int>(std::lround(size * devicePixelRatio));
    QImage out(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);

    QPainter painter(&out);
    painter.setRenderHint(QPainter::Antialiasing);
    // Fitted to the width; the drawing starts on whole pixels, so that at the sizes where a
    // point is a whole number of pixels (20, 40, …) every straight edge falls on the grid.
    const qreal scale = pixels / image.width;
    const qreal left = std::round((pixels - image.width * scale) / 2);
    const qreal bottom = std::round((pixels + image.height * scale) / 2);
    // Device pixels count downwards; the canvas counts upwards from its bottom edge.
    painter.translate(left, bottom);
    painter.scale(scale, -scale);

    for (const auto& shape : image.shapes) {
        QPainterPath path;
        const QRectF rect(shape.x, shape.y, shape.width, shape.height);
        switch (shape.kind) {
        case MenuBarIcon::ShapeKind::ellipse:
            path.addEllipse(rect);
            break;
        case MenuBarIcon::ShapeKind::rectangle:
            path.addRect(rect);
            break;
        case MenuBarIcon::ShapeKind::roundedRectangle:
            path.addRoundedRect(rect, shape.cornerRadius, shape.cornerRadius);
            break;
        }
        if (shape.filled) {
            painter.fillPath(path, color);
        } else {
            QPen pen(color, shape.lineWidth);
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

} // namespace orvane
