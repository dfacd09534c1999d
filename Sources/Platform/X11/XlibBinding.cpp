/*
 * Binds libX11 and libXrandr at run time and supplies the callbacks Xlib runs when a request fails
 * or a connection breaks. bindX resolves symbols into a function table that is handed out only
 * when every required one was found. The callbacks share the single ErrorTraps behind traps():
 * membership in `ours` decides whether an event is absorbed here or passed to the handler saved in
 * `previous` or `previousIO`. A connection therefore has to be in `ours` before its errors can be
 * caught, and `trapping` has to name it before their codes are kept.
 */
#include "Platform/X11/XlibBinding.hpp"

#include "Platform/Linux/BindSymbol.hpp"

#include <dlfcn.h>

namespace orvane::xlib {

// Keep both lists in step with the checked bindSymbol chain in bindX: a name in only one of the
// two places makes the advance check and the real binding disagree. XSetIOErrorExitHandler is left
// out because bindX succeeds without it.
const std::vector<std::string> requiredOfX11 = {
    "XOpenDisplay", "XCloseDisplay",    "XDefaultScreen",
    "XRootWindow",  "XDisplayWidthMM",  "XDisplayHeightMM",
    "XGetGeometry", "XSetErrorHandler", "XSetIOErrorHandler",
    "XGrabServer",  "XUngrabServer",    "XSync",
    "XFree",        "XInternAtoms",     "XPending",
    "XNextEvent"};
const std::vector<std::string> requiredOfXrandr = {"XRRQueryExtension",
                                                   "XRRQueryVersion",
                                                   "XRRSelectInput",
                                                   "XRRUpdateConfiguration",
                                                   "XRRGetScreenResourcesCurrent",
                                                   "XRRFreeScreenResources",
                                                   "XRRGetOutputInfo",
                                                   "XRRFreeOutputInfo",
                                                   "XRRGetCrtcInfo",
                                                   "XRRFreeCrtcInfo",
                                                   "XRRGetOutputPrimary",
                                                   "XRRSetOutputPrimary",
                                                   "XRRGetOutputProperty",
                                                   "XRRGetScreenSizeRange",
                                                   "XRRSetScreenSize",
                                                   "XRRSetCrtcConfig"};

std::optional<XFunctions> bindX(const std::string& x11Library, const std::string& xrandrLibrary) {
    void* x11 = dlopen(x11Library.c_str(), RTLD_LAZY | RTLD_LOCAL);
    if (x11 == nullptr) {
        return std::nullopt;
    }
    void* xrandr = dlopen(xrandrLibrary.c_str(), RTLD_LAZY | RTLD_LOCAL);
    if (xrandr == nullptr) {
        return std::nullopt;
    }
    XFunctions f;
    // The chain stops at the first symbol that fails to bind, leaving the later pointers null, so
    // a partly filled table must not reach a caller.
    const bool complete =
        bindSymbol(x11, "XOpenDisplay", f.openDisplay) &&
        bindSymbol(x11, "XCloseDisplay", f.closeDisplay) &&
        bindSymbol(x11, "XDefaultScreen", f.defaultScreen) &&
        bindSymbol(x11, "XRootWindow", f.rootWindow) &&
        bindSymbol(x11, "XDisplayWidthMM", f.displayWidthMM) &&
        bindSymbol(x11, "XDisplayHeightMM", f.displayHeightMM) &&
        bindSymbol(x11, "XGetGeometry", f.getGeometry) &&
        bindSymbol(x11, "XSetErrorHandler", f.setErrorHandler) &&
        bindSymbol(x11, "XSetIOErrorHandler", f.setIOErrorHandler) &&
        bindSymbol(x11, "XGrabServer", f.grabServer) &&
        bindSymbol(x11, "XUngrabServer", f.ungrabServer) && bindSymbol(x11, "XSync", f.sync) &&
        bindSymbol(x11, "XFree", f.free) && bindSymbol(x11, "XInternAtoms", f.internAtoms) &&
        bindSymbol(x11, "XPending", f.pending) && bindSymbol(x11, "XNextEvent", f.nextEvent) &&
        bindSymbol(xrandr, "XRRQueryExtension", f.queryExtension) &&
        bindSymbol(xrandr, "XRRQueryVersion", f.queryVersion) &&
        bindSymbol(xrandr, "XRRSelectInput", f.selectInput) &&
        bindSymbol(xrandr, "XRRUpdateConfiguration", f.updateConfiguration) &&
        bindSymbol(xrandr, "XRRGetScreenResourcesCurrent", f.getScreenResourcesCurrent) &&
        bindSymbol(xrandr, "XRRFreeScreenResources", f.freeScreenResources) &&
        bindSymbol(xrandr, "XRRGetOutputInfo", f.getOutputInfo) &&
        bindSymbol(xrandr, "XRRFreeOutputInfo", f.freeOutputInfo) &&
        bindSymbol(xrandr, "XRRGetCrtcInfo", f.getCrtcInfo) &&
        bindSymbol(xrandr, "XRRFreeCrtcInfo", f.freeCrtcInfo) &&
        bindSymbol(xrandr, "XRRGetOutputPrimary", f.getOutputPrimary) &&
        bindSymbol(xrandr, "XRRSetOutputPrimary", f.setOutputPrimary) &&
        bindSymbol(xrandr, "XRRGetOutputProperty", f.getOutputProperty) &&
        bindSymbol(xrandr, "XRRGetScreenSizeRange", f.getScreenSizeRange) &&
        bindSymbol(xrandr, "XRRSetScreenSize", f.setScreenSize) &&
        bindSymbol(xrandr, "XRRSetCrtcConfig", f.setCrtcConfig);
    if (!complete) {
        return std::nullopt;
    }
    // Bound outside the chain with its result ignored, since older libX11 lacks it; callers must
    // test this pointer before using it.
    bindSymbol(x11, "XSetIOErrorExitHandler", f.setIOErrorExitHandler);
    return f;
}

ErrorTraps& traps() {
    // Xlib passes its error handlers no user data, so they need this process-wide object to find
    // their state; it is built on the first call.
    static ErrorTraps instance;
    return instance;
}

int onXError(Display* display, XErrorEvent* event) {
    ErrorTraps& t = traps();
    if (t.ours.count(display) != 0) {
        // An error on one of our connections that is not being trapped is swallowed without a
        // record. With A and B in `ours` and `trapping` set to A, an error on B leaves `errors`
        // unchanged.
        if (display == t.trapping) {
            t.errors.push_back(event->error_code);
        }
        return 0;
    }
    return t.previous != nullptr ? t.previous(display, event) : 0;
}

int onXIOError(Display* display) {
    ErrorTraps& t = traps();
    if (t.ours.count(display) != 0) {
        // Returning does not by itself keep the process alive: Xlib then runs the connection's
        // exit handler, which by default exits.
        t.dead.insert(display);
        return 0;
    }
    return t.previousIO != nullptr ? t.previousIO(display) : 0;
}

// Xlib registers this handler per display, so no check against `ours` is made. onXIOError may have
// inserted the same display already; in a set the repeat changes nothing.
void onXIOErrorExit(Display* display, void*) {
    traps().dead.insert(display);
}

} // namespace orvane::xlib
