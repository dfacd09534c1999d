#include "Orvane/Tray/MenuBarIconSvg.hpp"

#include <algorithm>
#include <locale>
#include <sstream>
#include <vector>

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

// The outline of one shape as path data, in the square canvas of `image` (y down); a stroked
// shape becomes the ring between its two edges.
std::string shapePath(const MenuBarIcon::Image& image, const MenuBarIcon::Shape& shape) {
    const double side = std::max(image.width, image.height);
    const double left = (side - image.width) / 2;
    const double bottom = (side + image.height) / 2;
    const Box box{left + shape.x, bottom - (shape.y + shape.height), shape.width, shape.height,
                  shape.kind == MenuBarIcon::ShapeKind::rectangle ? 0 : shape.cornerRadius};
    if (shape.kind == MenuBarIcon::ShapeKind::ellipse) {
        const double rx = box.width / 2;
        const double ry = box.height / 2;
        const std::string arc = "a" + number(rx) + ' ' + number(ry) + " 0 1 0 ";
        return "M" + number(box.x) + ' ' + number(box.y + ry) + ' ' + arc + number(2 * rx) + " 0 " +
               arc + number(-2 * rx) + " 0z";
    }
    if (shape.filled) {
        return outline(box);
    }
    // The stroke's two edges, half a line width out and in; the even-odd rule leaves the inside
    // open.
    const double half = shape.lineWidth / 2;
    return outline({box.x - half, box.y - half, box.width + 2 * half, box.height + 2 * half,
                    box.radius + half}) +
           ' ' +
           outline({box.x + half, box.y + half, box.width - 2 * half, box.height - 2 * half,
                    std::max(box.radius - half, 0.0)});
}

// The shapes as path data, a hole joined to the shape before it (the even-odd rule cuts it).
std::vector<std::string> shapePaths(const MenuBarIcon::Image& image) {
    std::vector<std::string> paths;
    for (const auto& shape : image.shapes) {
        if (shape.hole && !paths.empty()) {
            paths.back() += ' ' + shapePath(image, shape);
        } else {
            paths.push_back(shapePath(image, shape));
        }
    }
    return paths;
}

} // namespace

std::string menuBarIconSymbolicSvg(const MenuBarIcon::Image& image) {
    const double side = std::max(image.width, image.height);
    std::string out = header(image, side);
    // KDE recolours the colour of the class ColorScheme-Text in this style sheet to its text
    // colour; GNOME Shell's host forces the fill of every shape. Shown as it is, as waybar's
    // tray shows it (on a dark bar, or on the blue of its tray's default style), the file is
    // white.
    out += "  <style type=\"text/css\" id=\"current-color-scheme\">.ColorScheme-Text { "
           "color:#ffffff; }</style>\n";
    for (const auto& data : shapePaths(image)) {
        out += "  <path " + attribute("class", "ColorScheme-Text") + attribute("d", data) +
               attribute("fill", "currentColor") + attribute("fill-rule", "evenodd");
        out.back() = '/';
        out += ">\n";
    }
    out += "</svg>\n";
    return out;
}

std::string applicationIconSvg() {
    // A tile in full colour, as the overview and the app grid show applications, with the
    // tray's drawing on it: the screen in white, its switch on in green with a white knob.
    const MenuBarIcon::Image image = MenuBarIcon::make();
    const double side = std::max(image.width, image.height);
    std::string out = header(image, side);
    out += "  <defs><linearGradient id=\"tile\" x1=\"0\" y1=\"0\" x2=\"0\" y2=\"1\">"
           "<stop offset=\"0\" stop-color=\"#3584e4\"/><stop offset=\"1\" "
           "stop-color=\"#1c71d8\"/></linearGradient></defs>\n";
    out += "  <rect x=\"0.5\" y=\"0.5\" width=\"19\" height=\"19\" rx=\"4\" "
           "fill=\"url(#tile)\"/>\n";
    // The drawing a little smaller than the tile, centred on it.
    out += "  <g transform=\"translate(2.5 2.5) scale(0.75)\">\n";
    for (const auto& shape : image.shapes) {
        const bool switchPart = &shape >= &image.shapes[3];
        const std::string colour = shape.hole ? "#ffffff" : switchPart ? "#33d17a" : "#ffffff";
        out += "    <path " + attribute("d", shapePath(image, shape)) + attribute("fill", colour) +
               attribute("fill-rule", "evenodd");
        out.back() = '/';
        out += ">\n";
    }
    out += "  </g>\n</svg>\n";
    return out;
}

} // namespace orvane
