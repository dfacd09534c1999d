/*
 * Turns the argument vector into one mode that runs to completion and yields an exit code, or into
 * no value when the tray application should start. Arguments are vetted first; then the modes are
 * tried in a fixed order, so the code's order and not the user's decides when several are given.
 * The display test, the recovery and the quit request are coroutines driven to their end by
 * runSync, and they poll on the context's clock while watching for a request to end the run.
 * Preset and display changes are handed to the shortcut modes. Failures inside the modes here
 * arrive as exceptions, and the function that started the work turns them into a sentence and exit
 * code 1.
 */
#include "Orvane/CommandLine/CommandLine.hpp"

#include "Orvane/CommandLine/ShortcutModes.hpp"
#include "OrvaneCore/BuildInfo.hpp"
#include "OrvaneCore/Errors.hpp"
#include "OrvaneCore/Task.hpp"
#include "OrvaneCore/Translation.hpp"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <exception>
#include <iterator>
#include <string_view>

namespace orvane {

namespace {

using namespace std::chrono_literals;

// Shared by awaitState and awaitRecovery: 20 checks at 250 ms give a display about 5 s to report
// its new state, plus whatever time the checks themselves take.
constexpr auto checkInterval = 250ms;
constexpr int checkCount = 20;
// awaitQuit looks again every 200 ms, so about 60 looks fit into the 12 s that the copies share
// between them.
constexpr auto quitStep = 200ms;
constexpr auto quitDeadline = 12s;

constexpr const char* quitSwitch = "--quit-running-copies";
constexpr const char* cycleSwitch = "--test-cycle";
constexpr const char* recoverSwitch = "--recover-saved-display";
constexpr const char* listSwitch = "--list";
// With --list: each line ends with the display's UUID, after a tab. A switch of its own, so that
// the lines scripts already read keep their form.
constexpr const char* uuidsSwitch = "--uuids";
constexpr const char* helpSwitch = "--help";
constexpr const char* versionSwitch = "--version";
// Accepted as a known argument but not counted as a command-line mode, as with the autostart
// switch below, so runCommandLine still returns no value and the application starts.
constexpr const char* settingsSwitch = "--settings";
// What the autostart entry passes: the tray application, started without its window.
constexpr const char* atLoginSwitch = "--at-login";
constexpr const char* reconnectAllSwitch = "--reconnect-all";

// The modes that change one thing, each with one operand.
struct OneThingMode {
    std::string_view name;
    // Placeholder shown in the usage line, never compared with what the user typed.
    std::string_view operand;
};
constexpr OneThingMode applyPresetSwitch = {"--apply-preset", "NAME-OR-UUID"};
// Paired by index with displayActions: runCommandLine uses the position of the matching switch
// here to pick the action there. Reordering or extending one table without the other would run the
// wrong action or read past its end.
constexpr OneThingMode displaySwitches[] = {
    {"--disconnect", "DISPLAY"}, {"--reconnect", "DISPLAY"}, {"--toggle", "DISPLAY"}};
constexpr DisplayAction displayActions[] = {DisplayAction::disconnect, DisplayAction::reconnect,
                                            DisplayAction::toggle};

// Compares whole arguments, so "--toggle=X" is no match; the operand has to be the next argument.
bool oneThingSwitch(std::string_view argument) {
    return argument == applyPresetSwitch.name ||
           std::any_of(std::begin(displaySwitches), std::end(displaySwitches),
                       [&](const OneThingMode& mode) { return argument == mode.name; });
}

// N_ only marks the text for translation, since a constant is fixed before a language can be
// chosen; the lookup happens through _() where the text is printed.
constexpr const char* usageText = N_("Usage: Orvane [--settings]\n"
                                     "       Orvane --list [--uuids]\n"
                                     "       Orvane --test-cycle UUID\n"
                                     "       Orvane --recover-saved-display ID UUID\n"
                                     "       Orvane --quit-running-copies\n"
                                     "       Orvane --apply-preset NAME-OR-UUID\n"
                                     "       Orvane --disconnect | --reconnect | --toggle DISPLAY\n"
                                     "       Orvane --reconnect-all\n"
                                     "       Orvane --help | --version\n");

constexpr const char* helpText =
    N_("Switches displays off and on from the system tray.\n"
       "\n"
       "Without a mode, Orvane starts in the system tray (--settings opens its window).\n"
       "\n"
       "  --list                          list the displays Orvane can act on\n"
       "  --uuids                         with --list: add each display’s UUID\n"
       "  --test-cycle UUID               switch one display off and on again\n"
       "  --recover-saved-display ID UUID bring back a display from the recovery record\n"
       "  --quit-running-copies           ask this session’s running copies to quit\n"
       "  --apply-preset NAME-OR-UUID     apply a preset, named or by its UUID\n"
       "  --disconnect DISPLAY            switch a display off (its name, ID or UUID)\n"
       "  --reconnect DISPLAY             switch a display back on\n"
       "  --toggle DISPLAY                switch a display off when on, on when off\n"
       "  --reconnect-all                 switch every display back on\n"
       "  --help                          show this help\n"
       "  --version                       show Orvane’s version\n"
       "\n"
       "Exit status: 0 success, 1 failure (the reason on standard error), 2 malformed "
       "arguments.\n");

// The options Qt's application object takes out of the argument vector for itself, and
// whether each takes the next argument as its value. They mean something only to the tray
// application. Qt accepts each with one dash or two, and the ones with a value also as
// "-option=value".
struct ToolkitOption {
    // Stored without dashes, because toolkitArgumentLength strips one or two of them before
    // comparing.
    std::string_view name;
    bool takesValue;
};
constexpr ToolkitOption toolkitOptions[] = {
    {"platform", true},
    {"platformpluginpath", true},
    {"platformtheme", true},
    {"plugin", true},
    {"qwindowgeometry", true},
    {"geometry", true},
    {"qwindowtitle", true},
    {"title", true},
    {"qwindowicon", true},
    {"icon", true},
    {"session", true},
    {"display", true},
    {"name", true},
    {"visual", true},
    {"style", true},
    {"stylesheet", true},
    {"reverse", false},
    {"testability", false},
    {"widgetcount", false},
    {"nograb", false},
    {"dograb", false},
    {"sync", false},
    {"qmljsdebugger", true},
};

// The user asked the run to end while a mode waited.
class Interruption : public Error {
public:
    using Error::Error;
};

// The callback may be empty, and calling an empty std::function throws std::bad_function_call, so
// it is tested first; an empty one counts as never interrupted.
bool interrupted(const CommandLineContext& context) {
    return context.interrupted && context.interrupted();
}

// Gives the index of the first exact match in the whole vector, where the program path is index 0.
// An operand is therefore found at the result plus one, and callers compare that with the vector's
// size before reading it.
std::optional<std::size_t> position(const std::vector<std::string>& arguments,
                                    const std::string& flag) {
    const auto found = std::find(arguments.begin(), arguments.end(), flag);
    if (found == arguments.end()) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(found - arguments.begin());
}

// Flushes after the text so that a line reaches a pipe or log at once, even while the mode goes on
// waiting, as the cycle test does after its first PASS line.
void line(std::ostream& stream, const std::string& text) {
    stream << text << '\n' << std::flush;
}

// Returns the exit code so that a mode can report and leave in one statement. The sentence goes to
// the error stream first and then to the notification callback, if one is set.
int fail(const CommandLineContext& context, const std::string& message) {
    line(context.err, message);
    if (context.notifyFailure) {
        context.notifyFailure(message);
    }
    return 1;
}

const char* const cycleStopped = N_("The cycle test was stopped before it finished.");

// Waits until the display reports `expected`: 20 checks 0.25 s apart, then one last check
// whose failure is the wait's failure. A request to end the run ends the wait.
Task<void> awaitState(CommandLineContext context, DisplayManager& manager, std::string uuid,
                      bool expected) {
    // Sleeps before it checks, so the first look comes 250 ms after the switch was requested.
    for (int attempt = 0; attempt < checkCount; ++attempt) {
        co_await sleep(context.clock, checkInterval);
        // Stands outside the try block below: Interruption is itself an Error, and thrown inside
        // it would be swallowed as "not yet" and the wait would go on.
        if (interrupted(context)) {
            throw Interruption(_(cycleStopped));
        }
        try {
            manager.verifyEnabled(expected, uuid);
            co_return;
        } catch (const Error&) {
            // Not yet; check again.
        }
    }
    // Reached after 20 failed checks. It is not caught here, so its exception, with the reason the
    // display gives now, becomes the failure the caller sees.
    manager.verifyEnabled(expected, uuid);
}

// The cycle test's steps; a failure is thrown and handled by the caller.
Task<void> cycle(CommandLineContext context, DisplayManager& manager, std::string uuid) {
    // The test begins by switching the display off, so the target must be listed and active. An
    // unknown UUID and a display that is already off both end here, before anything has been
    // changed.
    const auto listed = manager.displays();
    const bool present = std::any_of(listed.begin(), listed.end(),
                                     [&](const Display& d) { return d.uuid == uuid && d.active; });
    if (!present) {
        throw DisplayError(_("Cycle test requires an active display."));
    }
    // Last point at which stopping leaves the display untouched; from the next statement on, an
    // interruption needs the caller's restore.
    if (interrupted(context)) {
        throw Interruption(_(cycleStopped));
    }
    manager.setEnabled(false, uuid);
    // Carries the failure out of the handler, because C++ does not allow co_await inside a catch
    // block and the undo has to wait for the display to come back.
    std::exception_ptr disconnectFailure;
    // The Interruption handler must come before the one for Error, its base class; the other way
    // round, a request to stop would start the undo and its further wait of about 5 s.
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
        // Even after a successful undo the test has failed, so the original reason is thrown on
        // and testCycle returns 1.
        std::rethrow_exception(disconnectFailure);
    }
    line(context.out, "PASS: target disconnected with identity preserved");
    // If this switch or the wait after it fails, the exception leaves the coroutine and testCycle
    // makes one more attempt through restoreOwned.
    manager.setEnabled(true, uuid);
    co_await awaitState(context, manager, uuid, true);
    line(context.out, "PASS: target reconnected and verified active");
}

int testCycle(const CommandLineContext& context, const std::string& uuid) {
    // Declared outside the try block so that the handler can still use it for the clean-up. It
    // stays null when creating the manager is what failed, and then there is nothing to restore.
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
    // Unlike awaitState it makes no extra check after the loop and reports running out of time as
    // false, which lets the caller choose its own sentence; an interruption still leaves as an
    // exception.
    for (int attempt = 0; attempt < checkCount; ++attempt) {
        co_await sleep(context.clock, checkInterval);
        if (interrupted(context)) {
            // The display was asked to come on already; nothing is left switched off.
            throw Interruption(
                _("Display reconnection was stopped before it was verified; recovery record "
                  "retained."));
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
        // The call returning is not yet taken as success: the mode reports the display as restored
        // only once awaitRecovery has seen it enabled.
        manager->recoverLegacyDisplay(id, uuid);
        if (!runSync(context.clock, awaitRecovery(context, *manager, uuid))) {
            return fail(context,
                        _("Display reconnection was not verified; recovery record retained."));
        }
        line(context.out, _("Saved display restored and verified active."));
        return 0;
    } catch (const std::exception& failure) {
        return fail(context, failure.what());
    }
}

// Takes the copies by value so that the list lives in the coroutine's own frame, where the lambda
// below can refer to it across each suspension.
Task<bool> awaitQuit(CommandLineContext context, std::vector<RunningProcess> copies) {
    Clock& clock = context.clock;
    ProcessList& processes = context.processes;
    const auto deadline = clock.now() + quitDeadline;
    const auto running = [&] {
        return std::any_of(copies.begin(), copies.end(), [&](const RunningProcess& copy) {
            return !processes.hasTerminated(copy);
        });
    };
    // Looks at the processes before the deadline, so an empty list succeeds without sleeping, and
    // a copy that ends during the last step still counts as having quit.
    while (running()) {
        if (clock.now() >= deadline) {
            co_return false;
        }
        co_await sleep(clock, quitStep);
        if (interrupted(context)) {
            throw Interruption(_("Orvane stopped waiting for the running copies to quit."));
        }
    }
    co_return true;
}

int quitRunningCopies(const CommandLineContext& context) {
    try {
        // A snapshot: a copy started after this point is neither asked to quit nor waited for.
        const auto copies = context.processes.otherCopies();
        // Sends the requests to all copies before waiting, so they shut down side by side within
        // one 12 s deadline instead of one after another.
        for (const auto& copy : copies) {
            context.processes.requestQuit(copy);
        }
        if (!runSync(context.clock, awaitQuit(context, copies))) {
            line(context.err, _("An older copy could not quit safely. Quit it from its menu "
                                "before opening the update."));
            return 1;
        }
        line(context.out, _("Running copies quit normally; no process was forcibly stopped."));
        return 0;
    } catch (const std::exception& failure) {
        return fail(context, failure.what());
    }
}

int list(const CommandLineContext& context, bool withUuids) {
    try {
        auto manager = context.makeDisplayManager();
        // Printed for information only; the displays are listed below even when this is false.
        const bool available = manager->canConfigure() && manager->canListAll();
        line(context.out, std::string("Orvane ") + build::version +
                              " | display control available: " + (available ? "true" : "false"));
        // Writes tab-separated fields: number, name, state, size and, if asked for, UUID, as in
        // "3", "Desk", "connected", "1920×1080". Since a name may contain tabs, a reader finds the
        // other fields reliably by counting from both ends of the line.
        for (const auto& display : manager->displays()) {
            // The name goes out exactly as the system gave it, tabs and all.
            line(context.out, std::to_string(display.id) + "\t" + display.name + "\t" +
                                  (display.active ? "connected" : "disconnected") + "\t" +
                                  std::to_string(display.width) + "\u00D7" +
                                  std::to_string(display.height) +
                                  (withUuids ? "\t" + display.uuid : std::string()));
        }
        return 0;
    } catch (const std::exception& failure) {
        return fail(context, failure.what());
    }
}

// How many arguments, from `at` on, a Qt option takes (itself and its value); 0 when the
// argument is none of Qt's options.
std::size_t toolkitArgumentLength(const std::vector<std::string>& arguments, std::size_t at) {
    std::string_view argument(arguments[at]);
    if (!argument.starts_with('-')) {
        return 0;
    }
    argument.remove_prefix(argument.starts_with("--") ? 2 : 1);
    // Without an equals sign find returns npos, and substr then yields the whole remaining text as
    // the name.
    const auto equals = argument.find('=');
    const auto name = argument.substr(0, equals);
    for (const auto& option : toolkitOptions) {
        if (option.name != name) {
            continue;
        }
        if (equals != std::string_view::npos) {
            return option.takesValue ? 1 : 0;
        }
        if (!option.takesValue) {
            return 1;
        }
        // The value must exist in the vector; its content is not looked at, so it may begin with a
        // dash.
        return at + 1 < arguments.size() ? 2 : 0;
    }
    return 0;
}

// The first argument after the program path that Orvane does not know. The operands of
// "--test-cycle" and "--recover-saved-display" (everything after them) are their modes' to
// judge; Qt's own options are known only where the tray application starts.
std::optional<std::string> unknownArgument(const std::vector<std::string>& arguments) {
    // Decided once for the whole vector: "-style fusion" alone is skipped as a Qt option, but
    // together with "--list" the same "-style" is reported as unknown.
    const bool commandLineMode = asksForCommandLineMode(arguments);
    std::size_t at = 1;
    while (at < arguments.size()) {
        const auto& argument = arguments[at];
        if (argument == cycleSwitch || argument == recoverSwitch) {
            return std::nullopt;
        }
        // When the switch is the last argument, the step of two passes the end and the loop stops.
        // The missing operand is then noticed in runCommandLine, which answers with that mode's
        // usage line.
        if (oneThingSwitch(argument)) {
            // Its operand is its mode's to judge, whatever it looks like.
            at += 2;
            continue;
        }
        // "--uuids" is known only when "--list" appears somewhere in the vector, before or after
        // it; alone it is reported as unknown.
        if (argument == quitSwitch || argument == listSwitch || argument == helpSwitch ||
            argument == versionSwitch || argument == settingsSwitch || argument == atLoginSwitch ||
            argument == reconnectAllSwitch ||
            (argument == uuidsSwitch && position(arguments, listSwitch))) {
            ++at;
            continue;
        }
        const auto toolkit = commandLineMode ? 0 : toolkitArgumentLength(arguments, at);
        if (toolkit == 0) {
            return argument;
        }
        at += toolkit;
    }
    return std::nullopt;
}

} // namespace

// Counts a switch wherever it stands in the vector. "--settings", "--at-login" and "--uuids" are
// not among them, as they do not by themselves select a mode.
bool asksForCommandLineMode(const std::vector<std::string>& arguments) {
    return std::any_of(arguments.begin(), arguments.end(), [](const std::string& argument) {
        return argument == quitSwitch || argument == cycleSwitch || argument == recoverSwitch ||
               argument == listSwitch || argument == helpSwitch || argument == versionSwitch ||
               argument == reconnectAllSwitch || oneThingSwitch(argument);
    });
}

std::optional<int> runCommandLine(const std::vector<std::string>& arguments,
                                  const CommandLineContext& context) {
    // Comes before any mode, so a mistyped argument ends the run with 2 before a display manager
    // is made or a process is asked to quit. It also precedes help: "--help --bogus" is an error.
    if (const auto unknown = unknownArgument(arguments)) {
        line(context.err, formatText(_("Orvane does not know the argument \u201C{argument}\u201D."),
                                     {{"argument", *unknown}}));
        context.err << _(usageText) << std::flush;
        return 2;
    }
    // Asking for help or the version never acts, whatever else was asked.
    if (position(arguments, helpSwitch)) {
        // The usage text already ends its last line, so the added line break leaves one blank line
        // between it and the help.
        context.out << _(usageText) << '\n' << _(helpText) << std::flush;
        return 0;
    }
    if (position(arguments, versionSwitch)) {
        line(context.out, std::string("Orvane ") + build::version);
        return 0;
    }
    if (position(arguments, quitSwitch)) {
        return quitRunningCopies(context);
    }
    if (const auto at = position(arguments, cycleSwitch)) {
        // Exactly one argument must follow the switch: for "Orvane --test-cycle U" the index is 1
        // and the size 3, which equals 1 + 2.
        if (arguments.size() != *at + 2) {
            line(context.err,
                 formatText(_("Usage: {synopsis}"), {{"synopsis", "--test-cycle UUID"}}));
            return 2;
        }
        return testCycle(context, arguments[*at + 1]);
    }
    if (const auto at = position(arguments, recoverSwitch)) {
        // Stays empty both when the number of operands is wrong and when the ID does not parse, so
        // one usage reply serves both cases. The size test also keeps the two reads after the
        // switch within the vector.
        std::optional<DisplayNumber> id;
        if (arguments.size() == *at + 3) {
            id = parseDisplayNumber(arguments[*at + 1]);
        }
        if (!id) {
            line(context.err, formatText(_("Usage: {synopsis}"),
                                         {{"synopsis", "--recover-saved-display ID UUID"}}));
            return 2;
        }
        return recoverSavedDisplay(context, *id, arguments[*at + 2]);
    }
    if (position(arguments, listSwitch)) {
        return list(context, position(arguments, uuidsSwitch).has_value());
    }
    // Yields the argument after the switch unexamined, or nothing when the switch comes last;
    // whether it names a preset or display is left to the mode that receives it.
    const auto operand = [&](const OneThingMode& mode) -> std::optional<std::string> {
        const auto at = position(arguments, std::string(mode.name));
        if (at && *at + 1 < arguments.size()) {
            return arguments[*at + 1];
        }
        return std::nullopt;
    };
    // Reports on the error stream and returns 2, the exit code for malformed arguments, so the
    // branches below can return its result directly.
    const auto usage = [&](const OneThingMode& mode) {
        const std::string synopsis = std::string(mode.name) + ' ' + std::string(mode.operand);
        line(context.err, formatText(_("Usage: {synopsis}"), {{"synopsis", synopsis}}));
        return 2;
    };
    if (position(arguments, std::string(applyPresetSwitch.name))) {
        const auto preset = operand(applyPresetSwitch);
        return preset ? applyPresetMode(context, *preset) : usage(applyPresetSwitch);
    }
    // Tries the switches in table order, so if two of them are given, the earlier one in the table
    // runs and the other is not acted on.
    for (std::size_t index = 0; index < std::size(displaySwitches); ++index) {
        if (position(arguments, std::string(displaySwitches[index].name))) {
            const auto display = operand(displaySwitches[index]);
            return display ? displayMode(context, displayActions[index], *display)
                           : usage(displaySwitches[index]);
        }
    }
    if (position(arguments, reconnectAllSwitch)) {
        return reconnectAllMode(context);
    }
    // Reached with no arguments at all, or with only "--settings", "--at-login" or Qt's options,
    // which the application then handles.
    return std::nullopt;
}

} // namespace orvane
