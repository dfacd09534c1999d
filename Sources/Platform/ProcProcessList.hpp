#pragma once

#include "OrvaneCore/ProcessList.hpp"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace orvane {

// Running copies found in /proc: processes owned by this user whose executable is the given
// file (by default this process's own executable), by its path or, for a copy started through
// another link to the same file, by the file itself. The quit request is SIGTERM; a process
// that has ended (gone, or a zombie not yet reaped) has terminated.
class ProcProcessList : public ProcessList {
public:
    // Whether a process with this argument vector (program path first) counts as a copy.
    using Filter = std::function<bool(const std::vector<std::string>& arguments)>;

    // `executable`: absolute path of the program whose copies are wanted; no value: the
    // program this process runs. `counts`: which of its processes are copies; empty: all.
    // `processes`: where the process table is mounted (tests give a folder laid out like it).
    explicit ProcProcessList(std::optional<std::string> executable = std::nullopt,
                             Filter counts = {}, std::filesystem::path processes = "/proc");

    std::vector<RunningProcess> otherCopies() override;
    void requestQuit(const RunningProcess& process) override;
    bool hasTerminated(const RunningProcess& process) override;

private:
    std::filesystem::path processes_;
    std::string executable_;
    Filter counts_;
};

} // namespace orvane
