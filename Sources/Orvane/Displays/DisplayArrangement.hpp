#pragma once

#include "Orvane/Displays/DisplayManager.hpp"

#include <vector>

namespace orvane {

// Puts `displays` (given in presentation order) in the order people see them on the desk, as
// the desktops' own display settings do: the lit displays with a known position left to right,
// then top to bottom; after them the others, in the order given. A display's number is its
// place in that order, from 1. Where two or more displays share a name, each of them gets its
// number and its connector after the name, "DELL U2720Q (2, DP-2)" ("DELL U2720Q (2)" without
// a connector); a name no other display has stays as it is.
void arrangeDisplays(std::vector<Display>& displays);

} // namespace orvane
