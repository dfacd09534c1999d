// Writes the application's icon as an SVG file for the icon theme: OrvaneIconSvg FILE COLOUR.
// Run by the build, so that the installed icon is always the one the tray draws.
#include "Orvane/MenuBarIconSvg.hpp"

#include <fstream>
#include <iostream>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "Usage: OrvaneIconSvg FILE COLOUR\n";
        return 2;
    }
    std::ofstream file(argv[1], std::ios::binary | std::ios::trunc);
    file << orvane::menuBarIconSvg(orvane::MenuBarIcon::make(), argv[2]);
    file.close();
    if (!file) {
        std::cerr << "The icon could not be written to “" << argv[1] << "”.\n";
        return 1;
    }
    return 0;
}
