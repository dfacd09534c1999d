#pragma once

#include "OrvaneCore/DisplayServer.hpp"

#include <map>
#include <utility>
#include <vector>

namespace orvane {

// The open switch transactions of a display server adapter. A transaction only
// collects the switches asked of it; they are made, in the order asked, when it completes,
// so that a cancelled transaction has touched nothing.
class PendingConfigurations {
public:
    ConfigurationHandle open() {
        const ConfigurationHandle handle = ++lastHandle_;
        pending_[handle] = {};
        return handle;
    }

    // False when the handle is not an open transaction.
    bool add(ConfigurationHandle handle, DisplayNumber display, bool enabled) {
        const auto found = pending_.find(handle);
        if (found == pending_.end()) {
            return false;
        }
        found->second.emplace_back(display, enabled);
        return true;
    }

    void cancel(ConfigurationHandle handle) { pending_.erase(handle); }

    // Closes the transaction and makes its switches with `apply(display, enabled)`, stopping at
    // the first that fails. `unknown` is the adapter's number for a handle that is not open.
    template <typename Apply>
    DisplayResult complete(ConfigurationHandle handle, DisplayResult unknown, Apply&& apply) {
        const auto found = pending_.find(handle);
        if (found == pending_.end()) {
            return unknown;
        }
        const auto changes = std::move(found->second);
        pending_.erase(found);
        for (const auto& [display, enabled] : changes) {
            if (const DisplayResult result = apply(display, enabled); result != 0) {
                return result;
            }
        }
        return 0;
    }

private:
    ConfigurationHandle lastHandle_ = 0;
    std::map<ConfigurationHandle, std::vector<std::pair<DisplayNumber, bool>>> pending_;
};

} // namespace orvane
