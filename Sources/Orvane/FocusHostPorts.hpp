#pragma once

#include "OrvaneCore/Uuid.hpp"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// The ports through which the Focus host reaches the Focus filter's program, the desktop's Do
// Not Disturb and its window. The Qt layer implements them; tests script them. All of them are
// used on the main thread only.

namespace orvane {

// How a run of the Focus filter's program ended and what it printed.
struct FocusFilterRun {
    int exitCode = 0;
    std::string out;
    std::string err;
};

// The Focus filter's program (OrvaneFocus), run as a separate process the way an operating
// system runs a filter: it gets its arguments as a list, never through a shell.
class FocusFilterProgram {
public:
    virtual ~FocusFilterProgram() = default;
    // Runs the program with `arguments` (those after the program's name) and returns once it
    // has ended. A program that cannot be started, or does not end in time, raises a sentence.
    virtual FocusFilterRun run(const std::vector<std::string>& arguments) = 0;
};

// The desktop's Do Not Disturb switch, as one source reports it.
class DoNotDisturb {
public:
    virtual ~DoNotDisturb() = default;
    // What is watched, to complete "Do Not Disturb is followed through …".
    virtual std::string description() const = 0;
    // Whether Do Not Disturb is on now.
    virtual bool isOn() const = 0;
    // From now on, `changed` is called on the main loop with the new state whenever the source
    // reports one (possibly the same state again).
    virtual void watch(std::function<void(bool on)> changed) = 0;
};

// What the Focus Settings window shows.
struct FocusSettingsContent {
    struct Choice {
        // None: the normal display setup.
        std::optional<Uuid> presetID;
        std::string name;
        friend bool operator==(const Choice&, const Choice&) = default;
    };
    // "Normal display setup" first, then the filter's suggested presets.
    std::vector<Choice> choices;
    // The index of the configured choice in `choices`.
    std::size_t chosen = 0;
    bool restorePrevious = true;
    // The filter's summary of the configuration; empty when it has none to give.
    std::string summary;
    // Which Do Not Disturb is followed, or that none could be found.
    std::string source;
    // The last failure, as a sentence; empty when there is none.
    std::string problem;
    // Whether the choices may be changed (not while the settings file cannot be read).
    bool editable = true;
    friend bool operator==(const FocusSettingsContent&, const FocusSettingsContent&) = default;
};

// The Focus Settings window. The user's changes come back through the callback the window was
// made with.
class FocusSettingsWindow {
public:
    virtual ~FocusSettingsWindow() = default;
    // Shows `content`, creating the window when needed, and brings it to the front.
    virtual void show(const FocusSettingsContent& content) = 0;
    // Whether the window is on screen.
    virtual bool isOpen() const = 0;
    // Replaces what the open window shows, without bringing it to the front.
    virtual void update(const FocusSettingsContent& content) = 0;
};

} // namespace orvane
