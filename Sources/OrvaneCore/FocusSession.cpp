/*
 * Tracks a Focus from entry to exit: entered() fills the fields, override() gives up the saved
 * setup, and exited() resets everything, so restoration() has to be asked before it.
 */
#include "OrvaneCore/FocusSession.hpp"

namespace orvane {

void FocusSession::entered(const Uuid& preset, const DisplaySetup& original, bool restore) {
    if (!snapshot) {
        snapshot = original;
    }
    currentPreset = preset;
    suppressed = false;
    restoreOnExit = restore;
}

void FocusSession::updateRestore(bool restore) {
    restoreOnExit = restore;
}

void FocusSession::override() {
    suppressed = true;
    // Dropped as well as flagged, because the next entered() clears the flag and must then save
    // the user's new setup, not keep the old one.
    snapshot.reset();
}

std::optional<DisplaySetup> FocusSession::restoration() const {
    if (restoreOnExit && !suppressed) {
        return snapshot;
    }
    return std::nullopt;
}

void FocusSession::exited() {
    *this = FocusSession{};
}

} // namespace orvane
