#pragma once

#include <string>

namespace orvane {

// Whether two D-Bus addresses (DBUS_SESSION_BUS_ADDRESS values) lead to the same bus, judged as
// the bus does rather than by their text: an address is a list of places separated by ';', each
// a transport and its keys ("unix:path=/run/user/1000/bus,guid=…"), with values %-escaped. Two
// addresses meet when one place of each names the same socket (the path, the abstract name,
// the runtime folder's bus, or the TCP host and port) and, where both of those places carry
// the bus's guid, the guids agree: a copy started by the bus itself (D-Bus activation) is given
// the address with the guid, the user's session usually has it without. Addresses that cannot be
// read as D-Bus addresses are the same only as equal text.
bool sameBus(const std::string& first, const std::string& second);

} // namespace orvane
