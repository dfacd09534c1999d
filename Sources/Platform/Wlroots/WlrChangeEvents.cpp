/*
 * Turns the connection's running count of `done`s into batches per call: open() takes the count
 * after the first state as baseline, takeEvents() returns the growth since, -1 once lost.
 */
#include "Platform/Wlroots/WlrChangeEvents.hpp"

namespace orvane::wlr {

std::unique_ptr<WlrChangeEvents> WlrChangeEvents::open() {
    std::unique_ptr<WlrChangeEvents> events(new WlrChangeEvents());
    if (events->connection_.open() != 0) {
        return nullptr;
    }
    events->seen_ = events->connection_.doneCount();
    return events;
}

int WlrChangeEvents::takeEvents() {
    if (connection_.takeArrived() != 0) {
        return -1;
    }
    const auto dones = connection_.doneCount();
    const auto batches = static_cast<int>(dones - seen_);
    seen_ = dones;
    return batches;
}

} // namespace orvane::wlr
