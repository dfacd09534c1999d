#pragma once

#include "OrvaneCore/DisplayIdentity.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvane::DisplaySafety {

// Why display `id` may not be switched off now, given the states of all listed displays; no
// value when switching it off is allowed. Only the first listing of `id` counts.
std::optional<std::string> disconnectBlockReason(std::uint32_t id,
                                                 const std::vector<DisplayState>& displays);

} // namespace orvane::DisplaySafety
