#include "Platform/QtWidgets/MenuBarIcon.hpp"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <cmath>

namespace orvane {
namespace {

constexpr qreal canvasWidth = 20;
constexpr qreal canvasHeight = 18;

struct Shape {
    enum Kind { roundedRect, ellipse } kind;
    qreal x, y, width, height; // on the canvas, y upwards
    qreal radius;
    qreal strokeWidth; // 0: filled
};

// Drawn in this order.
constexpr Shape shapes[] = {
    {Shape::roundedRect, 1, 4, 18, 13, 2, 1.5},        // screen outline
    {Shape::roundedRect, 9.25, 1.5, 1.5, 2.5, 0, 0},   // stand neck
    {Shape::roundedRect, 6, 0.5, 8, 1.5, 0.75, 0},     // stand foot
    {Shape::roundedRect, 5, 8, 10, 5, 2.5, 1.0},       // switch track
    {Shape::ellipse, 10.5, 8.75, 3.5, 3.5, 0, 0},      // switch knob
};

} // namespace

QImage MenuBarIcon::render(int size, qreal devicePixelRatio, const QColor& color) {
    const int pixels = static_cast<int>(std::lround(size * devicePixelRatio));
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    image.setDevicePixelRatio(devicePixelRatio);

    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // Whole device pixels per point keep the horizontal and vertical edges on the pixel grid
    // where the size allows it (from 20 px up); smaller sizes scale to the width.
    const qreal fit = pixels / canvasWidth;
    const qreal scale = fit >= 1 ? std::floor(fit) : fit;
    const qreal left = std::round((pixels - canvasWidth * scale) / 2);
    const qreal bottom = std::round((pixels + canvasHeight * scale) / 2);
    // Canvas to device pixels: y flipped so that the canvas's y grows upwards.
    painter.resetTransform();
    painter.translate(left, bottom);
    painter.scale(scale, -scale);

    for (const Shape& shape : shapes) {
        QPainterPath path;
        const QRectF rect(shape.x, shape.y, shape.width, shape.height);
        if (shape.kind == Shape::ellipse) {
            path.addEllipse(rect);
        } else {
            path.addRoundedRect(rect, shape.radius, shape.radius);
        }
        if (shape.strokeWidth > 0) {
            QPen pen(color, shape.strokeWidth);
            pen.setJoinStyle(Qt::RoundJoin);
            painter.strokePath(path, pen);
        } else {
            painter.fillPath(path, color);
        }
    }
    painter.end();
    return image;
}

QIcon MenuBarIcon::make(const QColor& color) {
    QIcon icon;
    for (const int size : sizes) {
        for (const qreal ratio : {1.0, 2.0}) {
            icon.addPixmap(QPixmap::fromImage(render(size, ratio, color)));
        }
    }
    return icon;
}

} // namespace orvane
