#pragma once

#include <QImage>
#include <QRect>

#include <optional>

namespace orvane::test {

// The contrast, as the WCAG defines it (1 to 21), of a tray icon against the panel it sits on,
// read from two pictures of the same part of the panel between which only the icon changed:
// before it came and after, or with all displays lit and with one switched off (the switch in
// the icon moves). Each pixel that differs shows the icon in one picture and the panel in the
// other; most pairs of a thin symbol are anti-aliased edges, so the answer is the contrast the
// strongest tenth of the pairs reach: the icon's own colour against the panel. None when nothing
// changed.
std::optional<double> iconContrast(const QImage& first, const QImage& second);
// Where two pictures of the same size differ (the icon, between such a pair); empty when they
// do not.
QRect changedArea(const QImage& first, const QImage& second);

} // namespace orvane::test
