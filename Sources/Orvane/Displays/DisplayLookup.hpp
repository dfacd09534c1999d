#pragma once

#include "Orvane/Displays/DisplayManager.hpp"

#include <optional>
#include <string>
#include <vector>

namespace orvane {

// How people name a display where they type one (the command line, scripts over the bus).

// A display number as --list prints it: digits only, an optional leading '+', within 0 to
// 4294967295. No value for anything else.
std::optional<DisplayNumber> parseDisplayNumber(const std::string& text);

// The display meant by `text` among `listed`: its UUID (any letter case), its number as
// --list prints it, its name exactly as listed, the name it shares with a twin, or a twin's name
// as earlier versions wrote it ("NAME (NUMBER, CONNECTOR)", whatever the number). Two displays
// of that name are refused, and
// a text that names none, with a DisplayError whose sentence says where the names are.
const Display& displayCalled(const std::vector<Display>& listed, const std::string& text);

} // namespace orvane
