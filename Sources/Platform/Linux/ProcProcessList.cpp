#include "Platform/Linux/ProcProcessList.hpp"

#include "Platform/Linux/BusAddress.hpp"

#include <charconv>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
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

// logind's session of a process: the "session-ID.scope" unit directly under the user's slice
// in its control group's path (the unified hierarchy's line, else any).
std::optional<std::string> logindSessionOf(const std::filesystem::path& process) {
    std::ifstream file(process / "cgroup");
    for (std::string line; std::getline(file, line);) {
        const auto path = line.substr(std::min(line.size(), line.find(':', line.find(':') + 1)));
        std::istringstream components(path);
        bool underUserSlice = false;
        for (std::string component; std::getline(components, component, '/');) {
            if (underUserSlice && component.starts_with("session-") &&
                component.ends_with(".scope") && component.size() > 14) {
                return component.substr(8, component.size() - 14);
            }
            underUserSlice = component.starts_with("user-") && component.ends_with(".slice") &&
                             component != "user-.slice";
        }
    }
    return std::nullopt;
}

// A session from logind's ID and a process's environment (`variable` gives "" for unset).
ProcProcessList::Session sessionFrom(std::optional<std::string> logind,
                                     const std::function<std::string(const char*)>& variable) {
    ProcProcessList::Session session;
    session.logind = std::move(logind);
    session.known = true;
    session.bus = variable("DBUS_SESSION_BUS_ADDRESS");
    if (session.bus.empty() && !variable("XDG_RUNTIME_DIR").empty()) {
        session.bus = "unix:path=" + variable("XDG_RUNTIME_DIR") + "/bus";
    }
    session.display = variable("DISPLAY") + '\n' + variable("WAYLAND_DISPLAY");
    return session;
}

// The session of another process, from the environment it was started with.
ProcProcessList::Session sessionOf(const std::filesystem::path& process) {
    std::ifstream file(process / "environ", std::ios::binary);
    if (!file) {
        ProcProcessList::Session unknown;
        unknown.logind = logindSessionOf(process);
        return unknown;
    }
    std::map<std::string, std::string> environment;
    for (std::string entry; std::getline(file, entry, '\0');) {
        if (const auto equals = entry.find('='); equals != std::string::npos) {
            environment.emplace(entry.substr(0, equals), entry.substr(equals + 1));
        }
    }
    return sessionFrom(logindSessionOf(process), [&](const char* name) {
        const auto found = environment.find(name);
        return found == environment.end() ? std::string() : found->second;
    });
}

} // namespace

ProcProcessList::Session ProcProcessList::thisSession() {
    // The environment as it is now, which is what this process's own connections use.
    return sessionFrom(logindSessionOf("/proc/self"), [](const char* name) {
        const char* value = std::getenv(name);
        return value == nullptr ? std::string() : std::string(value);
    });
}

bool ProcProcessList::sameSession(const Session& mine, const Session& theirs) {
    if (mine.logind && theirs.logind) {
        return *mine.logind == *theirs.logind;
    }
    if (!mine.known || !theirs.known) {
        return false;
    }
    if (!mine.bus.empty() || !theirs.bus.empty()) {
        return sameBus(mine.bus, theirs.bus);
    }
    return mine.display == theirs.display;
}

ProcProcessList::ProcProcessList(std::optional<std::string> executable, Filter counts,
                                 std::filesystem::path processes, std::optional<Session> own)
    : processes_(std::move(processes)), counts_(std::move(counts)), own_(std::move(own)) {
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
    const Session mine = own_ ? *own_ : thisSession();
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
        if (!sameSession(mine, sessionOf(entry.path()))) {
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
