#include "Platform/ProcProcessList.hpp"

#include <charconv>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace orvane {

namespace {

// The executable of a process; a file replaced since it started (an update) reads as its
// old path.
std::optional<std::string> executableOf(const std::filesystem::path& process) {
    std::error_code error;
    auto target = std::filesystem::read_symlink(process / "exe", error).string();
    if (error) {
        return std::nullopt;
    }
    constexpr std::string_view deleted = " (deleted)";
    if (target.ends_with(deleted)) {
        target.resize(target.size() - deleted.size());
    }
    return target;
}

struct ProcessStat {
    char state = '?';
    std::uint64_t startTime = 0;
};

// Reads the state and the start time from /proc/<pid>/stat. The command name in parentheses
// may hold spaces and parentheses itself, so the fields are counted from its last ')'.
std::optional<ProcessStat> statOf(const std::filesystem::path& processes, int pid) {
    std::ifstream file(processes / std::to_string(pid) / "stat");
    std::string line;
    if (!file || !std::getline(file, line)) {
        return std::nullopt;
    }
    const auto close = line.rfind(')');
    if (close == std::string::npos) {
        return std::nullopt;
    }
    std::istringstream fields(line.substr(close + 1));
    ProcessStat stat;
    fields >> stat.state;
    // After the state: ppid, pgrp, session, tty_nr, tpgid, flags, minflt, cminflt, majflt,
    // cmajflt, utime, stime, cutime, cstime, priority, nice, num_threads, itrealvalue, then
    // starttime (the 22nd field of the line).
    std::string skipped;
    for (int i = 0; i < 18; ++i) {
        fields >> skipped;
    }
    if (!(fields >> stat.startTime)) {
        return std::nullopt;
    }
    return stat;
}

bool ended(const ProcessStat& stat) {
    return stat.state == 'Z' || stat.state == 'X';
}

// The argument vector of a process, from its cmdline (NUL-terminated arguments).
std::vector<std::string> argumentsOf(const std::filesystem::path& process) {
    std::ifstream file(process / "cmdline", std::ios::binary);
    std::vector<std::string> arguments;
    for (std::string argument; std::getline(file, argument, '\0');) {
        arguments.push_back(std::move(argument));
    }
    return arguments;
}

// The same file as `executable`: a copy started through another hard link has another path.
bool sameFile(const std::filesystem::path& process, const std::string& executable) {
    struct stat running {};
    struct stat wanted {};
    return ::stat((process / "exe").c_str(), &running) == 0 &&
           ::stat(executable.c_str(), &wanted) == 0 && running.st_dev == wanted.st_dev &&
           running.st_ino == wanted.st_ino;
}

} // namespace

ProcProcessList::ProcProcessList(std::optional<std::string> executable, Filter counts,
                                 std::filesystem::path processes)
    : processes_(std::move(processes)), counts_(std::move(counts)) {
    if (executable) {
        executable_ = *executable;
    } else {
        executable_ = executableOf("/proc/self").value_or("");
    }
}

std::vector<RunningProcess> ProcProcessList::otherCopies() {
    std::vector<RunningProcess> copies;
    if (executable_.empty()) {
        return copies;
    }
    const int self = static_cast<int>(getpid());
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(processes_, error)) {
        const auto name = entry.path().filename().string();
        int pid = 0;
        const auto [end, failure] = std::from_chars(name.data(), name.data() + name.size(), pid);
        if (failure != std::errc{} || end != name.data() + name.size() || pid == self) {
            continue;
        }
        struct stat owner {};
        if (::stat(entry.path().c_str(), &owner) != 0 || owner.st_uid != geteuid()) {
            continue;
        }
        if (executableOf(entry.path()) != executable_ && !sameFile(entry.path(), executable_)) {
            continue;
        }
        if (counts_ && !counts_(argumentsOf(entry.path()))) {
            continue;
        }
        if (const auto stat = statOf(processes_, pid); stat && !ended(*stat)) {
            copies.push_back({pid, stat->startTime});
        }
    }
    return copies;
}

void ProcProcessList::requestQuit(const RunningProcess& process) {
    // Only the very process that was found: a number reused since is left alone.
    if (!hasTerminated(process)) {
        ::kill(process.pid, SIGTERM);
    }
}

bool ProcProcessList::hasTerminated(const RunningProcess& process) {
    const auto stat = statOf(processes_, process.pid);
    return !stat || stat->startTime != process.startTime || ended(*stat);
}

} // namespace orvane
