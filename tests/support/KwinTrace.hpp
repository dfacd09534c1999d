#pragma once

#include "Platform/Kwin/KwinOutputs.hpp"

#include <string>
#include <vector>

namespace orvane::test {

// Replays a Wayland client's trace (WAYLAND_DEBUG=1 lines without their time stamps, as in
// tests/fixtures/kwin) into `outputs`, as KwinClient hands the same events on: a device bound
// in the registry is added, its global's removal removes it, and the events of devices, modes,
// the output order and configurations go to their handlers. Other lines, and lines starting
// with '#', are skipped. Stops after the first line that contains `until`, when it is given.
// Throws std::runtime_error when the file cannot be read or `until` is never met.
void replay(kwin::Outputs& outputs, const std::string& fixture, const std::string& until = "");

// The lines of tests/fixtures/kwin/`name`.
std::vector<std::string> traceLines(const std::string& name);
void replayLines(kwin::Outputs& outputs, const std::vector<std::string>& lines,
                 const std::string& until = "");

} // namespace orvane::test
