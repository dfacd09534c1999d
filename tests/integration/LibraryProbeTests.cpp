#include "Platform/Linux/LibraryProbe.hpp"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <string>
#include <vector>

namespace orvane {
namespace {

// What dlopen and dlsym say: the answer the probe must give without loading anything.
bool loads(const std::string& name, const std::vector<std::string>& symbols) {
    void* library = dlopen(name.c_str(), RTLD_LAZY | RTLD_LOCAL);
    if (library == nullptr) {
        return false;
    }
    bool all = true;
    for (const auto& symbol : symbols) {
        all = all && dlsym(library, symbol.c_str()) != nullptr;
    }
    dlclose(library);
    return all;
}

TEST(LibraryProbe, AgreesWithTheLoaderWithoutLoading) {
    const std::vector<std::string> xlib = {"XOpenDisplay", "XSync", "XSetIOErrorHandler"};
    const std::vector<std::string> xrandr = {"XRRQueryVersion", "XRRSetCrtcConfig"};
    const struct {
        std::string name;
        std::vector<std::string> symbols;
        bool expected;
    } cases[] = {
        {"libX11.so.6", xlib, true},
        {"libXrandr.so.2", xrandr, true},
        // A function of a library it needs, as dlsym finds it through the handle.
        {"libXrandr.so.2", {"XRRQueryVersion", "XOpenDisplay"}, true},
        // The test's stand-in defines a few functions itself and takes the rest from the real
        // library, which it needs.
        {ORVANE_VANISHING_XRANDR, xrandr, true},
        {"libXrandr-missing.so.2", xrandr, false},
        {"libm.so.6", xrandr, false},
        {"libX11.so.6", {"XOpenDisplay", "XNoSuchFunction"}, false},
        // libX11 needs libxcb, not the other way round.
        {"libxcb.so.1", {"XOpenDisplay"}, false},
        {"/nowhere/libX11.so.6", xlib, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const bool wasLoaded = dlopen(c.name.c_str(), RTLD_LAZY | RTLD_NOLOAD) != nullptr;
        EXPECT_EQ(libraryDefines(c.name, c.symbols), c.expected);
        if (!wasLoaded) {
            EXPECT_EQ(dlopen(c.name.c_str(), RTLD_LAZY | RTLD_NOLOAD), nullptr)
                << "the probe loaded the library";
        }
        EXPECT_EQ(loads(c.name, c.symbols), c.expected) << "the loader disagrees";
    }
}

} // namespace
} // namespace orvane
