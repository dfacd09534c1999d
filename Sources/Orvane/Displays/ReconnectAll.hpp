#pragma once

#include "Orvane/Displays/DisplayManager.hpp"
#include "OrvaneCore/Clock.hpp"
#include "OrvaneCore/Task.hpp"

namespace orvane {

// How long Reconnect All lets the displays settle before it looks at them again.
inline constexpr Clock::Duration reconnectSettleDelay = std::chrono::seconds(1);

// Switches on every dark display, lets them settle, and checks that each is lit; then brings
// back those the recovery record still holds. Fails with the sentences of the displays the
// server refused (one per line), or with "Some displays could not reconnect: A, B" naming those
// still dark after the wait. The menu, the bus and the command line all reconnect this way.
Task<void> reconnectAllDisplays(DisplayManager& manager, Clock& clock);

} // namespace orvane
