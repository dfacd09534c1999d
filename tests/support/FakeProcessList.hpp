#pragma once

#include "OrvaneCore/Clock.hpp"
#include "OrvaneCore/ProcessList.hpp"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace orvane::test {

// Running copies on a clock: each quits a set time after it is asked to, or never. Logs
// "quit(<pid>)" for every request.
class FakeProcessList : public ProcessList {
public:
    explicit FakeProcessList(Clock& clock) : clock_(clock) {}

    // A copy that ends `delay` after its quit request; no value: it refuses to quit.
    void add(int pid, std::optional<Clock::Duration> delay) { copies_[pid] = {delay, {}}; }

    std::vector<RunningProcess> otherCopies() override;
    void requestQuit(const RunningProcess& process) override;
    bool hasTerminated(const RunningProcess& process) override;

    std::vector<std::string> log;

private:
    struct Copy {
        std::optional<Clock::Duration> delay;
        std::optional<Clock::TimePoint> askedAt;
    };
    Clock& clock_;
    std::map<int, Copy> copies_;
};

} // namespace orvane::test
