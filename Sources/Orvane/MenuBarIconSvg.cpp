/*
 * Draws the menu bar icon's shapes as SVG text. The drawing is centred on a square as wide as its
 * longer side, and each shape is turned from coordinates with y up to SVG's y down before it
 * becomes an ellipse or a rectangle, filled or outlined.
 */
#include "Orvane/MenuBarIconSvg.hpp"

#include <algorithm>
#include <locale>
#include <sstream>

namespace orvane {

namespace {

// A number as SVG writes it: a full stop whatever the user's locale, no needless digits.
std::string number(double value) {
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out << value;
    return out.str();
}

// The trailing space separates attributes, and menuBarIconSvg() relies on it to close an element.
std::string attribute(std::string_view name, const std::string& value) {
    return std::string(name) + "=\"" + value + "\" ";
}

} // namespace

std::string menuBarIconSvg(const MenuBarIcon::Image& image, std::string_view colour) {
    const double side = std::max(image.width, image.height);
    const double left = (side - image.width) / 2;
    // The drawing's lower edge on the canvas. An 18 by 14 image has side 18, left 0 and bottom 16,
    // so a shape with y 0 and height 4 gets its top at 16 - 4 = 12.
    const double bottom = (side + image.height) / 2;
    const std::string size = number(side);
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<svg xmlns=\"http://www.w3.org/2000/svg\" " +
                      attribute("width", size) + attribute("height", size) + "viewBox=\"0 0 " +
                      size + ' ' + size + "\">\n  <title>" + std::string(image.accessibleName) +
                      "</title>\n";
    for (const auto& shape : image.shapes) {
        const double x = left + shape.x;
        const double y = bottom - (shape.y + shape.height);
        out += "  ";
        if (shape.kind == MenuBarIcon::ShapeKind::ellipse) {
            out += "<ellipse " + attribute("cx", number(x + shape.width / 2)) +
                   attribute("cy", number(y + shape.height / 2)) +
                   attribute("rx", number(shape.width / 2)) +
                   attribute("ry", number(shape.height / 2));
        } else {
            out += "<rect " + attribute("x", number(x)) + attribute("y", number(y)) +
                   attribute("width", number(shape.width)) +
                   attribute("height", number(shape.height));
            // Limited to half the shorter side: a 10 by 4 rectangle with corner radius 3 gets 2.
            const double radius =
                std::min(shape.cornerRadius, std::min(shape.width, shape.height) / 2);
            if (shape.kind == MenuBarIcon::ShapeKind::roundedRectangle && radius > 0) {
                out += attribute("rx", number(radius));
            }
        }
        if (shape.filled) {
            out += attribute("fill", std::string(colour));
        } else {
            out += attribute("fill", "none") + attribute("stroke", std::string(colour)) +
                   attribute("stroke-width", number(shape.lineWidth)) +
                   attribute("stroke-linejoin", "round");
        }
        // Replaces the space after the last attribute, so the element ends in "/>".
        out.back() = '/';
        out += ">\n";
    }
    out += "</svg>\n";
    return out;
}

} // namespace orvane
