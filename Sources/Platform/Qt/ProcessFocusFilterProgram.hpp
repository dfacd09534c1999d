#pragma once

#include "Orvane/DoNotDisturb/FocusHostPorts.hpp"

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>

class QProcess;

namespace orvane {

// Runs the Focus filter's executable as a child process, its arguments handed over as a list
// (no shell). The event loop turns while it runs; its end is reported from the loop. One that
// hangs is killed after `limit`.
class ProcessFocusFilterProgram final : public FocusFilterProgram {
public:
    explicit ProcessFocusFilterProgram(std::filesystem::path executable,
                                       std::chrono::milliseconds limit = std::chrono::seconds(10))
        : executable_(std::move(executable)), limit_(limit) {}
    // Ends the runs still going, without reporting them.
    ~ProcessFocusFilterProgram() override;
    ProcessFocusFilterProgram(const ProcessFocusFilterProgram&) = delete;
    ProcessFocusFilterProgram& operator=(const ProcessFocusFilterProgram&) = delete;

    void run(const std::vector<std::string>& arguments,
             std::function<void(FocusFilterRun)> finished) override;

private:
    void end(QProcess* process, std::function<void(FocusFilterRun)> finished, FocusFilterRun run);

    std::filesystem::path executable_;
    std::chrono::milliseconds limit_;
    std::set<QProcess*> running_;
};

} // namespace orvane
