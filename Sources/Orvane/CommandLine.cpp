/*
 * Runs the modes that do one job and exit: asking other copies to quit, switching a display off
 * and on as a test, recovering a saved display, and listing displays. runCommandLine() picks the
 * mode and returns its exit code: 0 for success, 1 for failure, 2 for wrong arguments, or no value
 * when no mode was asked for. Modes that have to wait use coroutines, which runSync() drives to
 * their end and which look for a request to stop after each sleep. Errors thrown on the way are
 * caught in the mode's own function and printed.
 */
#include "Orvane/CommandLine.hpp"

#include "OrvaneCore/BuildInfo.hpp"
#include "OrvaneCore/Errors.hpp"
#include "OrvaneCore/Task.hpp"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <exception>

namespace orvane {

namespace {

using namespace std::chrono_literals;

constexpr auto checkInterval = 250ms;
// 20 checks at 250 ms make about 5 s of waiting for a display.
constexpr int checkCount = 20;
constexpr auto quitStep = 200ms;
// At 200 ms a step this allows about 60 looks at the running copies.
constexpr auto quitDeadline = 12s;

constexpr const char* quitSwitch = "--quit-running-copies";
constexpr const char* cycleSwitch = "--test-cycle";
constexpr const char* recoverSwitch = "--recover-saved-display";
constexpr const char* listSwitch = "--list";

// The user asked the run to end while a mode waited.
class Interruption : public Error {
public:
    using Error::Error;
};

bool interrupted(const CommandLineContext& context) {
    // The callback may be unset; the run then counts as not interrupted.
    return context.interrupted && context.interrupted();
}

std::optional<std::size_t> position(const std::vector<std::string>& arguments,
                                    const std::string& flag) {
    // Gives the index of the first match, from which runCommandLine() counts the values that
    // follow a switch.
    const auto found = std::find(arguments.begin(), arguments.end(), flag);
    if (found == arguments.end()) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(found - arguments.begin());
}

void line(std::ostream& stream, const std::string& text) {
    // Flushed line by line, so progress shows at once even when the output goes to a pipe.
    stream << text << '\n' << std::flush;
}

int fail(const CommandLineContext& context, const std::string& message) {
    line(context.err, message);
    // Returns the exit code, so a mode can print its error and end in one statement.
    return 1;
}

const char* const cycleStopped = "The cycle test was stopped before it finished.";

// Waits until the display reports `expected`: 20 checks 0.25 s apart, then one last check
// whose failure is the wait's failure. A request to end the run ends the wait.
Task<void> awaitState(CommandLineContext context, DisplayManager& manager, std::string uuid,
                      bool expected) {
    for (int attempt = 0; attempt < checkCount; ++attempt) {
        co_await sleep(context.clock, checkInterval);
        // Looked at before the display is, so a request to stop wins even if the display has just
        // become ready.
        if (interrupted(context)) {
            throw Interruption(cycleStopped);
        }
        try {
            manager.verifyEnabled(expected, uuid);
            co_return;
        } catch (const Error&) {
            // Not yet; check again.
        }
    }
    manager.verifyEnabled(expected, uuid);
}

// The cycle test's steps; a failure is thrown and handled by the caller.
Task<void> cycle(CommandLineContext context, DisplayManager& manager, std::string uuid) {
    const auto listed = manager.displays();
    // The display must be listed and active before anything is touched; a dark one could not show
    // that switching off works.
    const bool present = std::any_of(listed.begin(), listed.end(),
                                     [&](const Display& d) { return d.uuid == uuid && d.active; });
    if (!present) {
        throw DisplayError("Cycle test requires an active display.");
    }
    // The last chance to stop with nothing changed; the next line switches the display off.
    if (interrupted(context)) {
        throw Interruption(cycleStopped);
    }
    manager.setEnabled(false, uuid);
    std::exception_ptr disconnectFailure;
    // Interruption derives from Error, so its handler has to come first, or a stop would be taken
    // for a failed disconnect. Other errors are stored because the undo has to co_await, which a
    // handler does not allow.
    try {
        co_await awaitState(context, manager, uuid, false);
    } catch (const Interruption&) {
        // The clean-up of the caller puts the display back; no undo of its own here.
        throw;
    } catch (const Error&) {
        disconnectFailure = std::current_exception();
    }
    if (disconnectFailure) {
        // Undo at once; a failure of the undo is the one reported.
        manager.setEnabled(true, uuid);
        co_await awaitState(context, manager, uuid, true);
        // Reached once the display is verified active again; the caller then sees why the
        // disconnect failed.
        std::rethrow_exception(disconnectFailure);
    }
    line(context.out, "PASS: target disconnected with identity preserved");
    manager.setEnabled(true, uuid);
    co_await awaitState(context, manager, uuid, true);
    line(context.out, "PASS: target reconnected and verified active");
}

int testCycle(const CommandLineContext& context, const std::string& uuid) {
    // Declared outside the try block so that the handler can reach it. It is still null there if
    // making the manager is what failed.
    std::unique_ptr<DisplayManager> manager;
    try {
        manager = context.makeDisplayManager();
        runSync(context.clock, cycle(context, *manager, uuid));
        return 0;
    } catch (const std::exception& failure) {
        if (manager) {
            // Bring back whatever the record holds, this run's display included.
            manager->restoreOwned();
        }
        return fail(context, failure.what());
    }
}

Task<bool> awaitRecovery(CommandLineContext context, DisplayManager& manager, std::string uuid) {
    // Makes the same 20 checks as awaitState(), but reports running out of them as false. The
    // caller can then say that the recovery record is kept, while an interruption is still thrown.
    for (int attempt = 0; attempt < checkCount; ++attempt) {
        co_await sleep(context.clock, checkInterval);
        if (interrupted(context)) {
            // The display was asked to come on already; nothing is left switched off.
            throw Interruption(
                "Display reconnection was stopped before it was verified; recovery record "
                "retained.");
        }
        try {
            manager.verifyEnabled(true, uuid);
            co_return true;
        } catch (const Error&) {
            // Not yet; check again.
        }
    }
    co_return false;
}

int recoverSavedDisplay(const CommandLineContext& context, DisplayNumber id,
                        const std::string& uuid) {
    try {
        auto manager = context.makeDisplayManager();
        manager->recoverLegacyDisplay(id, uuid);
        // Sending the request is not enough for success; the display has to be seen active.
        if (!runSync(context.clock, awaitRecovery(context, *manager, uuid))) {
            return fail(context,
                        "Display reconnection was not verified; recovery record retained.");
        }
        line(context.out, "Saved display restored and verified active.");
        return 0;
    } catch (const std::exception& failure) {
        return fail(context, failure.what());
    }
}

Task<bool> awaitQuit(CommandLineContext context, std::vector<RunningProcess> copies) {
    Clock& clock = context.clock;
    ProcessList& processes = context.processes;
    // Copies and deadline live in the coroutine's own frame, so they last through its sleeps.
    const auto deadline = clock.now() + quitDeadline;
    const auto running = [&] {
        return std::any_of(copies.begin(), copies.end(), [&](const RunningProcess& copy) {
            return !processes.hasTerminated(copy);
        });
    };
    // Whether copies still run is asked before the time is. If the last one ends during the final
    // sleep, that counts as success even though the deadline has passed.
    while (running()) {
        if (clock.now() >= deadline) {
            co_return false;
        }
        co_await sleep(clock, quitStep);
        if (interrupted(context)) {
            throw Interruption("Orvane stopped waiting for the running copies to quit.");
        }
    }
    co_return true;
}

int quitRunningCopies(const CommandLineContext& context) {
    try {
        const auto copies = context.processes.otherCopies();
        // All copies are asked first and then awaited together, so they share one deadline. With
        // no other copy the wait ends at once and the mode succeeds.
        for (const auto& copy : copies) {
            context.processes.requestQuit(copy);
        }
        if (!runSync(context.clock, awaitQuit(context, copies))) {
            context.err << "An older copy could not quit safely. Quit it from its menu before "
                           "opening the update.\n"
                        << std::flush;
            return 1;
        }
        line(context.out, "Running copies quit normally; no process was forcibly stopped.");
        return 0;
    } catch (const std::exception& failure) {
        return fail(context, failure.what());
    }
}

int list(const CommandLineContext& context) {
    try {
        auto manager = context.makeDisplayManager();
        // Display control needs both abilities; either one missing prints false. The displays are
        // listed in both cases.
        const bool available = manager->canConfigure() && manager->canListAll();
        line(context.out, std::string("Orvane ") + build::version +
                              " | display control available: " + (available ? "true" : "false"));
        // One line per display with tabs between number, name, state and size, where the size
        // reads like 1920×1080.
        for (const auto& display : manager->displays()) {
            // The name goes out exactly as the system gave it, tabs and all.
            line(context.out, std::to_string(display.id) + "\t" + display.name + "\t" +
                                  (display.active ? "connected" : "disconnected") + "\t" +
                                  std::to_string(display.width) + "\u00D7" +
                                  std::to_string(display.height));
        }
        return 0;
    } catch (const std::exception& failure) {
        return fail(context, failure.what());
    }
}

} // namespace

std::optional<DisplayNumber> parseDisplayNumber(const std::string& text) {
    std::string_view digits(text);
    // One leading plus sign is allowed: "+42" gives 42, while "+" alone and "++42" give nothing.
    if (digits.starts_with('+')) {
        digits.remove_prefix(1);
    }
    // Only the digits 0 to 9 pass, so "-1", "4 2" and an empty text are refused before the
    // conversion.
    if (digits.empty() ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    DisplayNumber number = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    // Digits alone can still be too large for DisplayNumber; from_chars then reports an error and
    // the text is refused.
    if (error != std::errc{} || end != digits.data() + digits.size()) {
        return std::nullopt;
    }
    return number;
}

bool asksForCommandLineMode(const std::vector<std::string>& arguments) {
    // The switches here must match those that runCommandLine() handles. They are found at any
    // place among the arguments.
    return std::any_of(arguments.begin(), arguments.end(), [](const std::string& argument) {
        return argument == quitSwitch || argument == cycleSwitch || argument == recoverSwitch ||
               argument == listSwitch;
    });
}

std::optional<int> runCommandLine(const std::vector<std::string>& arguments,
                                  const CommandLineContext& context) {
    // The order of these tests decides when several switches are given: quitting copies comes
    // first, then the cycle test, recovery and the list.
    if (position(arguments, quitSwitch)) {
        return quitRunningCopies(context);
    }
    if (const auto at = position(arguments, cycleSwitch)) {
        // The UUID must be the last argument. With the switch at index 0 the size has to be 2; a
        // missing or an extra value prints the usage.
        if (arguments.size() != *at + 2) {
            context.err << "Usage: --test-cycle UUID\n" << std::flush;
            return 2;
        }
        return testCycle(context, arguments[*at + 1]);
    }
    if (const auto at = position(arguments, recoverSwitch)) {
        std::optional<DisplayNumber> id;
        // A wrong number of values leaves id unset, just as a display number that does not parse
        // does, so both end in the same usage text.
        if (arguments.size() == *at + 3) {
            id = parseDisplayNumber(arguments[*at + 1]);
        }
        if (!id) {
            context.err << "Usage: --recover-saved-display ID UUID\n" << std::flush;
            return 2;
        }
        return recoverSavedDisplay(context, *id, arguments[*at + 2]);
    }
    if (position(arguments, listSwitch)) {
        return list(context);
    }
    // No mode was asked for, which the caller can tell from any exit code, 0 included.
    return std::nullopt;
}

} // namespace orvane
