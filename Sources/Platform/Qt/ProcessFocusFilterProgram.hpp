#pragma once

#include "Orvane/FocusHostPorts.hpp"

#include <chrono>
#include <filesystem>

namespace orvane {

// Runs the Focus filter's executable as a child process, its arguments handed over as a list
// (no shell), and waits for it. The filter starts in a few milliseconds and ends at once, so
// the caller's thread is held only that long; one that hangs is killed after `limit`.
class ProcessFocusFilterProgram final : public FocusFilterProgram {
public:
    explicit ProcessFocusFilterProgram(std::filesystem::path executable,
                                       std::chrono::milliseconds limit = std::chrono::seconds(10))
        : executable_(std::move(executable)), limit_(limit) {}

    FocusFilterRun run(const std::vector<std::string>& arguments) override;

private:
    std::filesystem::path executable_;
    std::chrono::milliseconds limit_;
};

} // namespace orvane
