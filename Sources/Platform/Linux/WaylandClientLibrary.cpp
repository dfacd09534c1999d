/*
 * Loads libwayland-client at run time and hands out one shared table of its entry points. The
 * first call does the loading and symbol lookup; later calls return the same pointer, so callers
 * need to check it for null before using any entry.
 */
#include "Platform/Linux/WaylandClientLibrary.hpp"

#include "Platform/Linux/BindSymbol.hpp"

namespace orvane {

const WaylandClientFunctions* waylandClient() {
    // Initialisation of a local static runs once even when threads race for it. The outcome is
    // kept either way: after a failed load, later calls return null without trying again.
    static const WaylandClientFunctions* const loaded = []() -> const WaylandClientFunctions* {
        void* library = dlopen("libwayland-client.so.0", RTLD_LAZY | RTLD_LOCAL);
        if (library == nullptr) {
            return nullptr;
        }
        static WaylandClientFunctions f;
        // The chain stops at the first symbol that fails to bind, leaving the rest of the table
        // null. That is why a partly filled table is not handed out below.
        const bool all = bindSymbol(library, "wl_display_connect", f.connect) &&
                         bindSymbol(library, "wl_display_disconnect", f.disconnect) &&
                         bindSymbol(library, "wl_display_get_fd", f.getFd) &&
                         bindSymbol(library, "wl_display_get_error", f.getError) &&
                         bindSymbol(library, "wl_display_flush", f.flush) &&
                         bindSymbol(library, "wl_display_prepare_read", f.prepareRead) &&
                         bindSymbol(library, "wl_display_read_events", f.readEvents) &&
                         bindSymbol(library, "wl_display_cancel_read", f.cancelRead) &&
                         bindSymbol(library, "wl_display_dispatch_pending", f.dispatchPending) &&
                         bindSymbol(library, "wl_proxy_marshal_array_flags", f.marshalArrayFlags) &&
                         bindSymbol(library, "wl_proxy_add_listener", f.addListener) &&
                         bindSymbol(library, "wl_proxy_destroy", f.destroy) &&
                         bindSymbol(library, "wl_proxy_get_id", f.getId) &&
                         bindSymbol(library, "wl_proxy_get_version", f.getVersion) &&
                         bindSymbol(library, "wl_proxy_get_class", f.getClass) &&
                         bindSymbol(library, "wl_proxy_get_user_data", f.getUserData) &&
                         bindSymbol(library, "wl_registry_interface", f.registryInterface) &&
                         bindSymbol(library, "wl_callback_interface", f.callbackInterface);
        return all ? &f : nullptr;
    }();
    return loaded;
}

} // namespace orvane
