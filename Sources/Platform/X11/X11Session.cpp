/*
 * Lists the outputs of an X server and keeps the last reading of its RandR state for later
 * questions. A listing runs through refresh(), which fills a new snapshot over libxcb-randr when
 * that binds and through Xlib otherwise, and then derives the identities that displays() and
 * screens() look up by output id. The Xlib path needs connect() first, since the reading methods
 * use the display, root window, error base and atoms it sets. X errors arrive out of band in the
 * shared traps, so the readers take marks in that list to tell whose error is whose. Configuration
 * requests are collected in pending_ and reach apply() through complete().
 */
#include "Platform/X11/X11Session.hpp"

#include "Platform/Linux/LibraryProbe.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <vector>

namespace orvane {
namespace {

using randr::Xid;
namespace failure = randr::failure;
using xlib::bindX;
using xlib::ErrorTraps;
using xlib::HandlerScope;
using xlib::onXIOErrorExit;
using xlib::requiredOfX11;
using xlib::requiredOfXrandr;
using xlib::traps;

// The totals include the blanking, which the pixel clock runs through as well: 148500000 / (2200 *
// 1125) is 60 frames a second, while the visible 1920 by 1080 would give a wrong, higher rate.
std::int64_t refreshOf(const XRRModeInfo& mode) {
    return randr::refreshMilliHz(mode.dotClock, mode.hTotal, mode.vTotal,
                                 (mode.modeFlags & RR_DoubleScan) != 0,
                                 (mode.modeFlags & RR_Interlace) != 0);
}

} // namespace

bool X11Session::available() {
    // The answer is kept for the life of the session, so a library installed later goes unnoticed.
    // Once Xlib is bound, the files need no probing.
    if (!available_) {
        available_ = x_.has_value() || (libraryDefines(libraries_.x11, requiredOfX11) &&
                                        libraryDefines(libraries_.xrandr, requiredOfXrandr));
    }
    return *available_;
}

DisplayListing X11Session::displays() {
    // A failed reading gives its code and no displays, rather than the previous list.
    if (const DisplayResult result = refresh(); result != 0) {
        return {result};
    }
    DisplayListing listing;
    for (const randr::Output& output : snapshot_->outputs) {
        if (!randr::isListed(*snapshot_, output)) {
            continue;
        }
        AttachedDisplay display{.number = output.id,
                                .builtIn = randr::isBuiltin(output),
                                .active = randr::isActive(*snapshot_, output.id),
                                .mirrored = randr::isMirrored(*snapshot_, output.id),
                                .connector = output.name};
        // An output without an identity is still listed, with its uuid left unset; screens()
        // leaves such an output out.
        if (const auto identity = identities_.find(output.id); identity != identities_.end()) {
            display.uuid = identity->second.uuid;
        }
        if (display.active) {
            // The CRTC can be missing although the output names one, when it vanished during the
            // reading; size and origin then stay at their defaults.
            if (const randr::Crtc* crtc = snapshot_->crtc(output.crtc)) {
                display.pixelsWide = crtc->width;
                display.pixelsHigh = crtc->height;
                display.origin = DesktopPoint{crtc->x, crtc->y};
            }
        }
        listing.displays.push_back(std::move(display));
    }
    return listing;
}

std::vector<Screen> X11Session::screens() {
    std::vector<Screen> screens;
    const randr::Snapshot* snapshot = current();
    // The return type has no room for an error code, so a failed reading looks the same as no lit
    // output.
    if (snapshot == nullptr) {
        return screens;
    }
    for (const randr::Output& output : snapshot->outputs) {
        const auto identity = identities_.find(output.id);
        if (identity != identities_.end() && randr::isActive(*snapshot, output.id)) {
            screens.push_back({output.id, identity->second.name});
        }
    }
    return screens;
}

// The pointer leads into snapshot_: the next refresh(), switch or close() replaces or clears what
// it points to, so it must not be kept across them.
const randr::Snapshot* X11Session::current() {
    if (!snapshot_ && refresh() != 0) {
        return nullptr;
    }
    return snapshot_ ? &*snapshot_ : nullptr;
}

ConfigurationStart X11Session::begin() {
    // Checked from the library files, so a configuration can be opened before any connection to
    // the server exists.
    if (!available()) {
        return {failure::unavailable, std::nullopt};
    }
    return {0, pending_.open()};
}

DisplayResult X11Session::configure(ConfigurationHandle handle, DisplayNumber display,
                                    bool enabled) {
    // This records the wish; the server hears of it in complete().
    return pending_.add(handle, display, enabled) ? 0 : failure::unknownTransaction;
}

DisplayResult X11Session::complete(ConfigurationHandle handle) {
    return pending_.complete(
        handle, failure::unknownTransaction,
        [this](DisplayNumber display, bool enabled) { return apply(display, enabled); });
}

bool X11Session::bindXlib() {
    if (!xlibTried_) {
        // Set before the attempt, so a failed binding is not tried again and later calls answer
        // from x_ alone.
        xlibTried_ = true;
        if (available()) {
            x_ = bindX(libraries_.x11, libraries_.xrandr);
        }
    }
    return x_.has_value();
}

// Null sends refresh() to the Xlib path. That choice rests on the binding alone: once the reader
// is bound, its failures are returned to the caller and not retried through Xlib.
randr::XcbRandrReader* X11Session::reader() {
    if (!readerTried_) {
        readerTried_ = true;
        if (available()) {
            reader_ = randr::XcbRandrReader::bind({libraries_.xcb, libraries_.xcbRandr});
        }
    }
    return reader_ ? &*reader_ : nullptr;
}

DisplayResult X11Session::connect() {
    if (!bindXlib()) {
        return failure::unavailable;
    }
    // Held until the return, so that opening the connection and the first requests on it run
    // inside the scope too.
    HandlerScope scope(*x_);
    if (display_ != nullptr && traps().dead.count(display_) != 0) {
        // The server went away; a new one may be there now.
        close();
    }
    if (display_ != nullptr) {
        return 0;
    }
    ErrorTraps& t = traps();
    Display* display = x_->openDisplay(nullptr);
    if (display == nullptr) {
        return failure::noServer;
    }
    // Entered before the first request on this connection, and taken out again below if the
    // connection is given up.
    t.ours.insert(display);
    // By default Xlib ends the process after an I/O error; this handler replaces that step. Not
    // every libX11 has the function, hence the null test.
    if (x_->setIOErrorExitHandler != nullptr) {
        x_->setIOErrorExitHandler(display, onXIOErrorExit, nullptr);
    }
    int eventBase = 0;
    int errorBase = 0;
    int major = 0;
    int minor = 0;
    // RandR 1.3 brought the current-resources and primary-output requests that read() makes. 1.2
    // is turned away; 1.3 and 2.0 pass.
    if (!x_->queryExtension(display, &eventBase, &errorBase) ||
        !x_->queryVersion(display, &major, &minor) || major < 1 || (major == 1 && minor < 3)) {
        t.ours.erase(display);
        x_->closeDisplay(display);
        return failure::noRandr;
    }
    // Stored once the version check has passed: after an earlier failure display_ is still null
    // and the next call starts afresh.
    display_ = display;
    randrErrorBase_ = errorBase;
    root_ = x_->rootWindow(display, x_->defaultScreen(display));
    Atom atoms[3] = {};
    // Xlib declares the names as plain char pointers, hence the casts. The order must match the
    // three reads from `atoms` below.
    char* names[3] = {const_cast<char*>("EDID"), const_cast<char*>("ConnectorType"),
                      const_cast<char*>("Panel")};
    x_->internAtoms(display, names, 3, False, atoms);
    edidAtom_ = atoms[0];
    connectorTypeAtom_ = atoms[1];
    panelAtom_ = atoms[2];
    // Screen-change events keep Xlib's idea of the screen's size (and millimetres) true.
    x_->selectInput(display, root_, RRScreenChangeNotifyMask);
    // If the server died during the setup, display_ stays set but marked dead, and the next
    // connect() closes it and opens another.
    return lost() ? failure::connectionLost : 0;
}

// Needs x_ bound and display_ open; both callers check the latter.
void X11Session::close() {
    HandlerScope scope(*x_);
    x_->closeDisplay(display_);
    traps().ours.erase(display_);
    // A later connection may be given the same address. An entry left in `dead` would make that
    // new connection look lost from the start.
    traps().dead.erase(display_);
    display_ = nullptr;
    snapshot_.reset();
}

DisplayResult X11Session::firstErrorSince(std::size_t mark) {
    const auto& errors = traps().errors;
    // With errors {3, 9, 8} and a mark of 2 the result is 8; with a mark of 3 it is 0.
    return errors.size() > mark ? errors[mark] : 0;
}

bool X11Session::forget(std::size_t mark, int code) {
    auto& errors = traps().errors;
    const auto first = errors.begin() + static_cast<std::ptrdiff_t>(mark);
    // Errors before the mark are not touched and the others keep their order, which
    // firstErrorSince() relies on. With errors {8, 150, 9, 150}, a mark of 1 and code 150, the
    // list becomes {8, 9} and the result is true.
    const auto kept = std::remove(first, errors.end(), code);
    const bool found = kept != errors.end();
    errors.erase(kept, errors.end());
    return found;
}

DisplayResult X11Session::refresh() {
    // Filled apart from snapshot_, so a reading that fails halfway is never seen by current().
    randr::Snapshot snapshot;
    // From the defaults the store keeps in memory: no more round trips for the list.
    snapshot.switchedOff = randr::switchedOffConnectors(storedPlaces());
    randr::XcbRandrReader* xcb = reader();
    const DisplayResult result = xcb ? xcb->read(snapshot) : readListThroughXlib(snapshot);
    if (result != 0) {
        // Dropping the old reading makes the next current() try again instead of answering from
        // stale state.
        snapshot_.reset();
        return result;
    }
    snapshot_ = std::move(snapshot);
    // Must follow the move, as the identities have to belong to the snapshot they are looked up
    // with.
    identities_ = randr::identify(*snapshot_);
    return 0;
}

DisplayResult X11Session::readListThroughXlib(randr::Snapshot& snapshot) {
    // Has to come before trapped(), which uses x_ and display_ without a check.
    if (const DisplayResult result = connect(); result != 0) {
        return result;
    }
    return trapped([&] {
        const DisplayResult result = read(snapshot, false);
        if (result == 0) {
            // A long-running process lists often and switches rarely: keep the queue short.
            drainEvents();
        }
        return result;
    });
}

// Runs inside trapped(), with the connection open. An X error other than a vanished output or CRTC
// does not stop it: the error stays in the traps for the caller to find, while the result here can
// still be 0.
DisplayResult X11Session::read(randr::Snapshot& snapshot, bool everything) {
    // The "current" request returns what the server already knows; the plain one may probe the
    // hardware, which is slow and can make the screens flicker.
    XRRScreenResources* resources = x_->getScreenResourcesCurrent(display_, root_);
    if (resources == nullptr) {
        return lost() ? failure::connectionLost : failure::noRandr;
    }
    // Modes go in before the outputs because mayBeListed() is handed the snapshot while it is
    // still being filled.
    for (int i = 0; i < resources->nmode; ++i) {
        const XRRModeInfo& mode = resources->modes[i];
        snapshot.modes.push_back(
            {static_cast<Xid>(mode.id), mode.width, mode.height, refreshOf(mode)});
    }
    std::set<RRCrtc> wanted;
    const int badOutput = randrErrorBase_ + BadRROutput;
    for (int i = 0; i < resources->noutput && !lost(); ++i) {
        // Marks where this output's errors begin, so that forget() cannot remove those of an
        // earlier one.
        const std::size_t mark = traps().errors.size();
        XRROutputInfo* info = x_->getOutputInfo(display_, resources, resources->outputs[i]);
        if (info == nullptr) {
            forget(mark, badOutput);
            continue;
        }
        randr::Output output;
        output.id = static_cast<Xid>(resources->outputs[i]);
        output.name.assign(info->name, static_cast<std::size_t>(info->nameLen));
        output.connected = info->connection == RR_Connected;
        output.crtc = static_cast<Xid>(info->crtc);
        for (int c = 0; c < info->ncrtc; ++c) {
            output.crtcs.push_back(static_cast<Xid>(info->crtcs[c]));
        }
        for (int m = 0; m < info->nmode; ++m) {
            output.modes.push_back(static_cast<Xid>(info->modes[m]));
        }
        output.preferredCount = info->npreferred;
        x_->freeOutputInfo(info);
        // Properties cost further round trips, so they are read just for outputs that can show up
        // in the list. The others still enter the snapshot, without an EDID.
        if (randr::mayBeListed(snapshot, output)) {
            readProperties(output);
            // The output went away between its info and its properties: half a description is
            // worse than none.
            if (forget(mark, badOutput)) {
                continue;
            }
            if (output.crtc != 0) {
                wanted.insert(output.crtc);
            }
        }
        snapshot.outputs.push_back(std::move(output));
    }
    for (int i = 0; i < resources->ncrtc && !lost(); ++i) {
        const RRCrtc id = resources->crtcs[i];
        if (!everything && wanted.count(id) == 0) {
            continue;
        }
        const std::size_t mark = traps().errors.size();
        XRRCrtcInfo* info = x_->getCrtcInfo(display_, resources, id);
        if (info == nullptr) {
            forget(mark, randrErrorBase_ + BadRRCrtc);
            continue;
        }
        randr::Crtc crtc;
        crtc.id = static_cast<Xid>(id);
        crtc.x = info->x;
        crtc.y = info->y;
        crtc.width = info->width;
        crtc.height = info->height;
        crtc.mode = static_cast<Xid>(info->mode);
        crtc.rotation = info->rotation;
        crtc.rotations = info->rotations;
        for (int o = 0; o < info->noutput; ++o) {
            crtc.outputs.push_back(static_cast<Xid>(info->outputs[o]));
        }
        x_->freeCrtcInfo(info);
        snapshot.crtcs.push_back(std::move(crtc));
    }
    // Freed this late because the output and CRTC requests above take it as an argument.
    x_->freeScreenResources(resources);
    if (everything && !lost()) {
        snapshot.primary = static_cast<Xid>(x_->getOutputPrimary(display_, root_));
        int minWidth = 0;
        int minHeight = 0;
        int maxWidth = 0;
        int maxHeight = 0;
        if (x_->getScreenSizeRange(display_, root_, &minWidth, &minHeight, &maxWidth, &maxHeight)) {
            snapshot.minWidth = static_cast<std::uint32_t>(minWidth);
            snapshot.minHeight = static_cast<std::uint32_t>(minHeight);
            snapshot.maxWidth = static_cast<std::uint32_t>(maxWidth);
            snapshot.maxHeight = static_cast<std::uint32_t>(maxHeight);
        }
        snapshot.screen = screenSize();
    }
    return lost() ? failure::connectionLost : 0;
}

void X11Session::readProperties(randr::Output& output) {
    Atom type = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    // The base block is all that names a monitor: 128 bytes, 32 units of 4.
    if (x_->getOutputProperty(display_, output.id, edidAtom_, 0, 32, False, False, AnyPropertyType,
                              &type, &format, &items, &after, &data) == Success &&
        data != nullptr) {
        // In format 8 an item is one byte, so `items` is the length. A missing property comes back
        // with type None and fails this test.
        if (type == XA_INTEGER && format == 8) {
            output.edid.emplace(data, data + items);
        }
    }
    // Xlib may allocate a buffer even for a property that is not used, so it is freed whatever the
    // type was, and cleared for the second call.
    if (data != nullptr) {
        x_->free(data);
        data = nullptr;
    }
    if (randr::isBuiltin(output)) {
        return;
    }
    if (x_->getOutputProperty(display_, output.id, connectorTypeAtom_, 0, 1, False, False, XA_ATOM,
                              &type, &format, &items, &after, &data) == Success &&
        data != nullptr) {
        // Xlib hands format 32 data over as an array of longs, even where a long has 8 bytes. Atom
        // is an unsigned long, so one can be read in place.
        if (type == XA_ATOM && format == 32 && items == 1 &&
            *reinterpret_cast<Atom*>(data) == panelAtom_) {
            output.connectorType = "Panel";
        }
    }
    if (data != nullptr) {
        x_->free(data);
    }
}

void X11Session::drainEvents() {
    // The connection can break while events are taken, so it is looked at again before each one.
    while (!lost() && x_->pending(display_) > 0) {
        XEvent event;
        x_->nextEvent(display_, &event);
        x_->updateConfiguration(&event);
    }
}

randr::ScreenSize X11Session::screenSize() {
    x_->sync(display_, False);
    drainEvents();
    const int screen = x_->defaultScreen(display_);
    randr::ScreenSize size;
    Window root = None;
    int x = 0;
    int y = 0;
    unsigned width = 0;
    unsigned height = 0;
    unsigned border = 0;
    unsigned depth = 0;
    if (x_->getGeometry(display_, root_, &root, &x, &y, &width, &height, &border, &depth)) {
        size.width = width;
        size.height = height;
    }
    // Clamped before the cast, as a negative value would turn into a huge unsigned one: -1 would
    // become 4294967295.
    size.mmWidth = static_cast<std::uint32_t>(std::max(0, x_->displayWidthMM(display_, screen)));
    size.mmHeight = static_cast<std::uint32_t>(std::max(0, x_->displayHeightMM(display_, screen)));
    return size;
}

} // namespace orvane
