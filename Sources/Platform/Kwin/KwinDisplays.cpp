/*
 * Drives KWin's outputs as a display server: it reads the devices through client_, turns them into
 * a list, and switches outputs by a plan made on a new reading. displays() fills listed_ and
 * screens() answers from it, so the two agree. A switch goes from beginSwitch() through
 * setEnabled() to completeForSession(), and the compositor hears of it in that last step alone,
 * when apply() reads, plans, stores and sends in that order. Afterwards listed_ is dropped, so the
 * next question reads again.
 */
#include "Platform/Kwin/KwinDisplays.hpp"

#include "Platform/Gnome/MutterDisplays.hpp"

#include <algorithm>
#include <utility>

namespace orvane {

namespace failure = kwin::failure;

namespace {

// An array of output uuids, the most important first. Renaming either key would leave behind what
// is already stored.
constexpr const char* orderKey = "kwinOutputOrder";
constexpr const char* layoutsKey = "kwinOutputLayouts";

} // namespace

KwinDisplays::KwinDisplays(DefaultsStore& defaults, ErrorLog& log)
    : KwinDisplays(defaults, log, [](const std::string& connector) {
          // KWin names connectors as the kernel does.
          return kernelEdids(connector);
      }) {}

KwinDisplays::KwinDisplays(DefaultsStore& defaults, ErrorLog& log, kwin::EdidSource edid)
    : defaults_(defaults), log_(log), client_(log), edid_(std::move(edid)),
      remembered_(defaults, layoutsKey) {}

bool KwinDisplays::available() {
    // The socket check comes first, so that without a Wayland display no connection is tried.
    if (!kwin::waylandSocketExists() || !client_.managementOffered()) {
        return false;
    }
    // Asked when Orvane starts, right before its first listing: that one need not read again.
    if (refresh() != 0) {
        return false;
    }
    // Set only now, because refresh() clears it on entry.
    fresh_ = true;
    return true;
}

DisplayResult KwinDisplays::refresh() {
    fresh_ = false;
    if (const DisplayResult result = client_.refresh(); result != 0) {
        listed_.reset();
        return result;
    }
    listed_ = kwin::list(client_.outputs(), edid_);
    return 0;
}

DisplayListing KwinDisplays::displays() {
    // The exchange uses the mark up: one listing after available() is spared its reading, the next
    // one reads again.
    if (!std::exchange(fresh_, false) || !listed_) {
        if (const DisplayResult result = refresh(); result != 0) {
            return {result};
        }
    }
    DisplayListing listing;
    for (const kwin::Listed& output : *listed_) {
        listing.displays.push_back({.number = output.number,
                                    .uuid = output.uuid,
                                    .builtIn = output.builtin,
                                    .active = output.active,
                                    .mirrored = output.mirrored,
                                    .pixelsWide = output.pixelsWide,
                                    .pixelsHigh = output.pixelsHigh,
                                    .connector = output.connector,
                                    .origin = output.origin});
    }
    return listing;
}

std::vector<Screen> KwinDisplays::screens() {
    std::vector<Screen> screens;
    if (!listed_ && refresh() != 0) {
        return screens;
    }
    for (const kwin::Listed* output : kwin::byPriority(*listed_)) {
        screens.push_back({output->number, output->name});
    }
    return screens;
}

ConfigurationStart KwinDisplays::beginSwitch() {
    return {0, pending_.open()};
}

DisplayResult KwinDisplays::setEnabled(ConfigurationHandle handle, DisplayNumber display,
                                       bool enabled) {
    return pending_.add(handle, display, enabled) ? 0 : failure::unknownTransaction;
}

DisplayResult KwinDisplays::completeForSession(ConfigurationHandle handle) {
    return pending_.complete(handle, failure::unknownTransaction,
                             [this](DisplayNumber display, bool enabled) {
                                 // The list is dropped whatever the result: after a failure such
                                 // as a missing answer, the outputs may have changed all the same.
                                 const DisplayResult result = apply(display, enabled);
                                 listed_.reset();
                                 fresh_ = false;
                                 return result;
                             });
}

void KwinDisplays::cancelSwitch(ConfigurationHandle handle) {
    pending_.cancel(handle);
}

std::vector<std::string> KwinDisplays::storedOrder() const {
    std::vector<std::string> order;
    const auto stored = defaults_.value(orderKey);
    // A missing value, one that is not an array and entries that are not strings are passed over,
    // so damaged settings cost the order and not the switch.
    if (stored && stored->is_array()) {
        for (const auto& entry : *stored) {
            if (entry.is_string()) {
                order.push_back(entry.get<std::string>());
            }
        }
    }
    return order;
}

DisplayResult KwinDisplays::apply(DisplayNumber display, bool enabled) {
    // Plans on a reading of its own, not on listed_, which may date from before a monitor was
    // plugged in or out.
    if (const DisplayResult result = client_.refresh(); result != 0) {
        return result;
    }
    const auto listed = kwin::list(client_.outputs(), edid_);
    const auto target = std::find_if(listed.begin(), listed.end(), [&](const kwin::Listed& entry) {
        return entry.number == display;
    });
    // With an unknown number target is end() and must not be read; planSwitch() then reports an
    // error, and the return on it comes before the later uses of target.
    const auto stored = target == listed.end() ? std::nullopt : remembered_.place(target->uuid);
    const kwin::SwitchPlan plan =
        kwin::planSwitch(listed, display, enabled, storedOrder(), remembered_.homes(), stored);
    if (plan.error != 0) {
        log_.error(kwin::describe(plan.error));
        return plan.error;
    }
    if (!plan.request) {
        return 0;
    }
    // Both are stored before sending, so that an output switched off comes back where it was
    // after a crash too.
    const bool remembering = plan.remember && plan.remember != stored;
    try {
        defaults_.setValue(orderKey, plan.order);
    } catch (const std::exception&) {
        log_.error(kwin::describe(failure::orderNotSaved));
        return failure::orderNotSaved;
    }
    if (remembering && !remembered_.tryRemember(target->uuid, target->connector, plan.remember)) {
        log_.error(kwin::describe(failure::orderNotSaved));
        return failure::orderNotSaved;
    }
    const DisplayResult result = client_.apply(*plan.request);
    // Only a refusal rolls back. After a missing answer or a broken connection the output may be
    // dark already, and the stored home is what it comes back into.
    if (result == failure::refused && remembering) {
        // Nothing was switched: what was stored before stays the home.
        remembered_.tryRemember(target->uuid, target->connector, stored);
    }
    if (result == 0 && enabled && stored) {
        // Back in its home: the next switch-off stores its own.
        remembered_.tryRemember(target->uuid, target->connector, std::nullopt);
    }
    return result;
}

} // namespace orvane
