#include "Platform/X11/X11Session.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <vector>

namespace orvane {
namespace {

namespace failure = randr::failure;
using xlib::HandlerScope;
using xlib::traps;

constexpr const char* outputStatesKey = "x11OutputStates";
constexpr const char* screenDpiKey = "x11ScreenDpi";
// The lock every Orvane process of the user holds while it switches an output.
constexpr const char* changeLock = "x11-output-change";

// The order (pixels, then millimetres) is the one dpiReference() reads back by index, so the two
// must change together.
std::vector<std::int64_t> sizeArray(const randr::ScreenSize& size) {
    return {size.width, size.height, size.mmWidth, size.mmHeight};
}

} // namespace

nlohmann::json X11Session::storedPlaces() const {
    auto stored = defaults_.value(outputStatesKey);
    // Anything stored that is not an object counts as nothing stored, so callers can go through
    // the entries without checking.
    return stored && stored->is_object() ? std::move(*stored) : nlohmann::json::object();
}

void X11Session::remember(const std::string& uuid, const std::string& connector,
                          const std::optional<randr::RememberedOutput>& place,
                          const std::string& superseded) {
    defaults_.update(outputStatesKey, [&](const std::optional<nlohmann::json>& stored) {
        nlohmann::json states = stored && stored->is_object() ? *stored : nlohmann::json::object();
        // Erased before the new place goes in, so that one output does not end up with two
        // entries.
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

randr::ScreenSize X11Session::dpiReference(const randr::ScreenSize& now) const {
    const auto stored = defaults_.value(screenDpiKey);
    try {
        // If the last switch left the screen at 3840 by 1080 pixels and 1016 by 286 mm, and it
        // still has exactly these four values, the stored reference is used. One different number,
        // say after another tool resized the screen, and `now` is the reference.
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

DisplayResult X11Session::readForSwitch(randr::Snapshot& snapshot) {
    return trapped([&] { return read(snapshot, true); });
}

DisplayResult X11Session::apply(DisplayNumber display, bool enabled) {
    if (const DisplayResult result = connect(); result != 0) {
        return result;
    }
    // Another Orvane process switching at the same time would plan on the places stored
    // before its own change was done, and remember a home without the output it is switching
    // (the grab below orders the steps, not the reading of the places): one process switches
    // at a time, from reading the places to storing what its switch leaves.
    std::shared_ptr<void> held;
    try {
        held = defaults_.holdExclusively(changeLock);
    } catch (const std::exception&) {
        return failure::otherChange;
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

// Turns a failed write into false, so the caller decides: before the switch that stops it,
// afterwards the result is ignored.
bool X11Session::tryRemember(const std::string& uuid, const std::string& connector,
                             const std::optional<randr::RememberedOutput>& place,
                             const std::string& superseded) {
    try {
        remember(uuid, connector, place, superseded);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void X11Session::storeDpi(const randr::ScreenSize& reference, const randr::ScreenSize& applied) {
    try {
        defaults_.setValue(screenDpiKey,
                           {{"reference", sizeArray(reference)}, {"applied", sizeArray(applied)}});
    } catch (const std::exception&) {
        // The next switch takes the screen's DPI as it finds it.
    }
}

DisplayResult X11Session::executeChecked(const randr::Step& step) {
    // Taken before the step, so that an error from an earlier step is not blamed on this one.
    const std::size_t mark = traps().errors.size();
    const DisplayResult result = execute(step);
    if (!lost()) {
        x_->sync(display_, False);
    }
    if (lost()) {
        return failure::connectionLost;
    }
    const DisplayResult error = firstErrorSince(mark);
    // The server's own error code says more than the general refusal from execute(), so it goes
    // first.
    return error != 0 ? error : result;
}

DisplayResult X11Session::execute(const randr::Step& step) {
    if (const auto* size = std::get_if<randr::SetScreenSize>(&step)) {
        x_->setScreenSize(display_, root_, static_cast<int>(size->size.width),
                          static_cast<int>(size->size.height), static_cast<int>(size->size.mmWidth),
                          static_cast<int>(size->size.mmHeight));
        // These two requests have no reply, so 0 means sent, not accepted; executeChecked() finds
        // out which.
        return 0;
    }
    if (const auto* primary = std::get_if<randr::SetOutputPrimary>(&step)) {
        x_->setOutputPrimary(display_, root_, primary->output);
        return 0;
    }
    const auto& set = std::get<randr::SetCrtcConfig>(step);
    // Fetched anew for each CRTC step, because the step before may have changed the configuration
    // and setCrtcConfig() takes these resources as its reference.
    XRRScreenResources* resources = x_->getScreenResourcesCurrent(display_, root_);
    if (resources == nullptr) {
        return lost() ? failure::connectionLost : failure::noRandr;
    }
    std::vector<RROutput> outputs(set.outputs.begin(), set.outputs.end());
    // A CRTC is turned off by passing no outputs, and then a null pointer goes with the count of
    // 0.
    const Status status = x_->setCrtcConfig(
        display_, resources, set.crtc, CurrentTime, set.x, set.y, set.mode, set.rotation,
        outputs.empty() ? nullptr : outputs.data(), static_cast<int>(outputs.size()));
    x_->freeScreenResources(resources);
    if (lost()) {
        return failure::connectionLost;
    }
    return status == RRSetConfigSuccess ? 0 : failure::configurationRefused;
}

} // namespace orvane
