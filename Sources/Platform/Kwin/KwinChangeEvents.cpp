/*
 * Opens the change watcher by reading the outputs once; a failed first read yields no watcher.
 */
#include "Platform/Kwin/KwinChangeEvents.hpp"

namespace orvane::kwin {

std::unique_ptr<KwinChangeEvents> KwinChangeEvents::open(ErrorLog& log) {
    std::unique_ptr<KwinChangeEvents> events(new KwinChangeEvents(log));
    if (events->client_.refresh() != 0) {
        return nullptr;
    }
    return events;
}

} // namespace orvane::kwin
