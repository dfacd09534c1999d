/*
 * Compares two pictures pixel by pixel, once for how strongly the changed pixels contrast and once
 * for the box that holds them. Colours become linear light, then luminance, then a ratio per
 * differing pair. Unequal sizes give the same empty answer as no difference.
 */
#include "desktop/IconContrast.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

namespace orvane::test {
namespace {

double channel(int value) {
    const double c = value / 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double luminance(QRgb colour) {
    return 0.2126 * channel(qRed(colour)) + 0.7152 * channel(qGreen(colour)) +
           0.0722 * channel(qBlue(colour));
}

double ratio(double first, double second) {
    // The order of the arguments does not matter, and 0.05 keeps black from dividing by zero:
    // white on black is 1.05 / 0.05 = 21.
    return (std::max(first, second) + 0.05) / (std::min(first, second) + 0.05);
}

} // namespace

std::optional<double> iconContrast(const QImage& first, const QImage& second) {
    // RGB32 drops alpha, so pixels differ by colour alone.
    const QImage one = first.convertToFormat(QImage::Format_RGB32);
    const QImage two = second.convertToFormat(QImage::Format_RGB32);
    if (one.size() != two.size()) {
        return std::nullopt;
    }
    std::vector<double> contrasts;
    for (int y = 0; y < one.height(); ++y) {
        for (int x = 0; x < one.width(); ++x) {
            if (one.pixel(x, y) != two.pixel(x, y)) {
                contrasts.push_back(ratio(luminance(one.pixel(x, y)), luminance(two.pixel(x, y))));
            }
        }
    }
    if (contrasts.empty()) {
        return std::nullopt;
    }
    // Most pairs of a thin symbol are anti-aliased edges, between the icon's colour and the
    // panel's; the strongest tenth are the icon's own colour against the panel.
    std::sort(contrasts.begin(), contrasts.end());
    // Of 200 sorted pairs this takes index 180; a single pair gives index 0, so the index stays in
    // range.
    return contrasts[contrasts.size() * 9 / 10];
}

QRect changedArea(const QImage& first, const QImage& second) {
    const QImage one = first.convertToFormat(QImage::Format_RGB32);
    const QImage two = second.convertToFormat(QImage::Format_RGB32);
    QRect area;
    if (one.size() != two.size()) {
        return area;
    }
    for (int y = 0; y < one.height(); ++y) {
        for (int x = 0; x < one.width(); ++x) {
            if (one.pixel(x, y) != two.pixel(x, y)) {
                // Uniting with the initial null rectangle yields just the first pixel; later ones
                // stretch the box.
                area |= QRect(x, y, 1, 1);
            }
        }
    }
    return area;
}

} // namespace orvane::test
