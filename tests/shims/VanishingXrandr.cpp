// Stands in for libXrandr in tests: an output named by ORVANE_TEST_VANISHING_OUTPUT (its XID in
// decimal) is asked for under an XID the server does not know, so that the server answers
// BadRROutput as for an output unplugged while the display list is read.
// ORVANE_TEST_VANISHING_REQUESTS chooses the requests: "info" (GetOutputInfo) or "property"
// (GetOutputProperty). Every other function is libXrandr's own, found through this library's
// dependency on it.
#include "VanishingOutput.hpp"

#include <X11/extensions/Xrandr.h>
#include <dlfcn.h>

namespace {

template <typename Function> Function real(const char* name) {
    static void* library = dlopen("libXrandr.so.2", RTLD_LAZY | RTLD_LOCAL);
    return reinterpret_cast<Function>(dlsym(library, name));
}

} // namespace

extern "C" __attribute__((visibility("default"))) XRROutputInfo*
XRRGetOutputInfo(Display* display, XRRScreenResources* resources, RROutput output) {
    static const auto function = real<decltype(&XRRGetOutputInfo)>("XRRGetOutputInfo");
    return function(display, resources, orvane::test::vanishing(output, "info"));
}

extern "C" __attribute__((visibility("default"))) int
XRRGetOutputProperty(Display* display, RROutput output, Atom property, long offset, long length,
                     Bool remove, Bool pending, Atom type, Atom* actualType, int* actualFormat,
                     unsigned long* items, unsigned long* after, unsigned char** data) {
    static const auto function = real<decltype(&XRRGetOutputProperty)>("XRRGetOutputProperty");
    return function(display, orvane::test::vanishing(output, "property"), property, offset, length,
                    remove, pending, type, actualType, actualFormat, items, after, data);
}
