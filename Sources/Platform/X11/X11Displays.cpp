/*
 * Passes the display server calls on to the one X11Session it owns, adding only the text shown
 * when switching is unavailable. A switch starts with beginSwitch, names its configuration by
 * handle in setEnabled, and ends with completeForSession or cancelSwitch.
 */
#include "Platform/X11/X11Displays.hpp"

#include "OrvaneCore/Translation.hpp"
#include "Platform/X11/X11Session.hpp"

#include <memory>
#include <utility>

namespace orvane {

X11Displays::X11Displays(DefaultsStore& defaults) : X11Displays(defaults, Libraries{}) {}

X11Displays::X11Displays(DefaultsStore& defaults, Libraries libraries)
    : session_(std::make_unique<X11Session>(defaults, libraries)) {}

// Defined here because the header only declares X11Session, and unique_ptr needs the complete type
// to delete it; defaulted in the header, it would not compile for files that include only that.
X11Displays::~X11Displays() = default;

// Both fail when libX11 or libXrandr, or any function Orvane needs of them, is missing; that is
// read from their files, and neither is loaded.
std::optional<std::string> X11Displays::cannotSwitch() {
    if (session_->available()) {
        return std::nullopt;
    }
    return _("Display controls are unavailable: libX11 or libXrandr, or a function Orvane needs "
             "of them, is missing.");
}

bool X11Displays::listsSwitchedOff() {
    return session_->available();
}

DisplayListing X11Displays::displays() {
    return session_->displays();
}

std::vector<Screen> X11Displays::screens() {
    return session_->screens();
}

ConfigurationStart X11Displays::beginSwitch() {
    return session_->begin();
}

DisplayResult X11Displays::setEnabled(ConfigurationHandle handle, DisplayNumber display,
                                      bool enabled) {
    return session_->configure(handle, display, enabled);
}

DisplayResult X11Displays::completeForSession(ConfigurationHandle handle) {
    return session_->complete(handle);
}

void X11Displays::cancelSwitch(ConfigurationHandle handle) {
    session_->cancel(handle);
}

} // namespace orvane
