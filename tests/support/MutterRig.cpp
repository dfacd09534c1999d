/*
 * Drives a headless mutter through a shell script that starts and stops it in a scratch folder,
 * and talks to it over D-Bus with the adapter's own MutterBus. start() records the bus address
 * that plugVirtualMonitor() later hands to its child processes, while the folder holds the log,
 * the pid file and the runtime directory they share. Failures surface as std::runtime_error,
 * mostly with the text the failing side logged.
 */
#include "support/MutterRig.hpp"

#include "Platform/Gnome/MutterBus.hpp"
#include "Platform/Gnome/MutterPlan.hpp"
#include "support/Processes.hpp"
#include "support/RecordingPorts.hpp"
#include "support/TemporaryFiles.hpp"

#include <signal.h>
#include <stdlib.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <thread>

namespace orvane::test {
namespace {

std::string mutterScript() {
    return sourceDir() + "/scripts/mutter-headless.sh";
}

} // namespace

MutterRig::MutterRig(int lit, const std::vector<std::string>& modes, const std::string& bus)
    : bus_(bus), lit_(lit), modes_(modes) {
    dir_ = makeScratchFolder("orvane-mutter-test.");
    // A constructor that throws gets no destructor call, so the folder has to be removed here
    // before the exception goes on.
    try {
        start();
    } catch (...) {
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
        throw;
    }
}

MutterRig::~MutterRig() {
    // PipeWire lives in the compositor's runtime folder, so it ends first, then the compositor,
    // and the folder goes last. The error_code overload keeps a failed removal from throwing out
    // of the destructor.
    pipewire_.reset();
    stop();
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
}

void MutterRig::start() {
    // The script makes the runtime folder anew, PipeWire's socket with it.
    pipewire_.reset();
    // The folder, monitor count and modes are members, so a later start() brings up the same set
    // again.
    std::vector<std::string> arguments{"bash", mutterScript(), "start", dir_, std::to_string(lit_)};
    arguments.insert(arguments.end(), modes_.begin(), modes_.end());
    const Finished started = run(arguments, {{"ORVANE_MUTTER_BUS", bus_}});
    if (started.exitCode != 0) {
        // The log is read before stop(), so the message does not depend on what the script leaves
        // behind.
        const std::string log = readIfPresent(dir_ + "/mutter.log");
        stop();
        throw std::runtime_error("mutter --headless could not be started: " + started.err + "\n" +
                                 log);
    }
    // The first line of the script's output is the bus address; without a line break the whole
    // output is taken.
    address_ = started.out.substr(0, started.out.find('\n'));
    setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
}

void MutterRig::stop() {
    run({"bash", mutterScript(), "stop", dir_});
}

std::unique_ptr<Child> MutterRig::plugVirtualMonitor() {
    const std::map<std::string, std::string> environment{{"DBUS_SESSION_BUS_ADDRESS", address_},
                                                         {"XDG_RUNTIME_DIR", dir_ + "/runtime"}};
    // One PipeWire serves all later monitors until start() or the destructor drops it.
    if (!pipewire_) {
        pipewire_ = std::make_unique<Child>(std::vector<std::string>{"pipewire"}, environment);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // The socket file is the sign that PipeWire accepts clients; the monitor script is
        // launched only after it appears.
        while (!std::filesystem::exists(dir_ + "/runtime/pipewire-0")) {
            if (std::chrono::steady_clock::now() > deadline) {
                throw std::runtime_error("PipeWire did not open its socket within 10 s.");
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    auto monitor = std::make_unique<Child>(
        std::vector<std::string>{"/usr/bin/python3",
                                 sourceDir() + "/tests/support/mutter_virtual_monitor.py"},
        environment);
    // The script prints "plugged" once its monitor exists, and gets 30 s for it. Otherwise it is
    // killed first, so that wait() returns and its error output can go into the exception.
    if (!monitor->waitForOutput("plugged", 30000)) {
        monitor->signal(SIGKILL);
        const Finished ended = monitor->wait();
        throw std::runtime_error("The virtual monitor could not be made: " + ended.err);
    }
    return monitor;
}

void MutterRig::killCompositor() {
    const std::string pid = readIfPresent(dir_ + "/mutter.pid");
    // Without a pid file there is nothing to signal, but the wait below still runs.
    if (!pid.empty()) {
        ::kill(static_cast<pid_t>(std::stol(pid)), SIGKILL);
    }
    // Until the bus has seen it go: then its name has no owner.
    RecordingErrorLog log;
    mutter::MutterBus bus(log);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // SIGKILL returns before the process is gone. Waiting for the name to be released keeps a
    // following start() or query from meeting the old compositor.
    while (bus.compositorPresent()) {
        if (std::chrono::steady_clock::now() > deadline) {
            throw std::runtime_error("mutter still owns its name 5 s after SIGKILL.");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// Each call opens a bus object of its own, so the state is read afresh and no connection outlives
// a compositor restart.
mutter::State MutterRig::state() {
    RecordingErrorLog log;
    mutter::MutterBus bus(log);
    mutter::State state;
    if (const auto result = bus.currentState(state); result != 0) {
        throw std::runtime_error("GetCurrentState failed (" + std::to_string(result) +
                                 "): " + log.last());
    }
    return state;
}

void MutterRig::switchOff(const std::string& connector) {
    RecordingErrorLog log;
    mutter::MutterBus bus(log);
    mutter::State state;
    if (bus.currentState(state) != 0) {
        throw std::runtime_error("GetCurrentState failed: " + log.last());
    }
    // The plan is made from the state just read. The checks run in order: apply() is reached only
    // with an error-free plan that holds a request, and a plan without one throws as well.
    const auto plan = mutter::planSwitch(state, connector, false, std::nullopt);
    if (plan.error != 0 || !plan.request || bus.apply(*plan.request) != 0) {
        throw std::runtime_error("Could not switch " + connector + " off: " + log.last());
    }
}

void MutterRig::place(const std::vector<std::pair<int, int>>& places) {
    RecordingErrorLog log;
    mutter::MutterBus bus(log);
    mutter::State state;
    if (bus.currentState(state) != 0) {
        throw std::runtime_error("GetCurrentState failed: " + log.last());
    }
    mutter::ApplyRequest request;
    // The serial ties the request to the state read above; mutter refuses a request whose serial
    // is out of date.
    request.serial = state.serial;
    for (std::size_t i = 0; i < places.size(); ++i) {
        const std::string connector = "Meta-" + std::to_string(i);
        const mutter::Monitor* monitor = state.monitor(connector);
        // A missing monitor and one without a current mode both end as a null mode, and so in the
        // same exception.
        const mutter::Mode* mode = monitor != nullptr ? monitor->currentMode() : nullptr;
        if (mode == nullptr) {
            throw std::runtime_error(connector + " is not lit.");
        }
        // The fields are x, y, scale, transform, primary and the connector with its mode. Places
        // {0, 0} and {1920, 0} put Meta-0 at the origin as primary and Meta-1 at x = 1920, not
        // primary.
        request.logicalMonitors.push_back(
            {places[i].first, places[i].second, 1.0, 0, i == 0, {{connector, mode->id}}});
    }
    if (bus.apply(request) != 0) {
        throw std::runtime_error("The compositor refused the layout: " + log.last());
    }
}

} // namespace orvane::test
