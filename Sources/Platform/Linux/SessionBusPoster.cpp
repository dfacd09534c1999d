#include "Platform/Linux/SessionBusPoster.hpp"

#include "Platform/Linux/LazySdBus.hpp"

#include <systemd/sd-bus.h>

namespace orvane {

void SessionBusPoster::post(const std::string& name) {
    const auto split = name.rfind('.');
    if (split == std::string::npos || split == 0 || split + 1 == name.size()) {
        return;
    }
    sd_bus* bus = nullptr;
    const int opened = address_ ? sdbus::openBus(*address_, &bus) : sdbus::openUserBus(&bus);
    if (opened < 0) {
        return;
    }
    const std::string interface = name.substr(0, split);
    const std::string member = name.substr(split + 1);
    sd_bus_emit_signal(bus, "/", interface.c_str(), member.c_str(), nullptr);
    // Flushing waits until the bus has accepted the connection and every message is written to
    // it; the bus reads them even if this process ends right away.
    sd_bus_flush_close_unref(bus);
}

} // namespace orvane
