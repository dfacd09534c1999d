#pragma once

#include "OrvaneCore/DisplayIdentity.hpp"

#include "OrvaneCore/Translation.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvane::DisplaySafety {

// The reason given for a display in a mirror set, in English (the reason given is translated).
inline constexpr const char* mirroringHint =
    N_("Turn off display mirroring in Display Settings before disconnecting a display.");

// Why display `id` may not be switched off now, given the states of all listed displays; no
// value when switching it off is allowed. Only the first listing of `id` counts.
std::optional<std::string> disconnectBlockReason(std::uint32_t id,
                                                 const std::vector<DisplayState>& displays);

} // namespace orvane::DisplaySafety
