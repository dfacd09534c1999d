// Stands in for libxcb-randr in tests, as VanishingXrandr.cpp does for libXrandr: the output
// named by ORVANE_TEST_VANISHING_OUTPUT is asked for under an XID the server does not know.
#include "VanishingOutput.hpp"

#include <dlfcn.h>
#include <xcb/randr.h>

namespace {

template <typename Function> Function real(const char* name) {
    static void* library = dlopen("libxcb-randr.so.0", RTLD_LAZY | RTLD_LOCAL);
    return reinterpret_cast<Function>(dlsym(library, name));
}

} // namespace

extern "C" __attribute__((visibility("default"))) xcb_randr_get_output_info_cookie_t
xcb_randr_get_output_info(xcb_connection_t* c, xcb_randr_output_t output,
                          xcb_timestamp_t timestamp) {
    static const auto function =
        real<decltype(&xcb_randr_get_output_info)>("xcb_randr_get_output_info");
    return function(c, orvane::test::vanishing(output, "info"), timestamp);
}

extern "C" __attribute__((visibility("default"))) xcb_randr_get_output_property_cookie_t
xcb_randr_get_output_property(xcb_connection_t* c, xcb_randr_output_t output, xcb_atom_t property,
                              xcb_atom_t type, uint32_t offset, uint32_t length, uint8_t remove,
                              uint8_t pending) {
    static const auto function =
        real<decltype(&xcb_randr_get_output_property)>("xcb_randr_get_output_property");
    return function(c, orvane::test::vanishing(output, "property"), property, type, offset, length,
                    remove, pending);
}
