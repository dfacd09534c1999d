#include "Orvane/Tray/TrayModule.hpp"

#include "OrvaneCore/Translation.hpp"
#include "Roots/Tray/TrayApplication.hpp"

#include <cstdio>
#include <exception>

// The only symbol the module exports. Nothing but plain C data crosses into the executable,
// which carries a C++ runtime of its own: no exception may leave, whatever happens inside.
extern "C" __attribute__((visibility("default"))) int orvaneTrayMain(int argc,
                                                                     char** argv) noexcept {
    try {
        return orvane::tray::run(argc, argv);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
    } catch (...) {
        std::fprintf(stderr, "%s\n",
                     orvane::_("Orvane stopped after a failure it could not name."));
    }
    return 1;
}

// The contract's type, checked where the symbol is defined.
static_assert(sizeof(orvane::tray_module::Entry) == sizeof(&orvaneTrayMain));
