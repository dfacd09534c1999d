#pragma once

#include "OrvaneCore/BuildInfo.hpp"

#include <array>
#include <filesystem>

// The tray application is a module of its own ("libOrvaneTray.so"), so that the command-line
// modes never load Qt or any other GUI library: the entry loads it with dlopen only when no
// command-line mode was asked for, and calls its entry function
//
//     extern "C" int orvaneTrayMain(int argc, char** argv);
//
// with the process's arguments. It runs the application on the main thread and returns the
// process's exit code.
namespace orvane::tray_module {
inline constexpr const char* fileName = "libOrvaneTray.so";
inline constexpr const char* entryName = "orvaneTrayMain";
using Entry = int (*)(int argc, char** argv);

// Where the module may be, in the order tried, for the executable in `executableFolder`:
// installed, in the private library folder (found relative to the executable, so that any
// install prefix works); built, beside the executable.
inline std::array<std::filesystem::path, 2> places(const std::filesystem::path& executableFolder) {
    return {(executableFolder / build::trayModuleFolder / fileName).lexically_normal(),
            executableFolder / fileName};
}
} // namespace orvane::tray_module
