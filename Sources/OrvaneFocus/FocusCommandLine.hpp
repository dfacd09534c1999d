#pragma once

#include "OrvaneCore/FocusBridge.hpp"

#include <chrono>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace orvane {

// What the Focus filter's command line works with.
struct FocusCommandLineContext {
    std::ostream& out;
    std::ostream& err;
    const FocusBridge& bridge;
    // The wall-clock time a selection is recorded at.
    std::function<std::chrono::system_clock::time_point()> now;
};

// The one-line usage text of the Focus filter's command line.
extern const char* const focusUsage;

// Runs the mode that `arguments` (the whole argument vector, program path first) ask for and
// returns the exit code: 0 success, 1 failure (the sentence is on `err`), 2 malformed
// arguments (the usage text is on `err`, nothing was read or written).
//
//   suggested                     the choosable presets, as a JSON array of {"id","name"}
//   entities UUID…                those of them with one of these identifiers
//   summary [UUID]                the summary of a filter with this preset (none: without one)
//   perform [--preset UUID] [--restore-previous true|false]
//                                 records the selection (restore: true unless given)
int runFocusCommandLine(const std::vector<std::string>& arguments,
                        const FocusCommandLineContext& context);

} // namespace orvane
