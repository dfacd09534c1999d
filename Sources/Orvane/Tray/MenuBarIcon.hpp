#pragma once

#include <array>
#include <span>
#include <string_view>

namespace orvane {

// The status item's icon as drawing instructions, so that the tray layer draws it crisp at
// any size: a screen with a stand and a switch on it. Coordinates are in points of a 20 × 18
// canvas with the origin at the bottom left and y upwards; the tray layer flips and scales
// them and draws every shape in one colour (the panel's text colour).
//
// Two variants: the switch on, and the switch off while a display Orvane switched off is still
// dark, so that the panel shows at a glance that a screen waits to be brought back. Each also
// has a symbolic icon in the icon theme (installed with the application) that panels find by
// name and recolour themselves.
namespace MenuBarIcon {

enum class ShapeKind { roundedRectangle, rectangle, ellipse };

struct Shape {
    ShapeKind kind;
    double x, y, width, height;
    double cornerRadius; // roundedRectangle only
    bool filled;         // false: stroked with lineWidth
    double lineWidth;    // stroked shapes only
    bool hole = false;   // filled, and cut out of what is drawn before it
};

inline constexpr double width = 20;
inline constexpr double height = 18;
inline constexpr std::string_view accessibleName = "Orvane displays";
inline constexpr std::string_view themeName = "io.orvane.Orvane-symbolic";
inline constexpr std::string_view switchedOffThemeName = "io.orvane.Orvane-display-off-symbolic";

// In drawing order. The lines are as heavy as a panel's own symbolic icons at 16 px, where a
// pixel is 1.25 points and every edge below lands on a pixel's edge (the canvas's square runs
// from one point below the drawing): the screen's outline is two pixels wide. The two variants
// differ in more than the knob's place: on, the track is solid with the knob cut out at its
// right end; off, the track is a thin outline with a dot at its left end.
inline constexpr std::array<Shape, 5> shapes = {{
    {ShapeKind::roundedRectangle, 1.25, 5.25, 17.5, 11.25, 2.5, false, 2.5}, // screen outline
    {ShapeKind::rectangle, 8.75, 1.5, 2.5, 2.5, 0, true, 0},                 // stand neck
    {ShapeKind::roundedRectangle, 5, 0.25, 10, 1.25, 0.625, true, 0},        // stand foot
    {ShapeKind::roundedRectangle, 3.75, 6.5, 12.5, 7.5, 3.75, true, 0},      // switch track
    {ShapeKind::ellipse, 11.25, 8.375, 3.75, 3.75, 0, true, 0, true},        // switch knob, cut out
}};

// The same screen with its switch off: the track an outline, a dot at its left end.
inline constexpr std::array<Shape, 5> switchedOffShapes = {{
    shapes[0],
    shapes[1],
    shapes[2],
    {ShapeKind::roundedRectangle, 4.375, 7.125, 11.25, 6.25, 3.125, false, 1.25},
    {ShapeKind::ellipse, 6.25, 9, 2.5, 2.5, 0, true, 0},
}};

// Everything the tray layer needs to draw the icon, and the name of the same picture in the
// icon theme.
struct Image {
    double width;
    double height;
    std::string_view accessibleName;
    std::span<const Shape> shapes;
    std::string_view themeName;
};

// The icon; the switched-off variant while a display Orvane switched off is dark.
inline Image make(bool displaySwitchedOff = false) {
    return displaySwitchedOff
               ? Image{width, height, accessibleName, switchedOffShapes, switchedOffThemeName}
               : Image{width, height, accessibleName, shapes, themeName};
}

} // namespace MenuBarIcon

} // namespace orvane
