/*
 * Judges from a snapshot of all displays whether one may be switched off, giving the first
 * objection found as translated text, or no value when there is none.
 */
#include "OrvaneCore/DisplaySafety.hpp"

#include "OrvaneCore/Translation.hpp"

#include <algorithm>

namespace orvane::DisplaySafety {

std::optional<std::string> disconnectBlockReason(std::uint32_t id,
                                                 const std::vector<DisplayState>& displays) {
    const auto target = std::find_if(displays.begin(), displays.end(),
                                     [id](const DisplayState& state) { return state.id == id; });
    if (target == displays.end()) {
        return _("This display is no longer attached.");
    }
    // Without this check, a dark target beside two lit displays would pass the count below.
    if (!target->active) {
        return _("This display is already disconnected.");
    }
    // A mirror set anywhere makes the outcome of switching one member off unpredictable.
    if (std::any_of(displays.begin(), displays.end(),
                    [](const DisplayState& state) { return state.mirrored; })) {
        return std::string(_(mirroringHint));
    }
    // The target is known to be active here, so the count includes it: 2 leaves one display lit,
    // while 1 means the target is the last.
    const auto active = std::count_if(displays.begin(), displays.end(),
                                      [](const DisplayState& state) { return state.active; });
    if (active < 2) {
        return _("Your last active display must stay connected.");
    }
    return std::nullopt;
}

} // namespace orvane::DisplaySafety
