#pragma once

#include "OrvaneCore/DefaultsStore.hpp"
#include "OrvaneCore/DisplayServer.hpp"
#include "Platform/Display/PendingConfigurations.hpp"
#include "Platform/X11/RandrModel.hpp"
#include "Platform/X11/RandrPlan.hpp"
#include "Platform/X11/RememberedPlaces.hpp"
#include "Platform/X11/X11Displays.hpp"
#include "Platform/X11/XcbRandrReader.hpp"
#include "Platform/X11/XlibBinding.hpp"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace orvane {

// One X connection with the last reading of its RandR state and the open configurations.
// X11Session.cpp connects and reads; X11Switching.cpp makes a switch and keeps what it needs to
// undo one (the places of outputs switched off, the screen's DPI).
class X11Session {
public:
    // Nothing is loaded yet: libX11 and libXrandr only for a switch (or a listing without
    // libxcb-randr), libxcb-randr for the first listing.
    X11Session(DefaultsStore& defaults, const X11Displays::Libraries& libraries)
        : defaults_(defaults), libraries_(libraries) {}

    ~X11Session() {
        if (display_ != nullptr) {
            close();
        }
    }

    // Whether libX11 and libXrandr would bind, told from their files: a listing does not load
    // them.
    bool available();

    // Lists the outputs the display list shows (randr::isListed), from a fresh reading.
    DisplayListing displays();

    // The lit outputs, from the last reading (a fresh one when there is none).
    std::vector<Screen> screens();

    const randr::Snapshot* current();
    ConfigurationStart begin();

    DisplayResult configure(ConfigurationHandle handle, DisplayNumber display, bool enabled);

    void cancel(ConfigurationHandle handle) { pending_.cancel(handle); }

    DisplayResult complete(ConfigurationHandle handle);

private:
    // Binds libX11 and libXrandr the first time they are needed.
    bool bindXlib();

    // Binds libxcb-randr the first time the list is read; none without it.
    randr::XcbRandrReader* reader();

    DisplayResult connect();

    bool lost() const { return display_ != nullptr && xlib::traps().dead.count(display_) != 0; }

    // Closes the connection. On a broken one Xlib only frees its memory: it no longer writes
    // to the socket once it has seen the I/O error.
    void close();

    // Runs `body` with errors of this connection recorded; returns the body's result, else the
    // first X error's code, or connectionLost when the server went away.
    template <typename Body> DisplayResult trapped(Body&& body) {
        xlib::HandlerScope scope(*x_);
        xlib::ErrorTraps& t = xlib::traps();
        t.trapping = display_;
        t.errors.clear();
        DisplayResult result = body();
        if (!lost()) {
            x_->sync(display_, False);
        }
        t.trapping = nullptr;
        if (lost()) {
            return randr::failure::connectionLost;
        }
        return result != 0 ? result : firstErrorSince(0);
    }

    // The code of the first error trapped since there were `mark` of them, 0 when none.
    static DisplayResult firstErrorSince(std::size_t mark);

    // Forgets the errors with `code` trapped since there were `mark`; whether there were any.
    // An output or CRTC that went away while it was read (unplugged during the reading) gives
    // such errors, and is then simply left out.
    static bool forget(std::size_t mark, int code);

    DisplayResult refresh();

    DisplayResult readListThroughXlib(randr::Snapshot& snapshot);

    // Reads outputs and CRTCs. `everything`: also all CRTCs, the primary output, the screen's
    // size and limits (what a switch needs); otherwise only what the display list shows.
    DisplayResult read(randr::Snapshot& snapshot, bool everything);

    void readProperties(randr::Output& output);

    // Takes the queued screen-change events into Xlib's screen size. XPending reads only what
    // has arrived; it does not wait for the server.
    void drainEvents();

    // The screen's size now. Xlib's cached size only follows the server through screen-change
    // events, so the queue is drained first (after a round trip, every change made before it
    // has sent its event); the pixel size is also asked of the server directly.
    randr::ScreenSize screenSize();

    // The places of the outputs Orvane switched off (RememberedPlaces); empty when none.
    nlohmann::json storedPlaces() const;

    // Stores `place` of the output on `connector` under `uuid`, or forgets what is stored
    // there when there is no place; also forgets the place stored under `superseded`.
    void remember(const std::string& uuid, const std::string& connector,
                  const std::optional<randr::RememberedOutput>& place,
                  const std::string& superseded);

    // The DPI to keep: the one stored, as long as the screen is still as Orvane last left it;
    // otherwise the screen's own (somebody else changed it).
    randr::ScreenSize dpiReference(const randr::ScreenSize& now) const;

    DisplayResult readForSwitch(randr::Snapshot& snapshot);

    DisplayResult apply(DisplayNumber display, bool enabled);

    bool tryRemember(const std::string& uuid, const std::string& connector,
                     const std::optional<randr::RememberedOutput>& place,
                     const std::string& superseded);

    void storeDpi(const randr::ScreenSize& reference, const randr::ScreenSize& applied);

    // Executes one step and waits for the server's answer: the screen-size and primary
    // requests have no reply, so only a round trip shows whether they were refused. Gives the
    // step's first X error, or its failure.
    DisplayResult executeChecked(const randr::Step& step);

    DisplayResult execute(const randr::Step& step);

    DefaultsStore& defaults_;
    const X11Displays::Libraries libraries_;
    std::optional<bool> available_;
    bool xlibTried_ = false;
    std::optional<xlib::XFunctions> x_;
    // Reads the display list when libxcb-randr is there; Xlib's connection is then opened only
    // to switch.
    bool readerTried_ = false;
    std::optional<randr::XcbRandrReader> reader_;
    Display* display_ = nullptr;
    int randrErrorBase_ = 0;
    Window root_ = None;
    Atom edidAtom_ = None;
    Atom connectorTypeAtom_ = None;
    Atom panelAtom_ = None;
    std::optional<randr::Snapshot> snapshot_;
    std::map<randr::Xid, randr::OutputIdentity> identities_;
    PendingConfigurations pending_;
};

} // namespace orvane
