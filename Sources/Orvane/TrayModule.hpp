#pragma once

// The tray application is a module of its own ("libOrvaneTray.so", beside the executable),
// so that the command-line modes never load Qt or any other GUI library: the entry loads it
// with dlopen only when no command-line mode was asked for, and calls its entry function
//
//     extern "C" int orvaneTrayMain(int argc, char** argv);
//
// with the process's arguments. It runs the application on the main thread and returns the
// process's exit code.
namespace orvane::tray_module {
inline constexpr const char* fileName = "libOrvaneTray.so";
inline constexpr const char* entryName = "orvaneTrayMain";
using Entry = int (*)(int argc, char** argv);
} // namespace orvane::tray_module
