/*
 * Simulates other running copies by comparing the clock with the moment each was first asked to
 * quit, so nothing has to be scheduled.
 */
#include "support/FakeProcessList.hpp"

namespace orvane::test {

std::vector<RunningProcess> FakeProcessList::otherCopies() {
    std::vector<RunningProcess> result;
    for (const auto& [pid, copy] : copies_) {
        if (!hasTerminated({pid, 0})) {
            result.push_back({pid, 0});
        }
    }
    return result;
}

void FakeProcessList::requestQuit(const RunningProcess& process) {
    log.push_back("quit(" + std::to_string(process.pid) + ")");
    auto& copy = copies_.at(process.pid);
    // Only the first request starts the delay; a repeated one is logged but does not postpone the
    // end.
    if (!copy.askedAt) {
        copy.askedAt = clock_.now();
    }
}

bool FakeProcessList::hasTerminated(const RunningProcess& process) {
    const auto& copy = copies_.at(process.pid);
    return copy.askedAt && copy.delay && clock_.now() >= *copy.askedAt + *copy.delay;
}

} // namespace orvane::test
