/*
 * Simulates a display server in memory, with scripted failures and delays and a text log of the
 * calls. A switch is a transaction: beginning opens a handle, enabling collects changes under it,
 * and completing turns them into pending changes with a due time. Nothing runs in the background;
 * queries first apply the changes that are due by the injected clock, so a test makes a slow
 * display switch by advancing that clock.
 */
#include "support/FakeDisplayServer.hpp"

#include <algorithm>
#include <stdexcept>

namespace orvane::test {

namespace {
// The result the fake gives for a handle or display it does not know.
constexpr DisplayResult illegalArgument = 1001;
} // namespace

FakeDisplay& FakeDisplayServer::add(FakeDisplay display) {
    if (std::any_of(displays_.begin(), displays_.end(),
                    [&](const FakeDisplay& d) { return d.id == display.id; })) {
        throw std::logic_error("The fake already has display " + std::to_string(display.id) + ".");
    }
    displays_.push_back(std::move(display));
    return displays_.back();
}

// Finds detached displays as well, unlike find, so a test can attach one again. Due changes are
// applied first, so they cannot later overwrite what the test sets through the reference.
FakeDisplay& FakeDisplayServer::display(DisplayNumber id) {
    settle();
    for (auto& d : displays_) {
        if (d.id == id) {
            return d;
        }
    }
    throw std::logic_error("The fake has no display " + std::to_string(id) + ".");
}

void FakeDisplayServer::remove(DisplayNumber id) {
    std::erase_if(displays_, [&](const FakeDisplay& d) { return d.id == id; });
}

// nth counts from the next call of that kind: 1 hits the very next one, 2 the one after. It must
// be at least 1, since negative counts mark failures that never expire.
void FakeDisplayServer::failOn(FakeCall call, DisplayResult result, int nth) {
    failures_[call].push_back({nth, result});
}

void FakeDisplayServer::failAlways(FakeCall call, DisplayResult result) {
    failures_[call].push_back({-1, result});
}

void FakeDisplayServer::switchAfter(DisplayNumber id, std::chrono::nanoseconds delay) {
    delays_[id] = delay;
}

void FakeDisplayServer::switchNever(DisplayNumber id) {
    // An empty value differs from no entry: no entry means the display switches at once, an empty
    // one that its changes are dropped on completion.
    delays_[id] = std::nullopt;
}

std::vector<std::string> FakeDisplayServer::takeLog() {
    std::vector<std::string> taken;
    taken.swap(log_);
    return taken;
}

// Asking uses up a call, so each operation must ask once per kind. Every countdown advances even
// when another entry has already supplied the result, and the entry registered first wins. With
// failures at 1 and 3, the first and third calls fail and the second passes.
std::optional<DisplayResult> FakeDisplayServer::failure(FakeCall call) {
    auto found = failures_.find(call);
    if (found == failures_.end()) {
        return std::nullopt;
    }
    std::optional<DisplayResult> result;
    auto& list = found->second;
    for (auto it = list.begin(); it != list.end();) {
        if (it->remaining < 0) {
            result = result ? result : it->result;
            ++it;
        } else if (--it->remaining == 0) {
            result = result ? result : it->result;
            it = list.erase(it);
        } else {
            ++it;
        }
    }
    return result;
}

void FakeDisplayServer::record(std::string entry, DisplayResult result) {
    if (result != 0) {
        entry += " -> " + std::to_string(result);
    }
    log_.push_back(std::move(entry));
}

void FakeDisplayServer::settle() {
    const auto time = now();
    std::vector<Pending> still;
    // Changes apply in the order they were queued, not by due time: if an "on" and a later queued
    // "off" are both due, the display ends up off.
    for (const auto& change : pending_) {
        if (change.at <= time) {
            for (auto& d : displays_) {
                if (d.id == change.id) {
                    d.active = change.enabled;
                }
            }
        } else {
            still.push_back(change);
        }
    }
    pending_.swap(still);
}

const FakeDisplay* FakeDisplayServer::find(DisplayNumber id) {
    settle();
    for (const auto& d : displays_) {
        // A detached display is treated as unknown, so it is neither lit nor switchable.
        if (d.id == id && d.attached) {
            return &d;
        }
    }
    return nullptr;
}

bool FakeDisplayServer::lit(DisplayNumber id) {
    const auto* d = find(id);
    return d != nullptr && d->active;
}

std::optional<std::string> FakeDisplayServer::cannotSwitch() {
    if (switches_) {
        return std::nullopt;
    }
    return cannotSwitchSentence;
}

DisplayListing FakeDisplayServer::displays() {
    settle();
    if (const auto failed = failure(FakeCall::displays)) {
        record("displays", *failed);
        return {*failed};
    }
    DisplayListing listing;
    for (const auto& d : displays_) {
        if (!d.attached) {
            continue;
        }
        AttachedDisplay display{.number = d.id,
                                .builtIn = d.builtIn,
                                .active = d.active,
                                .mirrored = d.mirrored,
                                .connector = d.connector.value_or("")};
        // A dark display hides its UUID unless the test allows it, so callers have to cope with an
        // attached display they cannot identify.
        if (d.active || d.uuidWhileDark) {
            display.uuid = d.uuid;
        }
        if (d.active) {
            display.pixelsWide = d.width;
            display.pixelsHigh = d.height;
            if (d.connector) {
                display.origin = d.origin;
            }
        }
        listing.displays.push_back(std::move(display));
    }
    record("displays", 0);
    return listing;
}

std::vector<Screen> FakeDisplayServer::screens() {
    settle();
    std::vector<Screen> result;
    for (const auto& d : displays_) {
        if (d.attached && d.active && d.screenName) {
            result.push_back({d.id, *d.screenName});
        }
    }
    // The extra screens are added without any check against the displays, so they stay listed
    // whatever is switched.
    result.insert(result.end(), extraScreens_.begin(), extraScreens_.end());
    return result;
}

ConfigurationStart FakeDisplayServer::beginSwitch() {
    if (const auto failed = failure(FakeCall::begin)) {
        record("begin", *failed);
        return {*failed, std::nullopt};
    }
    record("begin", 0);
    // Reports success yet hands out no handle, so callers must check both parts of the result.
    if (beginWithoutHandle_) {
        return {0, std::nullopt};
    }
    const auto handle = nextHandle_++;
    // Creates the empty change list; without this entry, the later calls would refuse the handle
    // as unknown.
    open_[handle];
    return {0, handle};
}

void FakeDisplayServer::cancelSwitch(ConfigurationHandle handle) {
    open_.erase(handle);
    record("cancel", 0);
}

DisplayResult FakeDisplayServer::completeForSession(ConfigurationHandle handle) {
    const std::string entry = "complete";
    const auto found = open_.find(handle);
    if (found == open_.end()) {
        record(entry, illegalArgument);
        return illegalArgument;
    }
    // Copied because the erase invalidates the iterator. The handle is closed before the scripted
    // failure is looked up, so completing it again gives 1001 even after a failed attempt.
    const auto changes = found->second;
    open_.erase(found);
    if (const auto failed = failure(FakeCall::complete)) {
        record(entry, *failed);
        return *failed;
    }
    settle();
    for (const auto& [id, enabled] : changes) {
        const auto delay = delays_.find(id);
        if (delay == delays_.end()) {
            pending_.push_back({id, enabled, now()});
        } else if (delay->second) {
            pending_.push_back({id, enabled, now() + *delay->second});
        }
    }
    // A change without delay is due at the current time and takes effect here, before the caller
    // gets its result. The failure looked up next is therefore reported although such displays
    // have already switched.
    settle();
    const DisplayResult result = failure(FakeCall::completeAfterSwitching).value_or(0);
    record(entry, result);
    return result;
}

DisplayResult FakeDisplayServer::setEnabled(ConfigurationHandle handle, DisplayNumber id,
                                            bool enabled) {
    const std::string entry = "set(" + std::to_string(id) + "," + (enabled ? "on" : "off") + ")";
    // The scripted failure comes before the checks, so a call with a bad handle also advances the
    // countdown.
    if (const auto failed = failure(FakeCall::setEnabled)) {
        record(entry, *failed);
        return *failed;
    }
    const auto found = open_.find(handle);
    if (found == open_.end() || find(id) == nullptr) {
        record(entry, illegalArgument);
        return illegalArgument;
    }
    // Only noted under the handle; the display keeps its state until completion, and a cancel
    // discards the note.
    found->second.emplace_back(id, enabled);
    record(entry, 0);
    return 0;
}

} // namespace orvane::test
