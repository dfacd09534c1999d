#pragma once

#include "Orvane/Displays/DisplayLookup.hpp"
#include "Orvane/Displays/DisplayManager.hpp"
#include "OrvaneCore/Clock.hpp"
#include "OrvaneCore/Presets.hpp"
#include "OrvaneCore/ProcessList.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace orvane {

class PresetController;
class RunningApplication;

// What the command-line modes work with. Each mode that touches displays makes its own
// display manager through `makeDisplayManager`, only after its arguments were found
// well-formed.
struct CommandLineContext {
    std::ostream& out;
    std::ostream& err;
    Clock& clock;
    ProcessList& processes;
    std::function<std::unique_ptr<DisplayManager>()> makeDisplayManager;
    // Whether the user asked the run to end (in the executable: SIGTERM, SIGINT or SIGHUP
    // arrived). A mode that waits stops at its next step, puts back the display it switched
    // off and fails with a sentence. Empty: never asked.
    std::function<bool()> interrupted = {};
    // The tray application of this session, which the modes that change one display or apply
    // one preset ask while it runs. Null: none is ever asked.
    RunningApplication* application = nullptr;
    // The user's presets as stored now; fails with the repository's sentence.
    std::function<PresetCollection()> loadPresets = {};
    // The controller that applies a preset when no tray application runs.
    std::function<std::unique_ptr<PresetController>()> makePresetController = {};
    // Where a failure's sentence goes besides `err`, for a run whose standard error nobody
    // reads (the executable sets it when that is no terminal): a desktop notification. A
    // failure of a change the running application made is not given here: it reports that
    // itself. Empty: nowhere.
    std::function<void(const std::string& sentence)> notifyFailure = {};
};

// Whether `arguments` (the whole argument vector) ask for a command-line mode, rather than
// for the tray application.
bool asksForCommandLineMode(const std::vector<std::string>& arguments);

// Runs the command-line mode that `arguments` (the whole argument vector, program path
// first) ask for and returns its exit code: 0 success, 1 failure (the sentence is on `err`),
// 2 malformed switch (the usage text is on `err`). No value: no mode was asked for and the
// caller starts the application.
std::optional<int> runCommandLine(const std::vector<std::string>& arguments,
                                  const CommandLineContext& context);

} // namespace orvane
