// The libwayland-client functions the KWin adapter's generated protocol code calls, each passed
// on to the library's own once it is loaded (Platform/Linux/WaylandClientLibrary): the library
// is loaded only when a Wayland display is connected to.
// Like the sd-bus stand-ins, these functions stay inside the program that links them
// (--exclude-libs), so a toolkit's own libwayland-client in the same process is never shadowed.

#include "Platform/Linux/WaylandClientLibrary.hpp"

#include "kde-output-management-v2-client-protocol.h"
#include "kde-output-order-v1-client-protocol.h"

#include <wayland-client-core.h>
#include <wayland-client-protocol.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <string_view>

namespace {

using Functions = orvane::WaylandClientFunctions;

std::atomic<const Functions*> bound{nullptr};

// Every function but wl_display_connect is called on objects of a connection, which exists only
// once the library is loaded.
const Functions& functions() {
    return *bound.load(std::memory_order_acquire);
}

const Functions* load() {
    const Functions* loaded = orvane::waylandClient();
    bound.store(loaded, std::memory_order_release);
    return loaded;
}

// The interfaces of the objects the adapter sends requests on, by name: their requests'
// signatures say how to read the arguments of wl_proxy_marshal_flags.
const wl_interface* interfaceNamed(const char* name) {
    static const wl_interface* const known[] = {
        &wl_display_interface, &wl_registry_interface, &kde_output_management_v2_interface,
        &kde_output_configuration_v2_interface, &kde_output_order_v1_interface};
    for (const wl_interface* interface : known) {
        if (name != nullptr && std::strcmp(interface->name, name) == 0) {
            return interface;
        }
    }
    return nullptr;
}

// Most arguments a request can have (libwayland's own limit).
constexpr int maximumArguments = 20;

} // namespace

extern "C" {

wl_display* wl_display_connect(const char* name) {
    const Functions* f = load();
    if (f == nullptr) {
        errno = ELIBACC;
        return nullptr;
    }
    return f->connect(name);
}

void wl_display_disconnect(wl_display* display) {
    functions().disconnect(display);
}

int wl_display_get_fd(wl_display* display) {
    return functions().getFd(display);
}

int wl_display_prepare_read(wl_display* display) {
    return functions().prepareRead(display);
}

int wl_display_read_events(wl_display* display) {
    return functions().readEvents(display);
}

void wl_display_cancel_read(wl_display* display) {
    functions().cancelRead(display);
}

int wl_display_dispatch_pending(wl_display* display) {
    return functions().dispatchPending(display);
}

int wl_display_flush(wl_display* display) {
    return functions().flush(display);
}

int wl_display_get_error(wl_display* display) {
    return functions().getError(display);
}

int wl_proxy_add_listener(wl_proxy* proxy, void (**implementation)(void), void* data) {
    return functions().addListener(proxy, implementation, data);
}

void wl_proxy_destroy(wl_proxy* proxy) {
    functions().destroy(proxy);
}

uint32_t wl_proxy_get_id(wl_proxy* proxy) {
    return functions().getId(proxy);
}

uint32_t wl_proxy_get_version(wl_proxy* proxy) {
    return functions().getVersion(proxy);
}

// The generated request functions pass their arguments in a variable list; the library's array
// form takes them once they are read by the request's signature, as the library itself reads
// them. A request on an object of an interface not known here is not sent.
wl_proxy* wl_proxy_marshal_flags(wl_proxy* proxy, uint32_t opcode, const wl_interface* interface,
                                 uint32_t version, uint32_t flags, ...) {
    const Functions& f = functions();
    const wl_interface* own = interfaceNamed(f.getClass(proxy));
    if (own == nullptr || opcode >= static_cast<uint32_t>(own->method_count)) {
        return nullptr;
    }
    wl_argument arguments[maximumArguments]{};
    int count = 0;
    va_list list;
    va_start(list, flags);
    for (const char* type = own->methods[opcode].signature; *type != '\0'; ++type) {
        if (count == maximumArguments) {
            break;
        }
        switch (*type) {
        case 'i':
            arguments[count++].i = va_arg(list, int32_t);
            break;
        case 'u':
            arguments[count++].u = va_arg(list, uint32_t);
            break;
        case 'f':
            arguments[count++].f = va_arg(list, wl_fixed_t);
            break;
        case 's':
            arguments[count++].s = va_arg(list, const char*);
            break;
        case 'o':
        case 'n':
            arguments[count++].o = va_arg(list, wl_object*);
            break;
        case 'a':
            arguments[count++].a = va_arg(list, wl_array*);
            break;
        case 'h':
            arguments[count++].h = va_arg(list, int32_t);
            break;
        default:
            // A version number or '?' (nullable) before a type.
            break;
        }
    }
    va_end(list);
    return f.marshalArrayFlags(proxy, opcode, interface, version, flags, arguments);
}

} // extern "C"
