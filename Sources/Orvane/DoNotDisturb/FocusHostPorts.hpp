#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

// The ports through which the Focus host reaches the Focus filter's program and the desktop's
// Do Not Disturb. The Qt layer implements them; tests script them. All of them are
// used on the main thread only.

namespace orvane {

// How a run of the Focus filter's program ended and what it printed. `failure` is the sentence
// when the program could not be started or did not end on its own; the rest is then empty.
struct FocusFilterRun {
    int exitCode = 0;
    std::string out;
    std::string err;
    std::optional<std::string> failure;
};

// The Focus filter's program (OrvaneFocus), run as a separate process the way an operating
// system runs a filter: it gets its arguments as a list, never through a shell.
class FocusFilterProgram {
public:
    virtual ~FocusFilterProgram() = default;
    // Starts the program with `arguments` (those after the program's name) and returns without
    // waiting for it: `finished` is called once it has ended (a fake may call it before this
    // returns). A program that does not end in time is ended and reported as a failure.
    // Destroying the program drops the callbacks of the runs still going.
    virtual void run(const std::vector<std::string>& arguments,
                     std::function<void(FocusFilterRun)> finished) = 0;
};

// The desktop's Do Not Disturb switch, as one source reports it.
class DoNotDisturb {
public:
    virtual ~DoNotDisturb() = default;
    // What is watched, to complete "Do Not Disturb is followed through …".
    virtual std::string description() const = 0;
    // Whether the source can be read now: a server that has not yet appeared on the bus (or
    // has gone) cannot. isOn() then gives the last state read.
    virtual bool available() const { return true; }
    // Whether Do Not Disturb is on now.
    virtual bool isOn() const = 0;
    // From now on, `changed` is called on the main loop with the new state whenever the source
    // reports one (possibly the same state again).
    virtual void watch(std::function<void(bool on)> changed) = 0;
    // From now on, `changed` is called on the main loop when available() changes, before the
    // state read from a source that has appeared is reported.
    virtual void watchAvailability(std::function<void()> changed) { (void)changed; }
};

} // namespace orvane
