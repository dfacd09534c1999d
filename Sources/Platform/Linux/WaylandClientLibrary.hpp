#pragma once

#include <wayland-client-core.h>

namespace orvane {

// The functions of libwayland-client the Wayland adapters call, loaded with dlopen the first time
// a Wayland display is connected to. A command-line run starts in a few milliseconds, and binding
// libwayland-client with libffi at every start (an X11 listing, a usage error) would cost a good
// part of them. Requests go through the array form of the marshalling call, so no variadic
// function is called through a pointer.
struct WaylandClientFunctions {
    decltype(&::wl_display_connect) connect = nullptr;
    decltype(&::wl_display_disconnect) disconnect = nullptr;
    decltype(&::wl_display_get_fd) getFd = nullptr;
    decltype(&::wl_display_get_error) getError = nullptr;
    decltype(&::wl_display_flush) flush = nullptr;
    decltype(&::wl_display_prepare_read) prepareRead = nullptr;
    decltype(&::wl_display_read_events) readEvents = nullptr;
    decltype(&::wl_display_cancel_read) cancelRead = nullptr;
    decltype(&::wl_display_dispatch_pending) dispatchPending = nullptr;
    decltype(&::wl_proxy_marshal_array_flags) marshalArrayFlags = nullptr;
    decltype(&::wl_proxy_add_listener) addListener = nullptr;
    decltype(&::wl_proxy_destroy) destroy = nullptr;
    decltype(&::wl_proxy_get_id) getId = nullptr;
    decltype(&::wl_proxy_get_version) getVersion = nullptr;
    decltype(&::wl_proxy_get_class) getClass = nullptr;
    decltype(&::wl_proxy_get_user_data) getUserData = nullptr;
    const wl_interface* registryInterface = nullptr;
    const wl_interface* callbackInterface = nullptr;
};

// The library's functions, loaded once per process and never closed; none when the library or
// one of them is missing.
const WaylandClientFunctions* waylandClient();

} // namespace orvane
