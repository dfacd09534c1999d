#include "OrvaneCore/Translation.hpp"
#include "OrvaneFocus/FocusCommandLine.hpp"
#include "Platform/Linux/SessionBusPoster.hpp"

#include <chrono>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv, argv + argc);
    {
        std::error_code unreadable;
        orvane::bindTranslations(std::filesystem::read_symlink("/proc/self/exe", unreadable));
    }
    // Only a selection is ever announced, and only once it is written; no other mode reaches
    // the bus.
    orvane::SessionBusPoster poster;
    const orvane::FocusBridge bridge = orvane::FocusBridge::standard(&poster);
    const orvane::FocusCommandLineContext context{std::cout, std::cerr, bridge,
                                                  [] { return std::chrono::system_clock::now(); }};
    return orvane::runFocusCommandLine(arguments, context);
}
