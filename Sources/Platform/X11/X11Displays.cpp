#include "Platform/X11/X11Displays.hpp"

#include "Platform/Display/PendingConfigurations.hpp"
#include "Platform/Linux/LibraryProbe.hpp"
#include "Platform/X11/RandrModel.hpp"
#include "Platform/X11/RandrPlan.hpp"
#include "Platform/X11/RememberedPlaces.hpp"
#include "Platform/X11/XcbRandrReader.hpp"
#include "Platform/X11/XlibBinding.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <set>
#include <vector>

namespace orvane {
namespace {

using randr::Xid;
namespace failure = randr::failure;

constexpr const char* outputStatesKey = "x11OutputStates";
constexpr const char* screenDpiKey = "x11ScreenDpi";

using xlib::bindX;
using xlib::ErrorTraps;
using xlib::HandlerScope;
using xlib::onXIOErrorExit;
using xlib::requiredOfX11;
using xlib::requiredOfXrandr;
using xlib::traps;
using xlib::XFunctions;

std::int64_t refreshOf(const XRRModeInfo& mode) {
    return randr::refreshMilliHz(mode.dotClock, mode.hTotal, mode.vTotal,
                                 (mode.modeFlags & RR_DoubleScan) != 0,
                                 (mode.modeFlags & RR_Interlace) != 0);
}

std::vector<std::int64_t> sizeArray(const randr::ScreenSize& size) {
    return {size.width, size.height, size.mmWidth, size.mmHeight};
}

} // namespace

// One X connection with the last reading of its RandR state and the open configurations.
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
    bool available() {
        if (!available_) {
            available_ = x_.has_value() || (libraryDefines(libraries_.x11, requiredOfX11) &&
                                            libraryDefines(libraries_.xrandr, requiredOfXrandr));
        }
        return *available_;
    }

    // Lists the outputs the display list shows (randr::isListed), from a fresh reading.
    DisplayListing displays() {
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
            if (const auto identity = identities_.find(output.id); identity != identities_.end()) {
                display.uuid = identity->second.uuid;
            }
            if (display.active) {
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

    // The lit outputs, from the last reading (a fresh one when there is none).
    std::vector<Screen> screens() {
        std::vector<Screen> screens;
        const randr::Snapshot* snapshot = current();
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

    const randr::Snapshot* current() {
        if (!snapshot_ && refresh() != 0) {
            return nullptr;
        }
        return snapshot_ ? &*snapshot_ : nullptr;
    }
    ConfigurationStart begin() {
        if (!available()) {
            return {failure::unavailable, std::nullopt};
        }
        return {0, pending_.open()};
    }

    DisplayResult configure(ConfigurationHandle handle, DisplayNumber display, bool enabled) {
        return pending_.add(handle, display, enabled) ? 0 : failure::unknownTransaction;
    }

    void cancel(ConfigurationHandle handle) { pending_.cancel(handle); }

    DisplayResult complete(ConfigurationHandle handle) {
        return pending_.complete(
            handle, failure::unknownTransaction,
            [this](DisplayNumber display, bool enabled) { return apply(display, enabled); });
    }

private:
    // Binds libX11 and libXrandr the first time they are needed.
    bool bindXlib() {
        if (!xlibTried_) {
            xlibTried_ = true;
            if (available()) {
                x_ = bindX(libraries_.x11, libraries_.xrandr);
            }
        }
        return x_.has_value();
    }

    // Binds libxcb-randr the first time the list is read; none without it.
    randr::XcbRandrReader* reader() {
        if (!readerTried_) {
            readerTried_ = true;
            if (available()) {
                reader_ = randr::XcbRandrReader::bind({libraries_.xcb, libraries_.xcbRandr});
            }
        }
        return reader_ ? &*reader_ : nullptr;
    }

    DisplayResult connect() {
        if (!bindXlib()) {
            return failure::unavailable;
        }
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
        t.ours.insert(display);
        if (x_->setIOErrorExitHandler != nullptr) {
            x_->setIOErrorExitHandler(display, onXIOErrorExit, nullptr);
        }
        int eventBase = 0;
        int errorBase = 0;
        int major = 0;
        int minor = 0;
        if (!x_->queryExtension(display, &eventBase, &errorBase) ||
            !x_->queryVersion(display, &major, &minor) || major < 1 || (major == 1 && minor < 3)) {
            t.ours.erase(display);
            x_->closeDisplay(display);
            return failure::noRandr;
        }
        display_ = display;
        randrErrorBase_ = errorBase;
        root_ = x_->rootWindow(display, x_->defaultScreen(display));
        Atom atoms[3] = {};
        char* names[3] = {const_cast<char*>("EDID"), const_cast<char*>("ConnectorType"),
                          const_cast<char*>("Panel")};
        x_->internAtoms(display, names, 3, False, atoms);
        edidAtom_ = atoms[0];
        connectorTypeAtom_ = atoms[1];
        panelAtom_ = atoms[2];
        // Screen-change events keep Xlib's idea of the screen's size (and millimetres) true.
        x_->selectInput(display, root_, RRScreenChangeNotifyMask);
        return lost() ? failure::connectionLost : 0;
    }

    bool lost() const { return display_ != nullptr && traps().dead.count(display_) != 0; }

    // Closes the connection. On a broken one Xlib only frees its memory: it no longer writes
    // to the socket once it has seen the I/O error.
    void close() {
        HandlerScope scope(*x_);
        x_->closeDisplay(display_);
        traps().ours.erase(display_);
        traps().dead.erase(display_);
        display_ = nullptr;
        snapshot_.reset();
    }

    // Runs `body` with errors of this connection recorded; returns the body's result, else the
    // first X error's code, or connectionLost when the server went away.
    template <typename Body> DisplayResult trapped(Body&& body) {
        HandlerScope scope(*x_);
        ErrorTraps& t = traps();
        t.trapping = display_;
        t.errors.clear();
        DisplayResult result = body();
        if (!lost()) {
            x_->sync(display_, False);
        }
        t.trapping = nullptr;
        if (lost()) {
            return failure::connectionLost;
        }
        return result != 0 ? result : firstErrorSince(0);
    }

    // The code of the first error trapped since there were `mark` of them, 0 when none.
    static DisplayResult firstErrorSince(std::size_t mark) {
        const auto& errors = traps().errors;
        return errors.size() > mark ? errors[mark] : 0;
    }

    // Forgets the errors with `code` trapped since there were `mark`; whether there were any.
    // An output or CRTC that went away while it was read (unplugged during the reading) gives
    // such errors, and is then simply left out.
    static bool forget(std::size_t mark, int code) {
        auto& errors = traps().errors;
        const auto first = errors.begin() + static_cast<std::ptrdiff_t>(mark);
        const auto kept = std::remove(first, errors.end(), code);
        const bool found = kept != errors.end();
        errors.erase(kept, errors.end());
        return found;
    }

    DisplayResult refresh() {
        randr::Snapshot snapshot;
        // From the defaults the store keeps in memory: no more round trips for the list.
        snapshot.switchedOff = randr::switchedOffConnectors(storedPlaces());
        randr::XcbRandrReader* xcb = reader();
        const DisplayResult result = xcb ? xcb->read(snapshot) : readListThroughXlib(snapshot);
        if (result != 0) {
            snapshot_.reset();
            return result;
        }
        snapshot_ = std::move(snapshot);
        identities_ = randr::identify(*snapshot_);
        return 0;
    }

    DisplayResult readListThroughXlib(randr::Snapshot& snapshot) {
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

    // Reads outputs and CRTCs. `everything`: also all CRTCs, the primary output, the screen's
    // size and limits (what a switch needs); otherwise only what the display list shows.
    DisplayResult read(randr::Snapshot& snapshot, bool everything) {
        XRRScreenResources* resources = x_->getScreenResourcesCurrent(display_, root_);
        if (resources == nullptr) {
            return lost() ? failure::connectionLost : failure::noRandr;
        }
        for (int i = 0; i < resources->nmode; ++i) {
            const XRRModeInfo& mode = resources->modes[i];
            snapshot.modes.push_back(
                {static_cast<Xid>(mode.id), mode.width, mode.height, refreshOf(mode)});
        }
        std::set<RRCrtc> wanted;
        const int badOutput = randrErrorBase_ + BadRROutput;
        for (int i = 0; i < resources->noutput && !lost(); ++i) {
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
            if (randr::mayBeListed(snapshot, output)) {
                readProperties(output);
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
        x_->freeScreenResources(resources);
        if (everything && !lost()) {
            snapshot.primary = static_cast<Xid>(x_->getOutputPrimary(display_, root_));
            int minWidth = 0;
            int minHeight = 0;
            int maxWidth = 0;
            int maxHeight = 0;
            if (x_->getScreenSizeRange(display_, root_, &minWidth, &minHeight, &maxWidth,
                                       &maxHeight)) {
                snapshot.minWidth = static_cast<std::uint32_t>(minWidth);
                snapshot.minHeight = static_cast<std::uint32_t>(minHeight);
                snapshot.maxWidth = static_cast<std::uint32_t>(maxWidth);
                snapshot.maxHeight = static_cast<std::uint32_t>(maxHeight);
            }
            snapshot.screen = screenSize();
        }
        return lost() ? failure::connectionLost : 0;
    }

    void readProperties(randr::Output& output) {
        Atom type = None;
        int format = 0;
        unsigned long items = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        // The base block is all that names a monitor: 128 bytes, 32 units of 4.
        if (x_->getOutputProperty(display_, output.id, edidAtom_, 0, 32, False, False,
                                  AnyPropertyType, &type, &format, &items, &after,
                                  &data) == Success &&
            data != nullptr) {
            if (type == XA_INTEGER && format == 8) {
                output.edid.emplace(data, data + items);
            }
        }
        if (data != nullptr) {
            x_->free(data);
            data = nullptr;
        }
        if (randr::isBuiltin(output)) {
            return;
        }
        if (x_->getOutputProperty(display_, output.id, connectorTypeAtom_, 0, 1, False, False,
                                  XA_ATOM, &type, &format, &items, &after, &data) == Success &&
            data != nullptr) {
            if (type == XA_ATOM && format == 32 && items == 1 &&
                *reinterpret_cast<Atom*>(data) == panelAtom_) {
                output.connectorType = "Panel";
            }
        }
        if (data != nullptr) {
            x_->free(data);
        }
    }

    // The screen's size now. Xlib's cached size only follows the server through screen-change
    // events, so the queue is drained first (after a round trip, every change made before it
    // has sent its event); the pixel size is also asked of the server directly.
    // Takes the queued screen-change events into Xlib's screen size. XPending reads only what
    // has arrived; it does not wait for the server.
    void drainEvents() {
        while (!lost() && x_->pending(display_) > 0) {
            XEvent event;
            x_->nextEvent(display_, &event);
            x_->updateConfiguration(&event);
        }
    }

    randr::ScreenSize screenSize() {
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
        size.mmWidth =
            static_cast<std::uint32_t>(std::max(0, x_->displayWidthMM(display_, screen)));
        size.mmHeight =
            static_cast<std::uint32_t>(std::max(0, x_->displayHeightMM(display_, screen)));
        return size;
    }

    // The places of the outputs Orvane switched off (RememberedPlaces); empty when none.
    nlohmann::json storedPlaces() const {
        auto stored = defaults_.value(outputStatesKey);
        return stored && stored->is_object() ? std::move(*stored) : nlohmann::json::object();
    }

    // Stores `place` of the output on `connector` under `uuid`, or forgets what is stored
    // there when there is no place; also forgets the place stored under `superseded`.
    void remember(const std::string& uuid, const std::string& connector,
                  const std::optional<randr::RememberedOutput>& place,
                  const std::string& superseded) {
        defaults_.update(outputStatesKey, [&](const std::optional<nlohmann::json>& stored) {
            nlohmann::json states =
                stored && stored->is_object() ? *stored : nlohmann::json::object();
            if (!superseded.empty()) {
                states.erase(superseded);
            }
            if (place) {
                return randr::withPlace(std::move(states), uuid, *place, connector);
            }
            states.erase(uuid);
            return states;
        });
    }

    // The DPI to keep: the one stored, as long as the screen is still as Orvane last left it;
    // otherwise the screen's own (somebody else changed it).
    randr::ScreenSize dpiReference(const randr::ScreenSize& now) const {
        const auto stored = defaults_.value(screenDpiKey);
        try {
            if (stored && stored->is_object() &&
                stored->at("applied").get<std::vector<std::int64_t>>() == sizeArray(now)) {
                const auto reference = stored->at("reference").get<std::vector<std::uint32_t>>();
                if (reference.size() == 4) {
                    return {reference[0], reference[1], reference[2], reference[3]};
                }
            }
        } catch (const nlohmann::json::exception&) {
        }
        return now;
    }

    DisplayResult readForSwitch(randr::Snapshot& snapshot) {
        return trapped([&] { return read(snapshot, true); });
    }

    DisplayResult apply(DisplayNumber display, bool enabled) {
        if (const DisplayResult result = connect(); result != 0) {
            return result;
        }
        // Plan once outside the grab and persist what a switch-off must remember, so that the
        // defaults are not written while the whole desktop waits on the grab.
        const nlohmann::json places = storedPlaces();
        randr::Snapshot before;
        before.switchedOff = randr::switchedOffConnectors(places);
        if (const DisplayResult result = readForSwitch(before); result != 0) {
            return result;
        }
        const auto identities = randr::identify(before);
        const auto identity = identities.find(display);
        if (identity == identities.end()) {
            return failure::unknownOutput;
        }
        const std::string uuid = identity->second.uuid;
        const std::string connector = before.output(display)->name;
        std::set<std::string> reported;
        for (const auto& [id, listed] : identities) {
            reported.insert(listed.uuid);
        }
        const auto found = randr::findPlace(places, uuid, connector, reported);
        // Found under another UUID, it is this output's all the same: the next store replaces it.
        const std::string superseded = found && found->key != uuid ? found->key : std::string();
        std::optional<randr::RememberedOutput> stored;
        if (found) {
            stored = found->place;
        }
        std::vector<layout::Layout> homes;
        for (const auto& [_, entry] : places.items()) {
            const auto place = randr::RememberedOutput::fromJson(entry);
            if (place && !place->home.empty()) {
                homes.push_back(place->home);
            }
        }
        const randr::SwitchPlan draft =
            randr::planSwitch(before, display, enabled, stored, dpiReference(before.screen), homes);
        if (draft.error != 0) {
            return draft.error;
        }
        if (draft.remember && (draft.remember != stored || !superseded.empty()) &&
            !tryRemember(uuid, connector, draft.remember, superseded)) {
            // Without it the output could not come back where it was: do not switch it off.
            return failure::stateNotSaved;
        }

        randr::Snapshot now;
        randr::SwitchPlan plan;
        randr::ScreenSize reference;
        DisplayResult result = 0;
        {
            HandlerScope scope(*x_);
            now.switchedOff = before.switchedOff;
            result = trapped([&]() -> DisplayResult {
                x_->grabServer(display_);
                if (const DisplayResult read = this->read(now, true); read != 0) {
                    return read;
                }
                if (const DisplayResult error = firstErrorSince(0); error != 0) {
                    return error;
                }
                reference = dpiReference(now.screen);
                plan = randr::planSwitch(now, display, enabled, enabled ? stored : std::nullopt,
                                         reference, homes);
                if (plan.error != 0) {
                    return plan.error;
                }
                // A step refused halfway puts back the steps before it, so that the screen is
                // never left grown around nothing or with the output dark after a failure.
                return randr::executePlan(
                    now, plan.steps, [&](const randr::Step& step) { return executeChecked(step); });
            });
            if (!lost()) {
                x_->ungrabServer(display_);
                x_->sync(display_, False);
            }
        }
        if (lost()) {
            snapshot_.reset();
            return failure::connectionLost;
        }
        snapshot_.reset();
        if (result != 0) {
            // A refused switch-off leaves no place behind for an output that stays lit.
            if (draft.remember && draft.remember != stored) {
                tryRemember(uuid, connector, stored, std::string());
            }
            return result;
        }
        // The switch is done; what is stored now only helps the next one.
        if (plan.remember && plan.remember != draft.remember) {
            tryRemember(uuid, connector, plan.remember, superseded);
        }
        for (const randr::Step& step : plan.steps) {
            if (const auto* size = std::get_if<randr::SetScreenSize>(&step)) {
                storeDpi(reference, size->size);
            }
        }
        if (enabled && found) {
            tryRemember(found->key, connector, std::nullopt, std::string());
        }
        return 0;
    }

    bool tryRemember(const std::string& uuid, const std::string& connector,
                     const std::optional<randr::RememberedOutput>& place,
                     const std::string& superseded) {
        try {
            remember(uuid, connector, place, superseded);
            return true;
        } catch (const std::exception&) {
            return false;
        }
    }

    void storeDpi(const randr::ScreenSize& reference, const randr::ScreenSize& applied) {
        try {
            defaults_.setValue(screenDpiKey, {{"reference", sizeArray(reference)},
                                              {"applied", sizeArray(applied)}});
        } catch (const std::exception&) {
            // The next switch takes the screen's DPI as it finds it.
        }
    }

    // Executes one step and waits for the server's answer: the screen-size and primary
    // requests have no reply, so only a round trip shows whether they were refused. Gives the
    // step's first X error, or its failure.
    DisplayResult executeChecked(const randr::Step& step) {
        const std::size_t mark = traps().errors.size();
        const DisplayResult result = execute(step);
        if (!lost()) {
            x_->sync(display_, False);
        }
        if (lost()) {
            return failure::connectionLost;
        }
        const DisplayResult error = firstErrorSince(mark);
        return error != 0 ? error : result;
    }

    DisplayResult execute(const randr::Step& step) {
        if (const auto* size = std::get_if<randr::SetScreenSize>(&step)) {
            x_->setScreenSize(display_, root_, static_cast<int>(size->size.width),
                              static_cast<int>(size->size.height),
                              static_cast<int>(size->size.mmWidth),
                              static_cast<int>(size->size.mmHeight));
            return 0;
        }
        if (const auto* primary = std::get_if<randr::SetOutputPrimary>(&step)) {
            x_->setOutputPrimary(display_, root_, primary->output);
            return 0;
        }
        const auto& set = std::get<randr::SetCrtcConfig>(step);
        XRRScreenResources* resources = x_->getScreenResourcesCurrent(display_, root_);
        if (resources == nullptr) {
            return lost() ? failure::connectionLost : failure::noRandr;
        }
        std::vector<RROutput> outputs(set.outputs.begin(), set.outputs.end());
        const Status status = x_->setCrtcConfig(
            display_, resources, set.crtc, CurrentTime, set.x, set.y, set.mode, set.rotation,
            outputs.empty() ? nullptr : outputs.data(), static_cast<int>(outputs.size()));
        x_->freeScreenResources(resources);
        if (lost()) {
            return failure::connectionLost;
        }
        return status == RRSetConfigSuccess ? 0 : failure::configurationRefused;
    }

    DefaultsStore& defaults_;
    const X11Displays::Libraries libraries_;
    std::optional<bool> available_;
    bool xlibTried_ = false;
    std::optional<XFunctions> x_;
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
    std::map<Xid, randr::OutputIdentity> identities_;
    PendingConfigurations pending_;
};

X11Displays::X11Displays(DefaultsStore& defaults) : X11Displays(defaults, Libraries{}) {}

X11Displays::X11Displays(DefaultsStore& defaults, Libraries libraries)
    : session_(std::make_unique<X11Session>(defaults, libraries)) {}

X11Displays::~X11Displays() = default;

// Both fail when libX11 or libXrandr, or any function Orvane needs of them, is missing; that is
// read from their files, and neither is loaded.
std::optional<std::string> X11Displays::cannotSwitch() {
    if (session_->available()) {
        return std::nullopt;
    }
    return "Display controls are unavailable: libX11 or libXrandr, or a function Orvane needs "
           "of them, is missing.";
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
