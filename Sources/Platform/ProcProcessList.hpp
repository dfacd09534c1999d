#pragma once

#include "OrvaneCore/ProcessList.hpp"

#include <filesystem>
#include <optional>
#include <string>

namespace orvane {

// Running copies found in /proc: processes owned by this user whose executable is the given
// file (by default this process's own executable). The quit request is SIGTERM; a process
// that has ended (gone, or a zombie not yet reaped) has terminated.
class ProcProcessList : public ProcessList {
public:
    // `executable`: absolute path of the program whose copies are wanted; no value: the
    // program this process runs. `processes`: where the process table is mounted (tests
    // give a folder laid out like it).
    explicit ProcProcessList(std::optional<std::string> executable = std::nullopt,
                             std::filesystem::path processes = "/proc");

    std::vector<RunningProcess> otherCopies() override;
    void requestQuit(const RunningProcess& process) override;
    bool hasTerminated(const RunningProcess& process) override;

private:
    std::filesystem::path processes_;
    std::string executable_;
};

} // namespace orvane
