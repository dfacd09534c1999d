#pragma once

#include "OrvaneCore/ProcessList.hpp"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace orvane {

// Running copies found in /proc: processes owned by this user, in this login session, whose
// executable is the given file (by default this process's own executable), by its path or,
// for a copy started through another link to the same file, by the file itself. The quit
// request is SIGTERM; a process that has ended (gone, or a zombie not yet reaped) has
// terminated.
//
// The login session is logind's where it places both processes (the "session-ID.scope" unit
// of their control group, as sd_pid_get_session reads it); otherwise, as for a copy that the
// session bus or the user's service manager started, the session bus the process was started
// with (DBUS_SESSION_BUS_ADDRESS, else XDG_RUNTIME_DIR's "bus"; compared as the bus compares
// addresses, see sameBus), and with neither, the display.
// A copy in another session (another seat, a remote desktop) is the user's there, not this
// session's to quit; one whose session cannot be told is left alone too.
class ProcProcessList : public ProcessList {
public:
    // Whether a process with this argument vector (program path first) counts as a copy.
    using Filter = std::function<bool(const std::vector<std::string>& arguments)>;

    // Where a process runs, as far as can be told from /proc.
    struct Session {
        // logind's session ID; none when logind has not placed the process in one.
        std::optional<std::string> logind;
        // The session bus address it was started with; "" when it has none.
        std::string bus;
        // Its DISPLAY and WAYLAND_DISPLAY.
        std::string display;
        // Whether its environment could be read.
        bool known = false;
    };

    // `executable`: absolute path of the program whose copies are wanted; no value: the
    // program this process runs. `counts`: which of its processes are copies; empty: all.
    // `processes`: where the process table is mounted (tests give a folder laid out like it).
    // `own`: the session whose copies are wanted; no value: this process's (thisSession).
    explicit ProcProcessList(std::optional<std::string> executable = std::nullopt,
                             Filter counts = {}, std::filesystem::path processes = "/proc",
                             std::optional<Session> own = std::nullopt);

    std::vector<RunningProcess> otherCopies() override;
    void requestQuit(const RunningProcess& process) override;
    bool hasTerminated(const RunningProcess& process) override;

    // This process's session: logind's, and its environment as it is now.
    static Session thisSession();
    // Whether `theirs` is a process of the same login session as `mine`.
    static bool sameSession(const Session& mine, const Session& theirs);

private:
    std::filesystem::path processes_;
    std::string executable_;
    Filter counts_;
    std::optional<Session> own_;
};

} // namespace orvane
