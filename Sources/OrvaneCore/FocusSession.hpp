#pragma once

#include "OrvaneCore/PresetTopology.hpp"
#include "OrvaneCore/Uuid.hpp"

#include <optional>

namespace orvane {

// What a Focus mode did to the display setup: the preset it selected, the setup from before
// the first Focus preset, whether that setup comes back when the Focus ends, and whether the
// user has taken over by hand since. Lives in the controller; never persisted.
struct FocusSession {
    std::optional<Uuid> currentPreset;
    std::optional<DisplaySetup> snapshot;
    bool suppressed = false;
    bool restoreOnExit = true;

    // A Focus preset has just been applied; `original` is the setup read just before. An
    // existing snapshot is kept, so going from one Focus preset straight to another still
    // restores the setup from before the first.
    void entered(const Uuid& preset, const DisplaySetup& original, bool restore);
    // The same preset stays selected with a new restore option.
    void updateRestore(bool restore);
    // The user changed the setup by hand: nothing is restored when the Focus ends.
    void override();
    // The setup to restore when the Focus ends, if any.
    std::optional<DisplaySetup> restoration() const;
    // The Focus has ended, whether or not anything was restored.
    void exited();

    friend bool operator==(const FocusSession&, const FocusSession&) = default;
};

} // namespace orvane
