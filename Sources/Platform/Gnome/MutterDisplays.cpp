#include "Platform/Gnome/MutterDisplays.hpp"

#include "Platform/Display/PendingConfigurations.hpp"
#include "Platform/Display/RememberedStates.hpp"
#include "Platform/Gnome/MutterBus.hpp"
#include "Platform/Gnome/MutterPlan.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace orvane {

namespace failure = mutter::failure;

namespace {

constexpr const char* monitorStatesKey = "gnomeMonitorStates";
// The lock every Orvane process of the user holds while it changes the layout.
constexpr const char* changeLock = "gnome-layout-change";

} // namespace

// One bus connection with the last reading of the compositor's state and the open
// configurations.
class MutterSession {
public:
    MutterSession(DefaultsStore& defaults, ErrorLog& log, mutter::EdidSource edid)
        : defaults_(defaults), bus_(log), edid_(std::move(edid)) {}

    bool available() {
        // A name on the bus is not enough: the state must also be readable, so an owner that
        // cannot answer GetCurrentState counts as unavailable.
        if (!bus_.compositorPresent() || refresh() != 0) {
            return false;
        }
        // Asked when Orvane starts, right before its first listing: that one need not read again.
        fresh_ = true;
        return true;
    }

    DisplayListing displays() {
        // The exchange uses the flag up: the first listing after available reuses its reading, and
        // the second reads the compositor again. The test of listed_ guards the dereference below.
        if (!std::exchange(fresh_, false) || !listed_) {
            if (const DisplayResult result = refresh(); result != 0) {
                return {result};
            }
        }
        DisplayListing listing;
        for (const mutter::Listed& monitor : *listed_) {
            listing.displays.push_back({.number = monitor.number,
                                        .uuid = monitor.uuid,
                                        .builtIn = monitor.builtin,
                                        .active = monitor.active,
                                        .mirrored = monitor.mirrored,
                                        .pixelsWide = monitor.pixelsWide,
                                        .pixelsHigh = monitor.pixelsHigh,
                                        .connector = monitor.connector,
                                        .origin = monitor.origin});
        }
        return listing;
    }

    std::vector<Screen> screens() {
        std::vector<Screen> screens;
        // Reuses the last reading, so names and numbers match the latest listing. It reads again
        // only when a switch or a failed reading has cleared it, and an unreadable state gives an
        // empty list.
        if (!listed_ && refresh() != 0) {
            return screens;
        }
        for (const mutter::Listed& monitor : *listed_) {
            if (monitor.active) {
                screens.push_back({monitor.number, monitor.name});
            }
        }
        return screens;
    }

    ConfigurationStart begin() { return {0, pending_.open()}; }

    DisplayResult configure(ConfigurationHandle handle, DisplayNumber display, bool enabled) {
        return pending_.add(handle, display, enabled) ? 0 : failure::unknownTransaction;
    }

    void cancel(ConfigurationHandle handle) { pending_.cancel(handle); }

    // Switches already made are not undone when a later one fails: with monitors 1 and 2 queued
    // and 2 refused, 1 stays switched and the result is the refusal of 2.
    DisplayResult complete(ConfigurationHandle handle) {
        return pending_.complete(
            handle, failure::unknownTransaction,
            [this](DisplayNumber display, bool enabled) { return apply(display, enabled); });
    }

private:
    DisplayResult refresh() {
        fresh_ = false;
        mutter::State state;
        if (const DisplayResult result = bus_.currentState(state); result != 0) {
            // An old listing must not outlive a failed reading, or screens would go on showing
            // monitors of a compositor that may be gone.
            listed_.reset();
            return result;
        }
        listed_ = mutter::list(state, edid_);
        return 0;
    }

    DisplayResult apply(DisplayNumber display, bool enabled) {
        // A switch reads the layout and the places remembered, plans, stores and applies. Another
        // Orvane process switching at the same time would read them half changed (a layout
        // without its own monitor yet, a place not yet stored or not yet forgotten) and store
        // or apply what it planned on that: one process switches at a time.
        std::shared_ptr<void> held;
        try {
            held = defaults_.holdExclusively(changeLock);
        } catch (const std::exception&) {
            return failure::otherChange;
        }
        DisplayResult result = 0;
        // A layout is built on one reading; when the compositor changed meanwhile (another
        // program configured it), it refuses the layout, and one more reading settles it.
        for (int attempt = 0; attempt < 2; ++attempt) {
            result = applyOnce(display, enabled);
            if (result != failure::stateChanged) {
                break;
            }
        }
        listed_.reset();
        fresh_ = false;
        return result;
    }

    DisplayResult applyOnce(DisplayNumber display, bool enabled) {
        mutter::State state;
        if (const DisplayResult result = bus_.currentState(state); result != 0) {
            return result;
        }
        // The monitor is looked up by number in the new reading, not in listed_, so one unplugged
        // since the listing is reported as unknownMonitor instead of being planned for.
        const auto listed = mutter::list(state, edid_);
        const auto target = std::find_if(listed.begin(), listed.end(),
                                         [&](const auto& m) { return m.number == display; });
        if (target == listed.end()) {
            return failure::unknownMonitor;
        }
        const std::optional<mutter::RememberedMonitor> stored = remembered_.place(target->uuid);
        // The monitor's own remembered place matters only for switching it on; the homes of all
        // the dark monitors are passed either way.
        const mutter::SwitchPlan plan =
            mutter::planSwitch(state, target->connector, enabled, enabled ? stored : std::nullopt,
                               remembered_.homes());
        if (plan.error != 0 || !plan.request) {
            // A plan with neither an error nor a request returns 0: the switch counts as done
            // without a call to the compositor.
            return plan.error;
        }
        // The compositor checks the layout first: a refused one leaves nothing behind, not even
        // the place remembered for it.
        mutter::ApplyRequest verify = *plan.request;
        // Only the method differs, so the compositor checks the very layout, with the same serial,
        // that is applied further down.
        verify.method = mutter::methodVerify;
        if (const DisplayResult result = bus_.apply(verify); result != 0) {
            return result;
        }
        // Without it the monitor could not come back where it was: do not switch it off.
        const bool remembering = plan.remember && plan.remember != stored;
        if (remembering &&
            !remembered_.tryRemember(target->uuid, target->connector, plan.remember)) {
            return failure::stateNotSaved;
        }
        if (const DisplayResult result = bus_.apply(*plan.request); result != 0) {
            if (remembering) {
                // Puts the defaults back as they were: the earlier place is written again, or the
                // entry is removed when there was none. A second attempt then starts from the same
                // stored data as the first.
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

    DefaultsStore& defaults_;
    // Must stay declared after defaults_, because members are initialized in declaration order and
    // this one is built from that reference.
    RememberedStates<mutter::RememberedMonitor> remembered_{defaults_, monitorStatesKey};
    mutter::MutterBus bus_;
    mutter::EdidSource edid_;
    // Empty when there is no usable reading; an empty list inside it means a reading without
    // monitors.
    std::optional<std::vector<mutter::Listed>> listed_;
    bool fresh_ = false;
    PendingConfigurations pending_;
};

// Collects the EDID blocks the kernel exposes for a connector, ordered by kernel name and then by
// card path. More than one may come back when several cards have a connector of that name; none
// when nothing matches or no file has contents.
std::vector<std::vector<std::uint8_t>> kernelEdids(const std::string& connector,
                                                   const std::filesystem::path& drm) {
    std::vector<std::vector<std::uint8_t>> blocks;
    for (const auto& name : mutter::kernelConnectorNames(connector)) {
        // With the dash, "-HDMI-A-1" has 9 characters, so a match needs more than 4 + 9 = 13:
        // "card0-HDMI-A-1" has 14 and passes, while "card-HDMI-A-1" has 13 and fails for want of a
        // digit.
        const std::string suffix = "-" + name;
        std::vector<std::filesystem::path> cards;
        std::error_code error;
        // The error code overloads keep a missing or unreadable folder from throwing; the loop
        // just ends and the result may be empty.
        for (std::filesystem::directory_iterator entry(drm, error), end; !error && entry != end;
             entry.increment(error)) {
            const std::string found = entry->path().filename().string();
            // "card" and digits, then the connector: "card0-HDMI-A-1", not "card0-HDMI-A-10".
            if (found.starts_with("card") && found.ends_with(suffix) &&
                found.size() > 4 + suffix.size() &&
                std::all_of(found.begin() + 4, found.end() - static_cast<long>(suffix.size()),
                            [](char c) { return c >= '0' && c <= '9'; })) {
                cards.push_back(entry->path());
            }
        }
        // Directory order is unspecified, so sorting makes the result repeatable. The order is by
        // text: card10 comes before card2.
        std::sort(cards.begin(), cards.end());
        for (const auto& card : cards) {
            std::ifstream file(card / "edid", std::ios::binary);
            // The extra parentheses keep this from being parsed as a function declaration. A file
            // that cannot be opened reads as empty and is left out below.
            std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)),
                                            std::istreambuf_iterator<char>());
            if (!bytes.empty()) {
                blocks.push_back(std::move(bytes));
            }
        }
    }
    return blocks;
}

MutterDisplays::MutterDisplays(DefaultsStore& defaults, ErrorLog& log)
    : MutterDisplays(defaults, log,
                     [](const std::string& connector) { return kernelEdids(connector); }) {}

MutterDisplays::MutterDisplays(DefaultsStore& defaults, ErrorLog& log, mutter::EdidSource edid)
    : session_(std::make_unique<MutterSession>(defaults, log, std::move(edid))) {}

MutterDisplays::~MutterDisplays() = default;

bool MutterDisplays::available() {
    return session_->available();
}

DisplayListing MutterDisplays::displays() {
    return session_->displays();
}

std::vector<Screen> MutterDisplays::screens() {
    return session_->screens();
}

ConfigurationStart MutterDisplays::beginSwitch() {
    return session_->begin();
}

DisplayResult MutterDisplays::setEnabled(ConfigurationHandle handle, DisplayNumber display,
                                         bool enabled) {
    return session_->configure(handle, display, enabled);
}

DisplayResult MutterDisplays::completeForSession(ConfigurationHandle handle) {
    return session_->complete(handle);
}

void MutterDisplays::cancelSwitch(ConfigurationHandle handle) {
    session_->cancel(handle);
}

} // namespace orvane
