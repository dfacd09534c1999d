#pragma once

#include "OrvaneCore/DisplayServer.hpp"

#include <string>
#include <vector>

// Display numbers for servers that name their monitors by connector and give no number of their
// own (GNOME, KWin, wlroots compositors): a number must stay the same across restarts of the
// server and of Orvane, because presets and the recovery record keep it.
namespace orvane::connector_numbers {

// The display number of the monitor on `connector`: a 32-bit hash of the connector's name, the
// same in every run and every session; never 0. `taken` are numbers of other connectors in the
// same listing: a collision moves on to the next free number.
DisplayNumber numberFor(const std::string& connector, const std::vector<DisplayNumber>& taken);

// The numbers of `connectors`, in their order. They are given in name order, so that a
// collision is settled the same way in every run whatever order the server reports them in.
std::vector<DisplayNumber> numbersFor(const std::vector<std::string>& connectors);

} // namespace orvane::connector_numbers
