#include "Platform/Linux/DesktopNotice.hpp"

#include "Platform/Linux/LazySdBus.hpp"

#include <systemd/sd-bus.h>

#include <cstdint>

namespace orvane {

namespace {

// A server the bus has to start first (mako, dunst) takes a moment; a run that failed should
// not hang on one that never answers.
constexpr std::uint64_t answerTimeoutMicroseconds = 5'000'000;

} // namespace

void postDesktopNotice(const std::string& body) {
    sd_bus* bus = nullptr;
    if (sdbus::openUserBus(&bus) < 0) {
        return;
    }
    sd_bus_set_method_call_timeout(bus, answerTimeoutMicroseconds);
    sd_bus_error error{nullptr, nullptr, 0};
    sd_bus_message* answer = nullptr;
    // app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout (-1: the
    // server's default).
    sd_bus_call_method(bus, "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                       "org.freedesktop.Notifications", "Notify", &error, &answer, "susssasa{sv}i",
                       "Orvane", 0u, "io.orvane.Orvane", "Orvane", body.c_str(), 0, 1,
                       "desktop-entry", "s", "io.orvane.Orvane", -1);
    sd_bus_message_unref(answer);
    sd_bus_error_free(&error);
    sd_bus_flush_close_unref(bus);
}

} // namespace orvane
