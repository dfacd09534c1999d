#include "Orvane/Displays/DisplayManager.hpp"
#include "Orvane/Displays/DisplayArrangement.hpp"

#include "OrvaneCore/DisplaySafety.hpp"
#include "OrvaneCore/Errors.hpp"
#include "OrvaneCore/TextRules.hpp"
#include "OrvaneCore/Translation.hpp"

#include <algorithm>
#include <exception>
#include <functional>
#include <limits>

namespace orvane {

namespace {

// Runs `attempt` on each of `items`; those that fail are tried again after a pass in which
// another succeeded, until a pass makes no progress. Gives the failure sentences of the last
// pass.
std::vector<std::string> untilNoProgress(std::vector<std::string> items,
                                         const std::function<void(const std::string&)>& attempt) {
    std::vector<std::string> failures;
    while (!items.empty()) {
        failures.clear();
        std::vector<std::string> failed;
        for (const std::string& item : items) {
            try {
                attempt(item);
            } catch (const std::exception& error) {
                failed.push_back(item);
                failures.push_back(error.what());
            }
        }
        if (failed.size() == items.size()) {
            break;
        }
        items = std::move(failed);
    }
    return failures;
}

std::int64_t area(const Display& display) {
    std::int64_t product = 0;
    if (__builtin_mul_overflow(display.width, display.height, &product)) {
        return std::numeric_limits<std::int64_t>::max();
    }
    return product;
}

const Display* findByUuid(const std::vector<Display>& displays, const std::string& uuid) {
    const auto found = std::find_if(displays.begin(), displays.end(),
                                    [&](const Display& d) { return d.uuid == uuid; });
    return found == displays.end() ? nullptr : &*found;
}

const AttachedDisplay* findByNumber(const std::vector<AttachedDisplay>& displays,
                                    DisplayNumber id) {
    const auto found = std::find_if(displays.begin(), displays.end(),
                                    [&](const AttachedDisplay& d) { return d.number == id; });
    return found == displays.end() ? nullptr : &*found;
}

std::string decimal(DisplayResult result) {
    return std::to_string(result);
}

} // namespace

DisplayManager::DisplayManager(DisplayServer& server, DefaultsStore& defaults, ErrorLog& log)
    : server_(server), defaults_(defaults), log_(log),
      canConfigure_(!server.cannotSwitch().has_value()), canListAll_(server.listsSwitchedOff()) {
    names_ = defaults::displayNames(defaults_);
    if (const auto stored = defaults::displayIdentities(defaults_)) {
        if (const auto decoded = decodeIdentities(*stored)) {
            for (const auto& identity : *decoded) {
                identities_[identity.id] = identity;
            }
        }
    }
}

std::set<std::string> DisplayManager::owned() const {
    return defaults::disconnectedDisplayUUIDs(defaults_);
}

bool DisplayManager::readsLit(DisplayNumber id) {
    const auto listing = server_.displays();
    const auto* display = listing ? findByNumber(listing.displays, id) : nullptr;
    return display != nullptr && display->active;
}

std::vector<Display> DisplayManager::displays() {
    const auto listing = server_.displays();
    if (!listing) {
        throw DisplayError(formatText(_("The display server could not list displays ({code})."),
                                      {{"code", decimal(listing.result)}}));
    }
    const auto& attached = listing.displays;

    const auto screens = server_.screens();
    const auto record = owned();
    std::set<std::string> reportedByAny;
    for (const auto& display : attached) {
        if (display.uuid) {
            reportedByAny.insert(*display.uuid);
        }
    }
    std::vector<Display> entries;
    for (const auto& display : attached) {
        const auto id = display.number;
        auto uuid = display.uuid;
        if (uuid) {
            if (auto kept = recordedUuid(id, *uuid, currentName(id, *uuid, screens), reportedByAny,
                                         record)) {
                uuid = std::move(kept);
            }
        }
        std::optional<std::string> reportedName;
        const auto screen = std::find_if(screens.begin(), screens.end(),
                                         [&](const Screen& s) { return s.number == id; });
        if (screen != screens.end()) {
            reportedName = screen->name;
        } else if (uuid) {
            if (const auto cached = names_.find(*uuid); cached != names_.end()) {
                reportedName = cached->second;
            }
        }
        std::optional<DisplayIdentity> cached;
        if (const auto found = identities_.find(id); found != identities_.end()) {
            cached = found->second;
        }
        const auto identity = DisplayIdentity::resolve(id, uuid, reportedName, cached);
        if (!identity) {
            continue;
        }
        identities_[id] = *identity;
        names_[identity->uuid] = identity->name;
        entries.push_back(Display{.id = id,
                                  .uuid = identity->uuid,
                                  .name = identity->name,
                                  .active = display.active,
                                  .builtIn = display.builtIn,
                                  .mirrored = display.mirrored,
                                  .width = display.pixelsWide,
                                  .height = display.pixelsHigh,
                                  .connector = display.connector,
                                  .origin = display.origin});
    }
    storeCaches();

    // Selection order decides which of two numbers with one UUID stands for the display.
    std::stable_sort(entries.begin(), entries.end(), [](const Display& a, const Display& b) {
        if (a.active != b.active) {
            return a.active;
        }
        if (area(a) != area(b)) {
            return area(a) > area(b);
        }
        return a.id < b.id;
    });
    std::set<std::string> seen;
    std::vector<Display> kept;
    for (auto& display : entries) {
        if (!seen.insert(display.uuid).second) {
            continue;
        }
        // Dark or lit, every attached display is listed: one switched off by another tool or
        // an earlier session can be switched on from here. Only the record says which of them
        // Orvane brings back by itself.
        kept.push_back(std::move(display));
    }
    std::stable_sort(kept.begin(), kept.end(), [](const Display& a, const Display& b) {
        if (a.builtIn != b.builtIn) {
            return a.builtIn;
        }
        if (const int order = TextRules::comparePresentation(a.name, b.name); order != 0) {
            return order < 0;
        }
        return a.id < b.id;
    });
    arrangeDisplays(kept);
    return kept;
}

std::optional<std::string> DisplayManager::currentName(DisplayNumber id,
                                                       const std::string& reported,
                                                       const std::vector<Screen>& screens) const {
    const auto screen = std::find_if(screens.begin(), screens.end(),
                                     [&](const Screen& s) { return s.number == id; });
    if (screen != screens.end()) {
        return screen->name;
    }
    if (const auto cached = names_.find(reported); cached != names_.end()) {
        return cached->second;
    }
    return std::nullopt;
}

// A display switched off under one UUID must come back whatever other monitors do meanwhile.
// Monitors with cloned EDIDs are told apart by their connectors only while more than one of
// them is attached, so plugging in or unplugging a clone changes the UUID the server reports
// for a dark one. Its number still carries the identity it was recorded under: that UUID is
// kept while it is in the recovery record, no display reports it, and the name known for the
// display now (its screen's while lit) does not contradict it, so that another monitor that
// takes over the connector is not mistaken for the recorded one.
std::optional<std::string> DisplayManager::recordedUuid(DisplayNumber id,
                                                        const std::string& reported,
                                                        const std::optional<std::string>& nameNow,
                                                        const std::set<std::string>& reportedByAny,
                                                        const std::set<std::string>& record) const {
    const auto cached = identities_.find(id);
    if (cached == identities_.end()) {
        return std::nullopt;
    }
    const std::string& recorded = cached->second.uuid;
    if (recorded == reported || !record.contains(recorded) || reportedByAny.contains(recorded) ||
        (nameNow && *nameNow != cached->second.name)) {
        return std::nullopt;
    }
    return recorded;
}

void DisplayManager::storeCaches() {
    // The caches only help to name dark displays: a cache that cannot be stored (a name that
    // is not valid UTF-8, an unwritable defaults file) must not cost the user the listing.
    try {
        defaults::setDisplayNames(defaults_, names_);
    } catch (const std::exception&) {
    }
    try {
        std::vector<DisplayIdentity> identities;
        for (const auto& [id, identity] : identities_) {
            identities.push_back(identity);
        }
        defaults::setDisplayIdentities(defaults_, encodeIdentities(identities));
    } catch (const std::exception&) {
    }
}

bool DisplayManager::changeOwned(const std::string& uuid, bool add) {
    bool changed = false;
    defaults::updateDisconnectedDisplayUUIDs(defaults_, [&](std::set<std::string>& set) {
        changed = add ? set.insert(uuid).second : set.erase(uuid) > 0;
    });
    return changed;
}

void DisplayManager::switchDisplay(DisplayNumber id, bool enabled) {
    ++switchesBegun_;
    const auto start = server_.beginSwitch();
    if (start.result != 0 || !start.handle) {
        if (start.handle) {
            // Never leave a transaction open behind a failure.
            server_.cancelSwitch(*start.handle);
        }
        log_.error("Could not begin display configuration: " + decimal(start.result));
        throw DisplayError(formatText(_("Could not begin display configuration ({code})."),
                                      {{"code", decimal(start.result)}}));
    }
    const auto handle = *start.handle;
    if (const auto result = server_.setEnabled(handle, id, enabled); result != 0) {
        server_.cancelSwitch(handle);
        log_.error("The display server rejected display configuration for ID " +
                   std::to_string(id) + ": " + decimal(result));
        throw DisplayError(formatText(_("The display server rejected the display change ({code})."),
                                      {{"code", decimal(result)}}));
    }
    if (const auto result = server_.completeForSession(handle); result != 0) {
        log_.error("The display server could not apply display configuration for ID " +
                   std::to_string(id) + ": " + decimal(result));
        throw DisplayError(
            formatText(_("The display server could not apply the display change ({code})."),
                       {{"code", decimal(result)}}));
    }
}

void DisplayManager::setEnabled(bool enabled, const std::string& uuid) {
    if (!canConfigure_) {
        throw DisplayError(_("Display controls are unavailable on this display server."));
    }
    const auto listed = displays();
    const auto* target = findByUuid(listed, uuid);
    if (target == nullptr) {
        throw DisplayError(
            _("This display is no longer attached. Reconnect its cable and try again."));
    }
    const auto id = target->id;
    bool added = false;
    if (!enabled) {
        std::vector<DisplayState> states;
        for (const auto& display : listed) {
            states.push_back({display.id, display.active, display.mirrored});
        }
        if (const auto reason = DisplaySafety::disconnectBlockReason(id, states)) {
            throw DisplayError(*reason);
        }
        // Written before the switch, so that a crash during it leaves the display
        // recoverable. A record that cannot be written stops the switch-off.
        added = changeOwned(uuid, true);
    }
    try {
        switchDisplay(id, enabled);
    } catch (...) {
        // A switch that failed halfway may have left the display dark (a step done that the
        // server would not undo): the entry goes only while the display is still lit.
        if (added && readsLit(id)) {
            try {
                changeOwned(uuid, false);
            } catch (const std::exception&) {
                // The entry stays recorded; a later restore finds the display already on.
            }
        }
        throw;
    }
}

void DisplayManager::verifyEnabled(bool enabled, const std::string& uuid) {
    const auto listed = displays();
    const auto* display = findByUuid(listed, uuid);
    if (display != nullptr && display->active == enabled) {
        if (enabled) {
            try {
                changeOwned(uuid, false);
            } catch (const std::exception&) {
                // The display is verified; an entry the store could not drop stays recorded
                // and only makes a later restore find the display already on.
            }
        }
        return;
    }
    const auto cached = names_.find(uuid);
    const std::string name = cached != names_.end() ? cached->second : uuid;
    if (display == nullptr && canListAll_ && cached != names_.end()) {
        throw DisplayDetachedError(
            formatText(_("{name} was unplugged while Orvane was switching it."), {{"name", name}}));
    }
    throw DisplayError(formatText(
        enabled ? _("{name} has not reported that it is connected. Orvane has kept its recovery "
                    "information so you can retry reconnecting it.")
                : _("{name} has not reported that it is disconnected. Orvane has kept its "
                    "recovery information so you can reconnect it."),
        {{"name", name}}));
}

std::vector<std::string> DisplayManager::releaseLitDisplays() {
    const auto record = owned();
    std::vector<std::string> released;
    if (record.empty()) {
        return released;
    }
    for (const auto& display : displays()) {
        if (display.active && record.contains(display.uuid)) {
            try {
                if (changeOwned(display.uuid, false)) {
                    released.push_back(display.uuid);
                }
            } catch (const std::exception&) {
                // Stays recorded; a later restore finds the display already on.
            }
        }
    }
    return released;
}

std::vector<std::string> DisplayManager::restoreOwned() {
    const auto record = owned();
    return untilNoProgress({record.begin(), record.end()}, [this](const std::string& uuid) {
        const auto before = displays();
        const auto* display = findByUuid(before, uuid);
        if (display == nullptr) {
            return;
        }
        if (!display->active) {
            setEnabled(true, uuid);
        }
        const auto after = displays();
        display = findByUuid(after, uuid);
        if (display != nullptr && display->active) {
            changeOwned(uuid, false);
        }
    });
}

std::vector<std::string> DisplayManager::enableAll() {
    std::vector<std::string> dark;
    try {
        for (const auto& display : displays()) {
            if (!display.active) {
                dark.push_back(display.uuid);
            }
        }
    } catch (const std::exception& error) {
        return {error.what()};
    }
    return untilNoProgress(std::move(dark),
                           [this](const std::string& uuid) { setEnabled(true, uuid); });
}

void DisplayManager::recoverLegacyDisplay(DisplayNumber id, const std::string& uuid) {
    const auto name = names_.find(uuid);
    if (!owned().contains(uuid) || name == names_.end() || !canListAll_) {
        throw DisplayError(_("No saved recovery record matches this display."));
    }
    const auto listing = server_.displays();
    const auto* display = listing ? findByNumber(listing.displays, id) : nullptr;
    if (display == nullptr) {
        throw DisplayError(_("The saved display ID is no longer available."));
    }
    if (const auto& reported = display->uuid; reported && *reported != uuid) {
        std::set<std::string> reportedByAny;
        for (const auto& other : listing.displays) {
            if (other.uuid) {
                reportedByAny.insert(*other.uuid);
            }
        }
        const auto kept = recordedUuid(id, *reported, currentName(id, *reported, server_.screens()),
                                       reportedByAny, owned());
        if (kept != uuid) {
            throw DisplayError(_("This display ID now belongs to a different display."));
        }
    }
    identities_[id] = DisplayIdentity{id, uuid, name->second};
    setEnabled(true, uuid);
}

} // namespace orvane
