/*
 * Runs a headless Wayland compositor for a test through scripts/wlroots-headless.sh and talks to
 * it by two routes. Reading the heads and switching one off go over a fresh WlrConnection on the
 * rig's socket, while plugging and unplugging go as text lines into the command pipe. The script,
 * the pipe, the log and the pid file share one scratch folder, so the compositor is stopped before
 * that folder is removed.
 */
#include "support/WlrootsRig.hpp"

#include "Platform/Wlroots/WlrConnection.hpp"
#include "support/PrivateBus.hpp"
#include "support/Processes.hpp"
#include "support/TemporaryFiles.hpp"

#include <signal.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace orvane::test {

WlrootsRig::WlrootsRig(Compositor compositor, const std::vector<std::string>& arguments) {
    dir_ = makeScratchFolder("orvane-wlroots-test.");
    std::vector<std::string> command{"bash", sourceDir() + "/scripts/wlroots-headless.sh", "start"};
    if (compositor == Compositor::test) {
        // The path after `--commands` has to be the one command() writes to.
        command.insert(command.end(), {"test", dir_, binaryDir() + "/tests/wlr-test-compositor",
                                       "--commands", dir_ + "/commands"});
        command.insert(command.end(), arguments.begin(), arguments.end());
        takesCommands_ = true;
    } else {
        command.insert(command.end(), {compositor == Compositor::phoc ? "phoc" : "sway", dir_,
                                       std::to_string(arguments.size())});
    }
    const Finished started = run(command);
    // A constructor that throws gets no destructor call, so the stop and the removal are done here
    // too. The log is read first because it goes with the folder.
    if (started.exitCode != 0) {
        const std::string log = readIfPresent(dir_ + "/compositor.log");
        run({"bash", sourceDir() + "/scripts/wlroots-headless.sh", "stop", dir_});
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
        throw std::runtime_error("The compositor could not be started: " + started.err + "\n" +
                                 log);
    }
    // The socket is the first line the script prints; without a newline, find() gives npos and
    // substr() takes the whole output.
    socket_ = started.out.substr(0, started.out.find('\n'));
    setenv("WAYLAND_DISPLAY", socket_.c_str(), 1);
    setenv("DBUS_SESSION_BUS_ADDRESS", noSessionBus, 1);
    unsetenv("DISPLAY");
}

WlrootsRig::~WlrootsRig() {
    // The script is told which compositor to stop by its folder, so the removal comes second.
    // Passing an error_code keeps a filesystem error from being thrown out of the destructor.
    run({"bash", sourceDir() + "/scripts/wlroots-headless.sh", "stop", dir_});
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
}

void WlrootsRig::command(const std::string& line) const {
    if (!takesCommands_) {
        throw std::runtime_error("Only the test compositor plugs and unplugs monitors.");
    }
    // The compositor holds the pipe open for reading and writing, so this never blocks.
    std::ofstream pipe(dir_ + "/commands");
    pipe << line << '\n';
    // Flushing now brings a write error into the stream's state before the check; left to the
    // stream's destructor it would go unnoticed. A pipe that could not be opened fails the same
    // check.
    pipe.flush();
    if (!pipe) {
        throw std::runtime_error("The compositor's command pipe could not be written.");
    }
}

void WlrootsRig::plug(const std::string& output) const {
    command("plug " + output);
}

void WlrootsRig::unplug(const std::string& name) const {
    command("unplug " + name);
}

wlr::State WlrootsRig::state() const {
    wlr::WlrConnection connection(std::chrono::seconds(5), socket_);
    if (const auto result = connection.open(); result != 0 || !connection.model().state()) {
        throw std::runtime_error("The compositor's outputs could not be read: " +
                                 wlr::sentence(result));
    }
    // Returned as a copy, since the model goes with the connection at the end of this function.
    return *connection.model().state();
}

std::string WlrootsRig::placement(const std::string& name) const {
    const wlr::State now = state();
    const wlr::Head* head = now.head(name);
    if (head == nullptr || !head->enabled || head->current() == nullptr) {
        return "";
    }
    std::ostringstream text;
    // A 1920×1080 head at x 1280, y 0 with transform 0 and scale 1 gives "1920x1080+1280+0
    // transform 0 scale 1". A negative place keeps its sign after the plus, as in "+-1280".
    text << head->current()->width << "x" << head->current()->height << "+" << head->x << "+"
         << head->y << " transform " << head->transform << " scale " << head->scale;
    return text.str();
}

void WlrootsRig::switchOff(const std::string& name) const {
    wlr::WlrConnection connection(std::chrono::seconds(5), socket_);
    if (connection.open() != 0 || !connection.model().state()) {
        throw std::runtime_error("The compositor's outputs could not be read.");
    }
    const wlr::State now = *connection.model().state();
    wlr::Request request = wlr::restoring(now, now);
    const wlr::Head* head = now.head(name);
    if (head == nullptr) {
        throw std::runtime_error("No head " + name + ".");
    }
    for (wlr::HeadConfig& config : request.heads) {
        // Configurations refer to heads by id, hence the lookup by name above.
        if (config.head == head->id) {
            config.enabled = false;
        }
    }
    if (const auto result = connection.send(request, false); result != 0) {
        throw std::runtime_error("The compositor did not take the configuration: " +
                                 wlr::sentence(result));
    }
}

void WlrootsRig::kill() {
    const std::string pid = readIfPresent(dir_ + "/compositor.pid");
    // Empty text would make std::stol throw, so without a pid nothing is signalled. The folder
    // stays until the destructor.
    if (!pid.empty()) {
        ::kill(static_cast<pid_t>(std::stol(pid)), SIGKILL);
    }
}

} // namespace orvane::test
