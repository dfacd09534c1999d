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
    std::vector<std::string> arguments{"bash", kwinScript(), "start", dir_, std::to_string(count_)};
    arguments.insert(arguments.end(), modes_.begin(), modes_.end());
    const Finished started = run(arguments, {{"ORVANE_PROGRAM", binaryDir() + "/Sources/Orvane"}});
    if (started.exitCode != 0) {
        const std::string log = readIfPresent(dir_ + "/kwin.log");
        stop();
        throw std::runtime_error("kwin_wayland --virtual could not be started: " + started.err +
                                 "\n" + log);
    }
    for (const auto& [name, value] : environment()) {
        setenv(name.c_str(), value.c_str(), 1);
    }
    unsetenv("DISPLAY");
}

void KwinRig::stop() {
    run({"bash", kwinScript(), "stop", dir_});
}

void KwinRig::killCompositor() {
    const std::string pid = readIfPresent(dir_ + "/kwin.pid");
    if (!pid.empty()) {
        const pid_t process = static_cast<pid_t>(std::stol(pid));
        ::kill(process, SIGKILL);
        // Until nobody listens on its socket any more: a killed process's threads close its
        // files after its first thread is a zombie already.
        const std::string socket = dir_ + "/runtime/orvane-kwin";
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
