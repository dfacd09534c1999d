#pragma once

#include <string>

struct sd_bus;

namespace orvane::sdbus {

// sd-bus, the D-Bus client of libsystemd, loaded only when a bus is opened.
//
// libsystemd and the libraries it brings (libgcrypt, liblzma, libzstd, liblz4, libcap,
// libgpg-error) cost a command-line run more than the rest of its start together, and most runs
// never reach a bus. So the executables do not link it: LazySdBus.cpp defines the sd_bus_*
// functions Orvane calls, each of which calls libsystemd's own, bound with dlopen and dlsym once
// one of the functions below has loaded it. Until then they fail with -ELIBACC (or give
// nothing), as they do when libsystemd.so.0 is missing; so code written against <sd-bus.h> works
// unchanged as long as it opens its bus through these functions.

// Opens the user's session bus as sd_bus_open_user does ($DBUS_SESSION_BUS_ADDRESS, else the
// socket "bus" in $XDG_RUNTIME_DIR), and gives its results: 0, or a negative errno. When neither
// names a bus that is there, it fails as sd_bus_open_user would (-ECONNREFUSED for an empty
// address, -ENOMEDIUM without XDG_RUNTIME_DIR, -ENOENT without the socket) without loading
// libsystemd.
int openUserBus(sd_bus** bus);

// Opens the bus at `address` (a D-Bus address such as "unix:path=/run/…") as a client.
int openBus(const std::string& address, sd_bus** bus);

} // namespace orvane::sdbus
