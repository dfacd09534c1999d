// Writes the application's icons as SVG files for the icon theme, run by the build so that the
// installed icons are always the ones the tray draws:
//   OrvaneIconSvg --application FILE            the application's icon in full colour
//   OrvaneIconSvg --symbolic FILE on|off        the tray's symbolic icon, switch on or off
#include "Orvane/Tray/MenuBarIconSvg.hpp"

#include <fstream>
#include <iostream>
#include <string_view>

int main(int argc, char** argv) {
    std::string text;
    if (argc == 4 && std::string_view(argv[1]) == "--symbolic" &&
        (std::string_view(argv[3]) == "on" || std::string_view(argv[3]) == "off")) {
        text = orvane::menuBarIconSymbolicSvg(
            orvane::MenuBarIcon::make(std::string_view(argv[3]) == "off"));
        ++argv;
    } else if (argc == 3 && std::string_view(argv[1]) == "--application") {
        text = orvane::applicationIconSvg();
        ++argv;
    } else {
        std::cerr << "Usage: OrvaneIconSvg --application FILE, or OrvaneIconSvg --symbolic FILE "
                     "on|off\n";
        return 2;
    }
    std::ofstream file(argv[1], std::ios::binary | std::ios::trunc);
    file << text;
    file.close();
    if (!file) {
        std::cerr << "The icon could not be written to “" << argv[1] << "”.\n";
        return 1;
    }
    return 0;
}
