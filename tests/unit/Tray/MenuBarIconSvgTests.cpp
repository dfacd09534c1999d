#include "Orvane/Tray/MenuBarIconSvg.hpp"

#include <gtest/gtest.h>

#include <locale>
#include <map>
#include <regex>
#include <string>
#include <vector>

namespace orvane {
namespace {

// Decimal commas, as a German user's locale would put into every stream.
struct CommaNumbers : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
};

struct Element {
    std::string name;
    std::map<std::string, std::string> attributes;
    double number(const std::string& key) const { return std::stod(attributes.at(key)); }
};

std::vector<Element> elements(const std::string& svg) {
    std::vector<Element> found;
    const std::regex tag(R"(<(rect|ellipse|svg) ([^>]*?)/?>)");
    const std::regex attribute(R"re(([a-zA-Z-]+)="([^"]*)")re");
    for (std::sregex_iterator it(svg.begin(), svg.end(), tag), end; it != end; ++it) {
        Element element{(*it)[1], {}};
        const std::string text = (*it)[2];
        for (std::sregex_iterator a(text.begin(), text.end(), attribute); a != end; ++a) {
            element.attributes[(*a)[1]] = (*a)[2];
        }
        found.push_back(element);
    }
    return found;
}

TEST(MenuBarIconSvg, DrawsTheTrayIconUprightInsideItsSquareWhateverTheLocale) {
    const std::locale previous = std::locale::global(std::locale(std::locale(), new CommaNumbers));
    const std::string svg = menuBarIconSvg(MenuBarIcon::make(), "#123456");
    std::locale::global(previous);

    const auto found = elements(svg);
    ASSERT_EQ(found.size(), 1 + MenuBarIcon::shapes.size()) << svg;
    EXPECT_EQ(found[0].name, "svg");
    EXPECT_EQ(found[0].attributes.at("viewBox"), "0 0 20 20");
    EXPECT_EQ(svg.find(','), std::string::npos) << "numbers with a decimal comma: " << svg;

    // Every shape, stroke included, lies inside the canvas, in the shape's colour.
    for (std::size_t i = 1; i < found.size(); ++i) {
        const auto& e = found[i];
        const bool stroked = e.attributes.contains("stroke");
        const double half = stroked ? e.number("stroke-width") / 2 : 0;
        EXPECT_EQ(e.attributes.at(stroked ? "stroke" : "fill"), "#123456") << svg;
        const double top = e.name == "rect" ? e.number("y") : e.number("cy") - e.number("ry");
        const double height = e.name == "rect" ? e.number("height") : 2 * e.number("ry");
        EXPECT_GE(top - half, 0) << svg;
        EXPECT_LE(top + height + half, 20) << svg;
    }
    // Upright: the stand's foot below the screen, the switch's knob inside its track.
    const auto& screen = found[1];
    const auto& foot = found[3];
    const auto& track = found[4];
    const auto& knob = found[5];
    EXPECT_GT(foot.number("y"), screen.number("y") + screen.number("height"));
    EXPECT_GT(knob.number("cy"), track.number("y"));
    EXPECT_LT(knob.number("cy"), track.number("y") + track.number("height"));
    EXPECT_EQ(screen.attributes.at("rx"), "2");
}

} // namespace
} // namespace orvane
