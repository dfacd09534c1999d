#pragma once

#include "Orvane/CommandLine/CommandLine.hpp"

#include <string>

namespace orvane {

// The modes that a person or a keyboard shortcut runs to change one thing: apply a preset,
// switch one display off, on, or to the other state, or reconnect every display. Each returns the
// exit code (0 when the change is verified, 1 with one sentence on `err`).

int applyPresetMode(const CommandLineContext& context, const std::string& presetText);

enum class DisplayAction { disconnect, reconnect, toggle };
int displayMode(const CommandLineContext& context, DisplayAction action,
                const std::string& displayText);

int reconnectAllMode(const CommandLineContext& context);

} // namespace orvane
