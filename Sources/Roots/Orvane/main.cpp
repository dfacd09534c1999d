#include "Orvane/CommandLine/CommandLine.hpp"
#include "Orvane/Displays/DisplayManager.hpp"
#include "Orvane/Presets/PresetController.hpp"
#include "Orvane/Tray/TrayModule.hpp"
#include "OrvaneCore/Errors.hpp"
#include "OrvaneCore/Translation.hpp"
#include "Platform/Display/DisplayBackend.hpp"
#include "Platform/Linux/DesktopNotice.hpp"
#include "Platform/Linux/FileDefaultsStore.hpp"
#include "Platform/Linux/ProcProcessList.hpp"
#include "Platform/Linux/SessionBusApplication.hpp"
#include "Platform/Linux/SessionBusPoster.hpp"
#include "Platform/Linux/SyslogErrorLog.hpp"
#include "Platform/Linux/SystemClock.hpp"

#include <csignal>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include <dlfcn.h>
#include <unistd.h>

namespace {

volatile std::sig_atomic_t terminationRequested = 0;
volatile std::sig_atomic_t interruptionRequested = 0;

void requestInterruption(int) {
    interruptionRequested = 1;
}

// A command-line mode that switched a display off puts it back before it ends: the first
// SIGTERM, SIGINT or SIGHUP only asks the mode to stop, at its next step. The handler is
// used once, so that a second signal ends a run that is stuck in a call to the server.
void catchInterruptions() {
    struct sigaction action {};
    action.sa_handler = requestInterruption;
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        sigaction(signal, &action, nullptr);
    }
}

// The tray application catches these as its first step; until then (the executable's own
// start, loading the tray module) they are held, so that none ends the process by its default
// action before the launch has brought back what a previous run left dark.
void holdTerminationSignals() {
    sigset_t held;
    sigemptyset(&held);
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        sigaddset(&held, signal);
    }
    sigprocmask(SIG_BLOCK, &held, nullptr);
}

void requestTermination(int) {
    terminationRequested = 1;
}

// Without the tray module (a build without the application), the process stays until it is
// asked to end, as the application would, and then ends cleanly.
int waitForTermination() {
    sigset_t blocked;
    sigset_t previous;
    sigemptyset(&blocked);
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        sigaddset(&blocked, signal);
    }
    // Blocked while the handlers go in and between the checks, so that no request is lost.
    if (sigprocmask(SIG_BLOCK, &blocked, &previous) != 0) {
        return 1;
    }
    struct sigaction action {};
    action.sa_handler = requestTermination;
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        sigaction(signal, &action, nullptr);
    }
    sigset_t waiting = previous;
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        sigdelset(&waiting, signal);
    }
    while (terminationRequested == 0) {
        sigsuspend(&waiting);
    }
    return 0;
}

int startApplication(int argc, char** argv) {
    std::error_code error;
    const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        return waitForTermination();
    }
    std::filesystem::path module;
    for (const auto& place : orvane::tray_module::places(executable.parent_path())) {
        if (std::filesystem::exists(place, error)) {
            module = place;
            break;
        }
    }
    if (module.empty()) {
        return waitForTermination();
    }
    // Lazily: the module is linked to bind its own symbols as it loads (one that is missing
    // fails here, with the sentence below), while the C++ runtime and libxcb behind it bind each
    // function at its first call, not the thousand or so the start never calls.
    void* library = dlopen(module.c_str(), RTLD_LAZY | RTLD_LOCAL);
    if (library == nullptr) {
        std::cerr << orvane::formatText(
                         orvane::_("Orvane could not load its tray application ({reason})."),
                         {{"reason", dlerror()}})
                  << '\n';
        return 1;
    }
    const auto entry = reinterpret_cast<orvane::tray_module::Entry>(
        dlsym(library, orvane::tray_module::entryName));
    if (entry == nullptr) {
        std::cerr << orvane::_(
                         "Orvane could not start its tray application: the module has no entry.")
                  << '\n';
        return 1;
    }
    return entry(argc, argv);
}

} // namespace

int main(int argc, char** argv) {
    using namespace orvane;
    const std::vector<std::string> arguments(argv, argv + argc);
    if (!asksForCommandLineMode(arguments)) {
        holdTerminationSignals();
    }

    // A display server that goes away while Xlib writes to it must end in the error the
    // backend reports, as a sentence, not in SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);
    {
        std::error_code unreadable;
        bindTranslations(std::filesystem::read_symlink("/proc/self/exe", unreadable));
    }
    if (asksForCommandLineMode(arguments)) {
        catchInterruptions();
    }
    SystemClock clock;
    // Running copies are tray applications; command-line runs are no copies to quit.
    ProcProcessList processes(std::nullopt, [](const std::vector<std::string>& running) {
        return !asksForCommandLineMode(running);
    });
    SyslogErrorLog log("DisplayManager");
    // Made only by a mode that touches displays, after its arguments were found well-formed.
    std::optional<FileDefaultsStore> defaults;
    std::unique_ptr<DisplayBackend> backend;
    const auto makeDisplayManager = [&] {
        if (!backend) {
            defaults.emplace(FileDefaultsStore::standardFile());
            backend = std::make_unique<DisplayBackend>(*defaults, log);
        }
        if (backend->kind() == DisplayBackend::Kind::none) {
            throw DisplayError(backend->description());
        }
        return std::make_unique<DisplayManager>(backend->server(), *defaults, log);
    };
    SessionBusApplication application;
    SessionBusPoster poster;
    const CommandLineContext context{
        std::cout, std::cerr, clock, processes, makeDisplayManager,
        [] { return interruptionRequested != 0; }, &application,
        [] { return PresetRepository::standard().load(); },
        [&] {
            return std::make_unique<PresetController>(makeDisplayManager(), clock,
                                                      PresetRepository::standard(),
                                                      FocusBridge::standard(&poster));
        },
        // A keyboard binding's or a launcher's run: nobody reads
        // its standard error.
        isatty(STDERR_FILENO) != 0
            ? std::function<void(const std::string&)>()
            : [](const std::string& sentence) { postDesktopNotice(sentence); }};
    if (const auto code = runCommandLine(arguments, context)) {
        return *code;
    }
    return startApplication(argc, argv);
}
