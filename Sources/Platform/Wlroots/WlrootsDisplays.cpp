/*
 * Lists and switches the outputs of a wlroots compositor over one connection. WlrootsDisplays
 * passes its calls on to WlrootsSession, which owns the connection, the last listed state, the
 * remembered heads and the open configurations. Listings and switches start from read(), which
 * connects or catches up and hands back a copy of the state. A switch goes from begin through
 * configure to complete; nothing is sent before complete, where apply plans, tests, records, sends
 * and verifies one display at a time.
 */
#include "Platform/Wlroots/WlrootsDisplays.hpp"

#include "Platform/Display/PendingConfigurations.hpp"
#include "Platform/Display/RememberedStates.hpp"
#include "Platform/Gnome/MutterDisplays.hpp"
#include "Platform/Wlroots/WlrConnection.hpp"

#include <algorithm>
#include <utility>

namespace orvane {

namespace failure = wlr::failure;

namespace {

// Heads switched off earlier are looked up under this key; with another one their stored places
// would not be found.
constexpr const char* outputStatesKey = "wlrootsOutputStates";

} // namespace

// One connection, opened on demand and again after the compositor went away, with the open
// configurations.
class WlrootsSession {
public:
    WlrootsSession(DefaultsStore& defaults, ErrorLog& log, wlr::EdidSource edid,
                   WlrootsDisplays::Connect connect)
        : defaults_(defaults), log_(log), edid_(std::move(edid)), connect_(std::move(connect)) {}

    // Connects without logging a failure, unlike read(), so probing for a compositor writes no
    // error here.
    bool available() { return connect() == 0; }

    // Does not connect: before the first connection, or after a dropped one, the general name is
    // used.
    std::string description() {
        const std::string name = connection_ ? connection_->compositorName() : std::string();
        return (name.empty() ? std::string("wlroots compositor") : name) +
               " (wlroots output management)";
    }

    DisplayListing displays() {
        const auto state = read();
        if (!state) {
            return {state.error()};
        }
        DisplayListing listing;
        for (const wlr::Listed& head : wlr::list(*state, edid_)) {
            listing.displays.push_back({.number = head.number,
                                        .uuid = head.uuid,
                                        .active = head.active,
                                        .pixelsWide = head.pixelsWide,
                                        .pixelsHigh = head.pixelsHigh,
                                        .connector = head.connector,
                                        .origin = head.origin});
        }
        // Kept for screens(), so that its numbers and names match this listing. A failed read
        // returns earlier and leaves the older state in place.
        last_ = *state;
        return listing;
    }

    // Names the lit heads from the last listing, and reads only when there is none. A failed read
    // gives an empty list; the reason is then in the log.
    std::vector<Screen> screens() {
        std::vector<Screen> screens;
        if (!last_) {
            const auto state = read();
            if (!state) {
                return screens;
            }
            last_ = *state;
        }
        for (const wlr::Listed& head : wlr::list(*last_, edid_)) {
            if (head.active) {
                screens.push_back({head.number, head.name});
            }
        }
        return screens;
    }

    ConfigurationStart begin() { return {0, pending_.open()}; }

    // Only records the wish. A display number that does not exist is noticed in applyOnce, once
    // the configuration is completed.
    DisplayResult configure(ConfigurationHandle handle, DisplayNumber display, bool enabled) {
        return pending_.add(handle, display, enabled) ? 0 : failure::unknownTransaction;
    }

    void cancel(ConfigurationHandle handle) { pending_.cancel(handle); }

    DisplayResult complete(ConfigurationHandle handle) {
        const DisplayResult result = pending_.complete(
            handle, failure::unknownTransaction,
            [this](DisplayNumber display, bool enabled) { return apply(display, enabled); });
        // Dropped whatever the result, since even a failed switch may have changed the outputs;
        // the next screens() reads again.
        last_.reset();
        return result;
    }

private:
    // A failure number, or a value: the state read now.
    struct Read {
        DisplayResult code = 0;
        std::optional<wlr::State> state;
        // Tells whether there is a state, so it must be checked before the dereference below; the
        // code alone does not decide it.
        explicit operator bool() const { return state.has_value(); }
        const wlr::State& operator*() const { return *state; }
        DisplayResult error() const { return code; }
    };

    // Keeps a live connection, else replaces it with a new one. The link is kept only if it opened
    // and already has a state, so after a 0 from here connection_ is set.
    DisplayResult connect() {
        if (connection_ && connection_->connected()) {
            return 0;
        }
        connection_ = connect_();
        const DisplayResult result = connection_->open();
        if (result != 0 || !connection_->model().state()) {
            connection_.reset();
            return result != 0 ? result : failure::noCompositor;
        }
        // Tells the next read() that this state is new even when available() made the connection,
        // which saves a round trip.
        fresh_ = true;
        return 0;
    }

    Read read() {
        // Must be taken before connect(), after which an old and a new connection look the same.
        const bool reconnected = !(connection_ && connection_->connected());
        if (const DisplayResult result = connect(); result != 0) {
            return fail(result);
        }
        // A connection just opened has read the state; an older one takes in what came since.
        if (!reconnected && !std::exchange(fresh_, false)) {
            if (const DisplayResult result = connection_->refresh(); result != 0) {
                return fail(result);
            }
        }
        // Needed when this call connected: the condition above then stops before the exchange, and
        // a flag left set would make the next read skip its refresh and return an old state.
        fresh_ = false;
        if (connection_->model().finished() || !connection_->model().state()) {
            return fail(failure::connectionLost);
        }
        // Read holds its own copy, so a state in the caller's hands stays as it was while later
        // sends change the model.
        return {0, connection_->model().state()};
    }

    // Logs the failure and drops a connection that is lost or silent, so that the next connect()
    // opens another. Other failures keep it.
    Read fail(DisplayResult result) {
        log_.error(wlr::sentence(result));
        if (result == failure::connectionLost || result == failure::noAnswer) {
            connection_.reset();
        }
        return {result, std::nullopt};
    }

    // Tries at most twice: a second cancelled is logged and returned like any other failure.
    DisplayResult apply(DisplayNumber display, bool enabled) {
        DisplayResult result = applyOnce(display, enabled);
        if (result == failure::cancelled) {
            // The outputs changed between reading and sending: once more, on the new state.
            result = applyOnce(display, enabled);
        }
        if (result != 0) {
            log_.error(wlr::sentence(result));
            if (result == failure::connectionLost || result == failure::noAnswer) {
                connection_.reset();
            }
        }
        return result;
    }

    DisplayResult applyOnce(DisplayNumber display, bool enabled) {
        const auto state = read();
        if (!state) {
            return state.error();
        }
        const auto listed = wlr::list(*state, edid_);
        // The number is looked up in the state just read, so a head that went away since the
        // listing ends in unknownMonitor before anything is sent.
        const auto target = std::find_if(listed.begin(), listed.end(),
                                         [&](const auto& h) { return h.number == display; });
        if (target == listed.end()) {
            return failure::unknownMonitor;
        }
        const auto stored = remembered_.place(target->uuid);
        const wlr::SwitchPlan plan =
            wlr::planSwitch(*state, target->connector, enabled, enabled ? stored : std::nullopt,
                            remembered_.homes());
        // A plan with neither error nor request returns 0: there is nothing to send, and that
        // counts as success.
        if (plan.error != 0 || !plan.request) {
            return plan.error;
        }
        // The compositor checks the configuration first: a refused one leaves nothing behind,
        // not even the place remembered for it.
        if (const DisplayResult tested = connection_->send(*plan.request, true); tested != 0) {
            return tested;
        }
        // Without it the head could not come back where it was: do not switch it off.
        const bool remembering = plan.remember && plan.remember != stored;
        if (remembering &&
            !remembered_.tryRemember(target->uuid, target->connector, plan.remember)) {
            return failure::stateNotSaved;
        }
        // The same request as in the test, now applied. A 0 is not enough: the model is compared
        // with the request before the switch counts as done.
        DisplayResult result = connection_->send(*plan.request, false);
        if (result == 0) {
            const auto& now = connection_->model().state();
            if (!now) {
                result = failure::connectionLost;
            } else if (const auto difference = wlr::mismatch(*now, *plan.request)) {
                log_.error(*difference);
                result = failure::wrongState;
            }
        }
        // After cancelled there is nothing to put back, as apply() plans again on a new state;
        // after a lost connection there is no link to send over.
        if (result == failure::refused || result == failure::wrongState) {
            putBack(*state);
        }
        if (result != 0) {
            // Only a configuration known not to have been made gives the place up.
            if (remembering && (result == failure::refused || result == failure::cancelled)) {
                // Back to what was stored before, possibly nothing. After connectionLost, noAnswer
                // or wrongState the head may be off, so its place stays recorded.
                remembered_.tryRemember(target->uuid, target->connector, stored);
            }
            return result;
        }
        if (enabled && stored) {
            // What is stored now only helps the next switch-off, which stores its own.
            remembered_.tryRemember(target->uuid, target->connector, std::nullopt);
        }
        return 0;
    }

    // After a failed configuration: the heads as they were in `before`, where the compositor
    // left them otherwise.
    void putBack(const wlr::State& before) {
        // Refreshes first, because the comparison below must see what the compositor shows now,
        // not what was asked for.
        if (!connection_ || connection_->refresh() != 0 || !connection_->model().state()) {
            return;
        }
        const wlr::Request back = wlr::restoring(before, *connection_->model().state());
        if (!wlr::mismatch(*connection_->model().state(), back)) {
            return;
        }
        // A failure here is only logged; the caller still gets the result of the switch itself.
        if (const DisplayResult result = connection_->send(back, false); result != 0) {
            log_.error("The outputs could not be put back as they were: " + wlr::sentence(result));
        }
    }

    DefaultsStore& defaults_;
    // Built from defaults_, so it must stay declared after it: members are initialised in the
    // order of declaration.
    RememberedStates<wlr::RememberedHead> remembered_{defaults_, outputStatesKey};
    ErrorLog& log_;
    wlr::EdidSource edid_;
    WlrootsDisplays::Connect connect_;
    std::unique_ptr<wlr::Link> connection_;
    std::optional<wlr::State> last_;
    bool fresh_ = false;
    PendingConfigurations pending_;
};

WlrootsDisplays::WlrootsDisplays(DefaultsStore& defaults, ErrorLog& log)
    : WlrootsDisplays(
          defaults, log, [](const std::string& connector) { return kernelEdids(connector); },
          [] { return std::make_unique<wlr::WlrConnection>(); }) {}

// Both references are kept for the life of the session, so the store and the log must outlive it.
// The function in connect must return a link, not null, as it is used at once.
WlrootsDisplays::WlrootsDisplays(DefaultsStore& defaults, ErrorLog& log, wlr::EdidSource edid,
                                 Connect connect)
    : session_(
          std::make_unique<WlrootsSession>(defaults, log, std::move(edid), std::move(connect))) {}

// Defined here because unique_ptr needs the complete WlrootsSession to delete it, and the header
// only declares that class.
WlrootsDisplays::~WlrootsDisplays() = default;

bool WlrootsDisplays::available() {
    return session_->available();
}

std::string WlrootsDisplays::description() {
    return session_->description();
}

DisplayListing WlrootsDisplays::displays() {
    return session_->displays();
}

std::vector<Screen> WlrootsDisplays::screens() {
    return session_->screens();
}

ConfigurationStart WlrootsDisplays::beginSwitch() {
    return session_->begin();
}

DisplayResult WlrootsDisplays::setEnabled(ConfigurationHandle handle, DisplayNumber display,
                                          bool enabled) {
    return session_->configure(handle, display, enabled);
}

DisplayResult WlrootsDisplays::completeForSession(ConfigurationHandle handle) {
    return session_->complete(handle);
}

void WlrootsDisplays::cancelSwitch(ConfigurationHandle handle) {
    session_->cancel(handle);
}

} // namespace orvane
