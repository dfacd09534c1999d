#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

// The Xlib side of the X11 display server: libX11 and libXrandr bound at run time, and the
// error handlers that turn X errors and a lost connection into results instead of an exit.
namespace orvane::xlib {

// The functions of libX11 and libXrandr Orvane calls, bound with dlsym. XSetIOErrorExitHandler
// (libX11 1.7 and later) is the one that may be missing: without it a broken connection still
// ends the process, as Xlib always did.
struct XFunctions {
    decltype(&::XOpenDisplay) openDisplay = nullptr;
    decltype(&::XCloseDisplay) closeDisplay = nullptr;
    decltype(&::XDefaultScreen) defaultScreen = nullptr;
    decltype(&::XRootWindow) rootWindow = nullptr;
    decltype(&::XDisplayWidthMM) displayWidthMM = nullptr;
    decltype(&::XDisplayHeightMM) displayHeightMM = nullptr;
    decltype(&::XGetGeometry) getGeometry = nullptr;
    decltype(&::XSetErrorHandler) setErrorHandler = nullptr;
    decltype(&::XSetIOErrorHandler) setIOErrorHandler = nullptr;
    decltype(&::XSetIOErrorExitHandler) setIOErrorExitHandler = nullptr;
    decltype(&::XGrabServer) grabServer = nullptr;
    decltype(&::XUngrabServer) ungrabServer = nullptr;
    decltype(&::XSync) sync = nullptr;
    decltype(&::XFree) free = nullptr;
    decltype(&::XInternAtoms) internAtoms = nullptr;
    decltype(&::XPending) pending = nullptr;
    decltype(&::XNextEvent) nextEvent = nullptr;
    decltype(&::XRRQueryExtension) queryExtension = nullptr;
    decltype(&::XRRQueryVersion) queryVersion = nullptr;
    decltype(&::XRRSelectInput) selectInput = nullptr;
    decltype(&::XRRUpdateConfiguration) updateConfiguration = nullptr;
    decltype(&::XRRGetScreenResourcesCurrent) getScreenResourcesCurrent = nullptr;
    decltype(&::XRRFreeScreenResources) freeScreenResources = nullptr;
    decltype(&::XRRGetOutputInfo) getOutputInfo = nullptr;
    decltype(&::XRRFreeOutputInfo) freeOutputInfo = nullptr;
    decltype(&::XRRGetCrtcInfo) getCrtcInfo = nullptr;
    decltype(&::XRRFreeCrtcInfo) freeCrtcInfo = nullptr;
    decltype(&::XRRGetOutputPrimary) getOutputPrimary = nullptr;
    decltype(&::XRRSetOutputPrimary) setOutputPrimary = nullptr;
    decltype(&::XRRGetOutputProperty) getOutputProperty = nullptr;
    decltype(&::XRRGetScreenSizeRange) getScreenSizeRange = nullptr;
    decltype(&::XRRSetScreenSize) setScreenSize = nullptr;
    decltype(&::XRRSetCrtcConfig) setCrtcConfig = nullptr;
};

// The functions bindX requires of each library, for telling without loading them whether it
// would bind them all (libraryDefines).
extern const std::vector<std::string> requiredOfX11;
extern const std::vector<std::string> requiredOfXrandr;

// Opens both libraries, `x11` and `xrandr`, and binds every function; no value when anything
// required is missing. Libraries are never closed: Xlib keeps pointers into them in every
// Display.
std::optional<XFunctions> bindX(const std::string& x11, const std::string& xrandr);

// Ours record the errors of the operation in progress on one of our connections, and mark a
// connection whose server went away as dead, instead of ending the process. Errors on other
// connections (a toolkit's) go to the handler that was there before.
struct ErrorTraps {
    std::set<Display*> ours;
    std::set<Display*> dead;
    Display* trapping = nullptr;
    // The error codes of `trapping` so far, in order.
    std::vector<int> errors;
    XErrorHandler previous = nullptr;
    XIOErrorHandler previousIO = nullptr;
};

// The one set of traps of the process (Xlib's handlers are global to it).
ErrorTraps& traps();

// Ours; see HandlerScope. onXIOErrorExit marks the connection dead so that Xlib returns to the
// caller (libX11 1.7 and later) instead of ending the process.
int onXError(Display* display, XErrorEvent* event);
int onXIOError(Display* display);
void onXIOErrorExit(Display* display, void*);

// Xlib's error handlers are global to the process, and a toolkit in the same process sets its
// own whenever it likes (Qt's xcb platform does when it starts). So ours are set only around
// each stretch of work on our connection, and the ones found there are put back after it:
// neither side then takes the other's errors. Scopes may nest.
class HandlerScope {
public:
    explicit HandlerScope(const XFunctions& x)
        : x_(x), outerPrevious_(traps().previous), outerPreviousIO_(traps().previousIO) {
        found_ = x_.setErrorHandler(onXError);
        foundIO_ = x_.setIOErrorHandler(onXIOError);
        if (found_ != onXError) {
            traps().previous = found_;
        }
        if (foundIO_ != onXIOError) {
            traps().previousIO = foundIO_;
        }
    }
    ~HandlerScope() {
        x_.setErrorHandler(found_);
        x_.setIOErrorHandler(foundIO_);
        traps().previous = outerPrevious_;
        traps().previousIO = outerPreviousIO_;
    }
    HandlerScope(const HandlerScope&) = delete;
    HandlerScope& operator=(const HandlerScope&) = delete;

private:
    const XFunctions& x_;
    XErrorHandler found_ = nullptr;
    XIOErrorHandler foundIO_ = nullptr;
    XErrorHandler outerPrevious_;
    XIOErrorHandler outerPreviousIO_;
};

} // namespace orvane::xlib
