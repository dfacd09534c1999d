#pragma once

#include "Orvane/Displays/DisplayManager.hpp"

#include <vector>

namespace orvane {

// Puts `displays` (given in presentation order) in the order people see them on the desk, as
// the desktops' own display settings do: the lit displays with a known position left to right,
// then top to bottom; after them the others, in the order given. A display's number is its
// place in that order, from 1. Where two or more displays share a name, each of them gets its
// connector after the name, "DELL U2720Q (DP-2)", which stays the same while it is switched off
// and on ("DELL U2720Q (2)", its number, without a connector); a name no other display has
// stays as it is.
void arrangeDisplays(std::vector<Display>& displays);

} // namespace orvane
