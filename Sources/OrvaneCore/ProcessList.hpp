#pragma once

#include <cstdint>
#include <vector>

namespace orvane {

// One running process, told apart from a later process that reuses its number.
struct RunningProcess {
    int pid = 0;
    // When the process started, in the system's own units; with `pid` it names one process.
    std::uint64_t startTime = 0;

    friend bool operator==(const RunningProcess&, const RunningProcess&) = default;
};

// The other running copies of this application and the polite request to quit them.
class ProcessList {
public:
    virtual ~ProcessList() = default;

    // The other processes of this user that run this application, not this process.
    virtual std::vector<RunningProcess> otherCopies() = 0;
    // Asks the process to quit normally (it may refuse). Never forces it.
    virtual void requestQuit(const RunningProcess& process) = 0;
    // Whether the process is gone.
    virtual bool hasTerminated(const RunningProcess& process) = 0;
};

} // namespace orvane
