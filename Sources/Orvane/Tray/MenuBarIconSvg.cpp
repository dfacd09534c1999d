#include "Orvane/Tray/MenuBarIconSvg.hpp"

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

std::string attribute(std::string_view name, const std::string& value) {
    return std::string(name) + "=\"" + value + "\" ";
}

std::string header(const MenuBarIcon::Image& image, double side) {
    const std::string size = number(side);
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<svg xmlns=\"http://www.w3.org/2000/svg\" " +
           attribute("width", size) + attribute("height", size) + "viewBox=\"0 0 " + size + ' ' +
           size + "\">\n  <title>" + std::string(image.accessibleName) + "</title>\n";
}

struct Box {
    double x, y, width, height, radius;
};

// A closed outline of `box` (y down), clockwise, its corners rounded.
std::string outline(const Box& box) {
    const double r = std::clamp(box.radius, 0.0, std::min(box.width, box.height) / 2);
    const std::string arc = r > 0 ? "a" + number(r) + ' ' + number(r) + " 0 0 1 " : "";
    const auto corner = [&](double dx, double dy) {
        return r > 0 ? arc + number(dx) + ' ' + number(dy) + ' ' : std::string();
    };
    return "M" + number(box.x + r) + ' ' + number(box.y) + " h" + number(box.width - 2 * r) + ' ' +
           corner(r, r) + "v" + number(box.height - 2 * r) + ' ' + corner(-r, r) + "h" +
           number(-(box.width - 2 * r)) + ' ' + corner(-r, -r) + "v" +
           number(-(box.height - 2 * r)) + ' ' + corner(r, -r) + "z";
}

} // namespace

std::string menuBarIconSymbolicSvg(const MenuBarIcon::Image& image) {
    const double side = std::max(image.width, image.height);
    const double left = (side - image.width) / 2;
    const double bottom = (side + image.height) / 2;
    std::string out = header(image, side);
    for (const auto& shape : image.shapes) {
        const Box box{left + shape.x, bottom - (shape.y + shape.height), shape.width, shape.height,
                      shape.kind == MenuBarIcon::ShapeKind::rectangle ? 0 : shape.cornerRadius};
        std::string data;
        if (shape.kind == MenuBarIcon::ShapeKind::ellipse) {
            const double rx = box.width / 2;
            const double ry = box.height / 2;
            const std::string arc = "a" + number(rx) + ' ' + number(ry) + " 0 1 0 ";
            data = "M" + number(box.x) + ' ' + number(box.y + ry) + ' ' + arc + number(2 * rx) +
                   " 0 " + arc + number(-2 * rx) + " 0z";
        } else if (shape.filled) {
            data = outline(box);
        } else {
            // The stroke's two edges, half a line width out and in; the even-odd rule leaves
            // the inside open.
            const double half = shape.lineWidth / 2;
            data = outline({box.x - half, box.y - half, box.width + 2 * half, box.height + 2 * half,
                            box.radius + half}) +
                   ' ' +
                   outline({box.x + half, box.y + half, box.width - 2 * half, box.height - 2 * half,
                            std::max(box.radius - half, 0.0)});
        }
        out += "  <path " + attribute("d", data) + attribute("fill", "#bebebe") +
               attribute("fill-rule", "evenodd");
        out.back() = '/';
        out += ">\n";
    }
    out += "</svg>\n";
    return out;
}

std::string menuBarIconSvg(const MenuBarIcon::Image& image, std::string_view colour) {
    const double side = std::max(image.width, image.height);
    const double left = (side - image.width) / 2;
    const double bottom = (side + image.height) / 2;
    std::string out = header(image, side);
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
        out.back() = '/';
        out += ">\n";
    }
    out += "</svg>\n";
    return out;
}

} // namespace orvane
