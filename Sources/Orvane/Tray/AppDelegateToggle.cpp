/*
 * Carries out the tray's switching of displays: one display at a time, or all of them back on.
 * toggleDisplay() and reconnectAll() are plain calls that turn a request away while another change
 * runs, then set the busy state and hand a coroutine to run(); that coroutine clears the busy
 * state on each way out. A switch-off passes from toggle() through waitForState() to
 * confirmDisconnect(), which asks whether to keep it. The question and countdownTick() share the
 * alert handle, the timer, the remaining count and the resolver, which are set up before the wait
 * and cleared after it.
 */
#include "Orvane/Tray/AppDelegate.hpp"

#include "Orvane/Displays/ReconnectAll.hpp"
#include "OrvaneCore/Errors.hpp"
#include "OrvaneCore/TextRules.hpp"
#include "OrvaneCore/Translation.hpp"

#include <algorithm>
#include <utility>

namespace orvane {
namespace {

using TextRules::joined;

// The number goes in twice: unsigned to pick the plural form, and formatted to replace {count}.
// With 1 left the first sentence is used, with 5 the second.
std::string countdownText(int remaining) {
    return formatText(plural("The display reconnects automatically in {count} second unless you "
                             "keep this change. You can reconnect it from Orvane at any time.",
                             "The display reconnects automatically in {count} seconds unless you "
                             "keep this change. You can reconnect it from Orvane at any time.",
                             static_cast<unsigned long>(remaining)),
                      {{"count", formatNumber(remaining)}});
}

} // namespace

// Toggling one display

void AppDelegate::toggleDisplay(const std::string& representedObject) {
    if (presets_.isBusy() || representedObject.empty() || refusedWhileQuitting()) {
        return;
    }
    std::vector<Display> displays;
    try {
        displays = presets_.manager().displays();
    } catch (const Error& error) {
        setBusy(false);
        run(reportAndRebuild(error.message()));
        return;
    }
    // Looks the display up in the list just read, so the direction follows its present state and
    // not the one the menu was built from. A display gone since then ends the call before anything
    // is overridden or marked busy.
    const auto clicked =
        std::find_if(displays.begin(), displays.end(),
                     [&](const Display& display) { return display.uuid == representedObject; });
    if (clicked == displays.end()) {
        return;
    }
    presets_.manualOverride();
    setBusy(true);
    // A copy: its `active` decides the direction of the whole flow.
    run(toggle(*clicked));
}

// Switches the display to the opposite of `clicked.active` and waits until the change shows.
// Failures are kept in `failure` and handled after the try blocks, because C++ allows no co_await
// inside a catch handler.
Task<void> AppDelegate::toggle(Display clicked) {
    DisplayManager& manager = presets_.manager();
    const bool wanted = !clicked.active;
    std::optional<std::string> failure;
    try {
        manager.setEnabled(wanted, clicked.uuid);
    } catch (const Error& error) {
        failure = error.message();
    }
    if (failure) {
        setBusy(false);
        Task<void> shown = reportAndRebuild(*failure);
        co_await std::move(shown);
        co_return;
    }

    try {
        Task<void> wait = waitForState(wanted, clicked.uuid, checkCount);
        co_await std::move(wait);
    } catch (const Error& error) {
        failure = error.message();
    }
    if (failure) {
        if (clicked.active) {
            // A switch-off that never showed: bring back everything this application
            // switched off rather than leave the user guessing which screen is dark.
            (void)manager.restoreOwned();
        }
        setBusy(false);
        Task<void> shown = reportAndRebuild(*failure);
        co_await std::move(shown);
        co_return;
    }

    // The busy state stays set while the question is open; confirmDisconnect() clears it at its
    // end.
    if (clicked.active) {
        // The icon and the menu (and the window's rows, which follow it) show the dark display
        // while the user is asked about it.
        rebuild();
        Task<void> confirmation = confirmDisconnect(std::move(clicked));
        co_await std::move(confirmation);
        co_return;
    }
    // Reached only when a switch-on has been verified, so a failed change is never recorded.
    presets_.recordConfiguration();
    rebuild();
    setBusy(false);
    rebuild();
}

// Sleeps before each check, so the first one already gives the change time to show. With
// `attempts` at 3 there are up to three sleeps and checks, and the third failure goes to the
// caller; 1 or less still checks once. A detached display ends the wait at once, since this
// handler stands before the general one.
Task<void> AppDelegate::waitForState(bool expected, std::string uuid, int attempts) {
    for (;; --attempts) {
        co_await sleep(ports_.clock, checkInterval);
        try {
            presets_.manager().verifyEnabled(expected, uuid);
            co_return;
        } catch (const DisplayDetachedError&) {
            throw;
        } catch (const Error&) {
            if (attempts <= 1) {
                throw;
            }
        }
    }
}

// Keep-disconnected confirmation

Task<void> AppDelegate::confirmDisconnect(Display display) {
    // From here until the wait ends, these members describe the one open question. Keeping the
    // resolver in a member lets code outside this coroutine settle it, as countdownTick() does.
    pendingUUID_ = display.uuid;
    const Completion<KeepOutcome> outcome(ports_.clock);
    keepOutcome_ = outcome.resolver();
    const Alerts::KeepDisconnectedAlert alert{
        formatText(_("Keep {name} disconnected?"), {{"name", display.name}}),
        countdownText(countdownTicks), _("Reconnect Now"), _("Keep Disconnected")};
    ++openAlerts_;
    recoveryAlert_ = ports_.alerts.showKeepDisconnected(
        alert, [resolve = outcome.resolver()](Alerts::KeepAnswer answer) {
            resolve(answer == Alerts::KeepAnswer::keepDisconnected ? KeepOutcome::keepDisconnected
                                                                   : KeepOutcome::reconnectNow);
        });
    countdownRemaining_ = countdownTicks;
    // The timer fires once; countdownTick() sets the next one.
    countdownTimer_ = ports_.clock.after(countdownInterval, [this] { countdownTick(); });

    const KeepOutcome answer = co_await outcome;

    // After a button press the next tick is still due and has to be cancelled, or it would count
    // down for a question already settled. When the countdown itself ended, countdownTick() has
    // emptied the timer.
    if (countdownTimer_) {
        ports_.clock.cancel(*countdownTimer_);
        countdownTimer_.reset();
    }
    // Dropping the handle also closes an alert that is still open, as when the outcome did not
    // come from a button.
    recoveryAlert_.reset();
    pendingUUID_.reset();
    keepOutcome_ = nullptr;
    --openAlerts_;

    if (answer == KeepOutcome::keepDisconnected) {
        presets_.recordConfiguration();
    } else if (answer == KeepOutcome::screensLost) {
        // The safety net has switched it on already; the question the user saw went away, and
        // this says why.
        Task<void> shown = report(formatText(
            _("The last connected display was unplugged, so Orvane reconnected {name} at once."),
            {{"name", display.name}}));
        co_await std::move(shown);
        // Started on its own with run(), not awaited, so the busy state is not held through the
        // recheck delay.
        run(recheckReconnected(display.uuid));
    } else {
        // Both the reconnect button and the end of the countdown arrive here: without a clear wish
        // to keep the change, the display is switched on again. The recheck follows even when that
        // call failed.
        std::optional<std::string> failure;
        try {
            presets_.manager().setEnabled(true, display.uuid);
        } catch (const Error& error) {
            failure = error.message();
        }
        if (failure) {
            Task<void> shown = report(*failure);
            co_await std::move(shown);
        }
        run(recheckReconnected(display.uuid));
    }
    setBusy(false);
    rebuild();
}

// One step of the countdown. Starting from 3, the ticks show 2, 1 and 0; the last closes the
// alert, settles the question and sets no new timer.
void AppDelegate::countdownTick() {
    countdownTimer_.reset();
    --countdownRemaining_;
    if (recoveryAlert_) {
        recoveryAlert_->setInformativeText(countdownText(countdownRemaining_));
    }
    if (countdownRemaining_ <= 0) {
        // Closed before the question is settled, so that no button answer can follow the
        // countdown's.
        if (recoveryAlert_) {
            recoveryAlert_->close();
        }
        if (keepOutcome_) {
            keepOutcome_(KeepOutcome::countdownEnded);
        }
        return;
    }
    countdownTimer_ = ports_.clock.after(countdownInterval, [this] { countdownTick(); });
}

// Checks once, after a delay, that the display is still on, and reports if not; it switches
// nothing itself. The identifier is taken by value because the coroutine outlives the caller's
// `display`.
Task<void> AppDelegate::recheckReconnected(std::string uuid) {
    co_await sleep(ports_.clock, recheckDelay);
    std::optional<std::string> failure;
    try {
        presets_.manager().verifyEnabled(true, uuid);
    } catch (const Error& error) {
        failure = error.message();
    }
    if (failure) {
        Task<void> shown = report(*failure);
        co_await std::move(shown);
    }
}

// Reconnect All

void AppDelegate::reconnectAll() {
    if (presets_.isBusy() || refusedWhileQuitting()) {
        return;
    }
    presets_.manualOverride();
    // "Applied …" no longer describes the screens.
    presets_.setMessage(std::nullopt);
    setBusy(true);
    run(reconnectAllCheck());
}

// Runs the reconnection to its end and records the configuration only on success; a failure leaves
// the record alone and is reported once the busy state is cleared.
Task<void> AppDelegate::reconnectAllCheck() {
    std::optional<std::string> failure;
    try {
        Task<void> reconnection = reconnectAllDisplays(presets_.manager(), ports_.clock);
        co_await std::move(reconnection);
    } catch (const Error& error) {
        failure = error.message();
    }
    if (failure) {
        // The change is over: while its alert waits for the user the menu, the presets and
        // Quit are free again (the tray's menu stays usable beside an open alert).
        setBusy(false);
        rebuild();
        Task<void> shown = report(*failure);
        co_await std::move(shown);
        co_return;
    }
    presets_.recordConfiguration();
    rebuild();
    setBusy(false);
    rebuild();
}

} // namespace orvane
