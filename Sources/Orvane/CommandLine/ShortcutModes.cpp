#include "Orvane/CommandLine/ShortcutModes.hpp"

#include "Orvane/CommandLine/RunningApplication.hpp"
#include "Orvane/CommandLine/ShortcutTargets.hpp"
#include "Orvane/Displays/ReconnectAll.hpp"
#include "Orvane/Presets/PresetController.hpp"
#include "OrvaneCore/Errors.hpp"
#include "OrvaneCore/Task.hpp"
#include "OrvaneCore/Translation.hpp"

#include <exception>
#include <memory>

namespace orvane {

namespace {

// `asked`: the running application made the change, and reports its failure itself.
int fail(const CommandLineContext& context, const std::string& message, bool asked) {
    context.err << message << '\n' << std::flush;
    if (!asked && context.notifyFailure) {
        context.notifyFailure(message);
    }
    return 1;
}

bool applicationRuns(const CommandLineContext& context) {
    return context.application != nullptr && context.application->running();
}

// Waits, as the application does for each change, until the display reports `enabled`; the
// last check's failure is the wait's failure. A request to end the run ends the wait; the
// recovery record still holds a display that was switched off.
Task<void> awaitSwitch(CommandLineContext context, DisplayManager& manager, std::string uuid,
                       bool enabled) {
    for (int check = 0; check < PresetController::checkCount; ++check) {
        co_await sleep(context.clock, PresetController::checkInterval);
        if (context.interrupted && context.interrupted()) {
            throw DisplayError(_("Orvane stopped before the display change was verified."));
        }
        try {
            manager.verifyEnabled(enabled, uuid);
            co_return;
        } catch (const Error&) {
            // Not reported yet; look again after the next wait.
        }
    }
    manager.verifyEnabled(enabled, uuid);
}

// Without a tray application the run switches the display itself. A display switched off
// stays off when the run ends: the person who asked expects it so, and the recovery record
// brings it back (Reconnect All, the next start of the tray application, or --reconnect).
void switchAlone(const CommandLineContext& context, DisplayManager& manager, bool enabled,
                 const std::string& uuid) {
    manager.setEnabled(enabled, uuid);
    std::exception_ptr failure;
    try {
        runSync(context.clock, awaitSwitch(context, manager, uuid, enabled));
    } catch (const std::exception&) {
        failure = std::current_exception();
    }
    if (failure && !enabled) {
        // A switch-off that never showed is put back rather than left half done; the failure
        // reported is the switch-off's.
        try {
            manager.setEnabled(true, uuid);
        } catch (const Error&) {
            // The record keeps the display for a later recovery.
        }
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

} // namespace

int applyPresetMode(const CommandLineContext& context, const std::string& presetText) {
    bool asked = false;
    try {
        const PresetCollection collection = context.loadPresets();
        const DisplayPreset preset = presetCalled(collection, presetText);
        if (applicationRuns(context)) {
            asked = true;
            context.application->applyPreset(preset.id.string());
        } else {
            auto controller = context.makePresetController();
            runSync(context.clock, controller->apply(preset.id, false));
        }
        context.out << formatText(_("Applied the preset \u201C{name}\u201D."),
                                  {{"name", preset.name}})
                    << '\n'
                    << std::flush;
        return 0;
    } catch (const std::exception& failure) {
        return fail(context, failure.what(), asked);
    }
}

int displayMode(const CommandLineContext& context, DisplayAction action,
                const std::string& displayText) {
    bool asked = false;
    try {
        auto manager = context.makeDisplayManager();
        const Display display = displayCalled(manager->displays(), displayText);
        const bool enabled =
            action == DisplayAction::toggle ? !display.active : action == DisplayAction::reconnect;
        if (display.active == enabled) {
            // Said apart from a switch made, so that a display the server reports otherwise than
            // the user sees it explains why nothing happened.
            context.out << formatText(enabled ? _("\u201C{name}\u201D is already switched on.")
                                              : _("\u201C{name}\u201D is already switched off."),
                                      {{"name", display.name}})
                        << '\n'
                        << std::flush;
            return 0;
        }
        if (applicationRuns(context)) {
            asked = true;
            context.application->setDisplayEnabled(enabled, display.uuid);
        } else {
            switchAlone(context, *manager, enabled, display.uuid);
        }
        context.out << formatText(enabled ? _("\u201C{name}\u201D is connected.")
                                          : _("\u201C{name}\u201D is disconnected."),
                                  {{"name", display.name}})
                    << '\n'
                    << std::flush;
        return 0;
    } catch (const std::exception& failure) {
        return fail(context, failure.what(), asked);
    }
}

int reconnectAllMode(const CommandLineContext& context) {
    bool asked = false;
    try {
        if (applicationRuns(context)) {
            asked = true;
            context.application->reconnectAll();
        } else {
            auto manager = context.makeDisplayManager();
            runSync(context.clock, reconnectAllDisplays(*manager, context.clock));
        }
        context.out << _("Every display is connected.") << '\n' << std::flush;
        return 0;
    } catch (const std::exception& failure) {
        return fail(context, failure.what(), asked);
    }
}

} // namespace orvane
