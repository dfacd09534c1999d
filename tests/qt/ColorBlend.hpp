#pragma once

#include <QColor>

namespace orvane::test {

// `color` painted over the opaque `background`, as the screen shows it.
inline QColor blended(const QColor& color, const QColor& background) {
    const double a = color.alphaF();
    return QColor::fromRgbF(static_cast<float>(color.redF() * a + background.redF() * (1 - a)),
                            static_cast<float>(color.greenF() * a + background.greenF() * (1 - a)),
                            static_cast<float>(color.blueF() * a + background.blueF() * (1 - a)));
}

} // namespace orvane::test
