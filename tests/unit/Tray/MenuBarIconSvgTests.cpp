#include "Orvane/Tray/MenuBarIconSvg.hpp"

#include <gtest/gtest.h>

#include <cmath>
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

// The `d` of every path, in order.
std::vector<std::string> paths(const std::string& svg) {
    std::vector<std::string> found;
    const std::regex path(R"re(<path [^>]*?d="([^"]*)")re");
    for (std::sregex_iterator it(svg.begin(), svg.end(), path), end; it != end; ++it) {
        found.push_back((*it)[1]);
    }
    return found;
}

// Every number of path data, x and y alike.
std::vector<double> numbers(const std::string& data) {
    std::vector<double> found;
    const std::regex number(R"(-?[0-9]+(\.[0-9]+)?)");
    for (std::sregex_iterator it(data.begin(), data.end(), number), end; it != end; ++it) {
        found.push_back(std::stod(it->str()));
    }
    return found;
}

TEST(MenuBarIconSvg, WritesNumbersWithAFullStopWhateverTheLocale) {
    const std::locale previous = std::locale::global(std::locale(std::locale(), new CommaNumbers));
    const std::string symbolic = menuBarIconSymbolicSvg(MenuBarIcon::make());
    const std::string application = applicationIconSvg();
    std::locale::global(previous);
    for (const auto& svg : {symbolic, application}) {
        EXPECT_NE(svg.find("viewBox=\"0 0 20 20\""), std::string::npos) << svg;
        EXPECT_EQ(svg.find(','), std::string::npos) << "numbers with a decimal comma: " << svg;
    }
}

// KDE recolours only what takes its colour from the class ColorScheme-Text of the style sheet
// named current-color-scheme; GNOME forces the fill of each shape.
TEST(MenuBarIconSvg, EverySymbolicShapeTakesKdesTextColourAndTheKnobIsCutOutOfTheTrack) {
    for (const bool off : {false, true}) {
        SCOPED_TRACE(off ? "off" : "on");
        const std::string svg = menuBarIconSymbolicSvg(MenuBarIcon::make(off));
        EXPECT_NE(svg.find("<style type=\"text/css\" id=\"current-color-scheme\">"
                           ".ColorScheme-Text { color:#ffffff; }</style>"),
                  std::string::npos)
            << svg;
        const std::regex path(R"(<path [^>]*/>)");
        int count = 0;
        for (std::sregex_iterator it(svg.begin(), svg.end(), path), end; it != end; ++it) {
            ++count;
            EXPECT_NE(it->str().find("class=\"ColorScheme-Text\""), std::string::npos)
                << *it->begin();
            EXPECT_NE(it->str().find("fill=\"currentColor\""), std::string::npos) << *it->begin();
        }
        // On, the knob is a hole in the track's path: one path fewer than shapes.
        EXPECT_EQ(count, off ? 5 : 4) << svg;
        for (const auto& data : paths(svg)) {
            for (const double n : numbers(data)) {
                EXPECT_LE(std::abs(n), 20) << data;
            }
        }
    }
}

} // namespace
} // namespace orvane
