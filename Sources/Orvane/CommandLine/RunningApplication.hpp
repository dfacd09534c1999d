#pragma once

#include <string>

namespace orvane {

// The tray application of this session, as a command-line run reaches it. While it runs, its
// menu, its recovery record and its rules are the one truth, so a command-line run asks it to
// make a change instead of making the change itself.
class RunningApplication {
public:
    virtual ~RunningApplication() = default;

    // Whether a tray application answers now.
    virtual bool running() = 0;
    // Applies the preset with the UUID `id` and returns once every change is verified. A refusal
    // or failure is an orvane::Error carrying the application's sentence.
    virtual void applyPreset(const std::string& id) = 0;
    // Switches the display with `uuid` on or off and returns once the change is verified; fails
    // as applyPreset does.
    virtual void setDisplayEnabled(bool enabled, const std::string& uuid) = 0;
    // Reconnects every display, as the menu's Reconnect All, and returns once all are lit;
    // fails as applyPreset does.
    virtual void reconnectAll() = 0;
};

} // namespace orvane
