#include "support/KwinRig.hpp"

#include "Platform/Kwin/KwinClient.hpp"
#include "support/Processes.hpp"
#include "support/RecordingPorts.hpp"
#include "support/TemporaryFiles.hpp"

#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace orvane::test {
namespace {

std::string kwinScript() {
    return sourceDir() + "/scripts/kwin-headless.sh";
}

bool listening(const std::string& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // One byte is left out of the copy; in the zeroed struct it keeps the path terminated, and a
    // longer path is cut.
    path.copy(address.sun_path, sizeof(address.sun_path) - 1);
    const bool connected =
        ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
    ::close(fd);
    return connected;
}

} // namespace

KwinRig::KwinRig(int count, const std::vector<std::string>& modes) : count_(count), modes_(modes) {
    dir_ = makeScratchFolder("orvane-kwin-test.");
    try {
        start();
    } catch (...) {
        // The destructor does not run when the constructor throws, so the folder has to go here.
        // The error_code overload keeps a failed removal from replacing the exception being
        // rethrown.
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
        throw;
    }
}

KwinRig::~KwinRig() {
    stop();
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
}

std::map<std::string, std::string> KwinRig::environment() const {
    return {{"WAYLAND_DISPLAY", "orvane-kwin"},
            {"XDG_RUNTIME_DIR", dir_ + "/runtime"},
            {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + dir_ + "/bus"},
            {"DISPLAY", ""}};
}

void KwinRig::start() {
    // For two outputs and the mode "1280x720" the script gets start, the folder, 2 and 1280x720;
    // with no modes the list ends at the count.
    std::vector<std::string> arguments{"bash", kwinScript(), "start", dir_, std::to_string(count_)};
    arguments.insert(arguments.end(), modes_.begin(), modes_.end());
    const Finished started = run(arguments, {{"ORVANE_PROGRAM", binaryDir() + "/Sources/Orvane"}});
    if (started.exitCode != 0) {
        // Read before stop(), so the message has the log whatever stopping does to the folder.
        const std::string log = readIfPresent(dir_ + "/kwin.log");
        stop();
        throw std::runtime_error("kwin_wayland --virtual could not be started: " + started.err +
                                 "\n" + log);
    }
    for (const auto& [name, value] : environment()) {
        setenv(name.c_str(), value.c_str(), 1);
    }
    // environment() gives DISPLAY as an empty string, which the loop has just set; here the
    // variable is removed altogether.
    unsetenv("DISPLAY");
}

void KwinRig::stop() {
    run({"bash", kwinScript(), "stop", dir_});
}

void KwinRig::killCompositor() {
    const std::string pid = readIfPresent(dir_ + "/kwin.pid");
    // With no pid recorded there is nothing to kill or wait for.
    if (!pid.empty()) {
        const pid_t process = static_cast<pid_t>(std::stol(pid));
        ::kill(process, SIGKILL);
        // Until nobody listens on its socket any more: a killed process's threads close its
        // files after its first thread is a zombie already.
        const std::string socket = dir_ + "/runtime/orvane-kwin";
        // The limit turns a compositor that will not go into an error instead of a hung test; the
        // steady clock ignores changes to the system time.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (listening(socket)) {
            if (std::chrono::steady_clock::now() > deadline) {
                throw std::runtime_error("kwin_wayland still listens 5 s after SIGKILL.");
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
}

std::vector<kwin::Listed> KwinRig::outputs() {
    RecordingErrorLog log;
    kwin::KwinClient client(log);
    if (const auto result = client.refresh(); result != 0) {
        throw std::runtime_error("KWin's outputs could not be read (" + std::to_string(result) +
                                 "): " + log.last());
    }
    return kwin::list(client.outputs(), {});
}

std::vector<KwinRig::Window> KwinRig::windows() {
    // KWin's scripts print to its log; each reading has lines of its own, found by a mark.
    static int readings = 0;
    const std::string mark = "orvane-windows-" + std::to_string(++readings);
    const std::string script = dir_ + "/" + mark + ".js";
    {
        std::ofstream out(script);
        out << "var cs = workspace.clientList();\n"
               "for (var i = 0; i < cs.length; i++) {\n"
               "  var c = cs[i], g = c.frameGeometry;\n"
               "  print('"
            << mark
            << "\\t' + c.caption + '\\t' + g.x + '\\t' + g.y + '\\t' + g.width + '\\t' +\n"
               "        g.height + '\\t' + c.screen + '\\t' + c.normalWindow);\n"
               "}\n"
               "print('"
            << mark << "\\tend');\n";
    }
    const auto call = [&](const std::string& path, const std::string& method,
                          const std::vector<std::string>& arguments) {
        std::vector<std::string> command{"gdbus",  "call",         "--session",
                                         "--dest", "org.kde.KWin", "--object-path",
                                         path,     "--method",     method};
        command.insert(command.end(), arguments.begin(), arguments.end());
        return run(command, environment());
    };
    const auto loaded = call("/Scripting", "org.kde.kwin.Scripting.loadScript", {script, mark});
    const auto digits = loaded.out.find_first_of("0123456789");
    if (loaded.exitCode != 0 || digits == std::string::npos) {
        throw std::runtime_error("KWin did not load the script: " + loaded.err);
    }
    const std::string id =
        loaded.out.substr(digits, loaded.out.find_first_not_of("0123456789", digits) - digits);
    if (call("/" + id, "org.kde.kwin.Script.run", {}).exitCode != 0) {
        throw std::runtime_error("KWin did not run the script.");
    }
    std::vector<Window> found;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (;;) {
        found.clear();
        bool ended = false;
        std::istringstream log(readIfPresent(dir_ + "/kwin.log"));
        for (std::string line; std::getline(log, line);) {
            const auto at = line.find(mark + "\t");
            if (at == std::string::npos) {
                continue;
            }
            std::vector<std::string> fields;
            std::istringstream parts(line.substr(at + mark.size() + 1));
            for (std::string field; std::getline(parts, field, '\t');) {
                fields.push_back(field);
            }
            if (fields.size() == 1 && fields[0] == "end") {
                ended = true;
            } else if (fields.size() == 7) {
                found.push_back({fields[0], std::stoi(fields[1]), std::stoi(fields[2]),
                                 std::stoi(fields[3]), std::stoi(fields[4]), std::stoi(fields[5]),
                                 fields[6] == "true"});
            }
        }
        if (ended) {
            break;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            throw std::runtime_error("KWin's script printed nothing.");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    call("/Scripting", "org.kde.kwin.Scripting.unloadScript", {mark});
    return found;
}

void KwinRig::set(const std::string& connector, bool on) {
    RecordingErrorLog log;
    kwin::KwinClient client(log);
    if (client.refresh() != 0) {
        throw std::runtime_error("KWin's outputs could not be read: " + log.last());
    }
    const auto listed = kwin::list(client.outputs(), {});
    const auto target = std::find_if(listed.begin(), listed.end(),
                                     [&](const auto& o) { return o.connector == connector; });
    if (target == listed.end()) {
        throw std::runtime_error(connector + " is not listed.");
    }
    const auto plan = kwin::planSwitch(listed, target->number, on, {});
    // The order matters: the request is dereferenced only once the plan has no error and holds
    // one, and otherwise nothing is sent.
    if (plan.error != 0 || !plan.request || client.apply(*plan.request) != 0) {
        throw std::runtime_error("Could not switch " + connector + (on ? " on: " : " off: ") +
                                 log.last());
    }
}

void KwinRig::switchOff(const std::string& connector) {
    set(connector, false);
}

void KwinRig::switchOn(const std::string& connector) {
    set(connector, true);
}

} // namespace orvane::test
