#pragma once

#include "Platform/Gnome/MutterState.hpp"

#include <nlohmann/json.hpp>

#include <string>

namespace orvane::test {

// A GetCurrentState reply as `busctl --json` prints it ({"type": …, "data": [serial, monitors,
// logical monitors, properties]}), read into the adapter's plain values. Throws on another shape.
mutter::State mutterStateFromBusctl(const nlohmann::json& reply);

// tests/fixtures/mutter/NAME.json: replies recorded from mutter --headless (and a few written by
// hand for hardware it cannot fake: a panel without serial, monitors with cloned EDIDs).
mutter::State recordedMutterState(const std::string& name);

} // namespace orvane::test
