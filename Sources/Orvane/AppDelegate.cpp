/*
 * Turns menu clicks, launch, quit, wake and timer ticks into changes of the displays, and shows
 * the result in the tray icon, the menu and alerts. Longer work runs as coroutine flows that run()
 * keeps in tasks_, so that the destructor can cancel them. The busy flag of presets_ keeps toggles
 * and Reconnect All from overlapping, and it also makes quit requests and focus checks hold back.
 * Failures are kept in lastError_ or sent to presets_ as a message, and rebuild() makes the menu
 * afresh from the current state. Nothing is drawn by rebuild() until
 * applicationDidFinishLaunching() has set launched_.
 */
#include "Orvane/AppDelegate.hpp"

#include "Orvane/ReconnectAll.hpp"
#include "OrvaneCore/BuildInfo.hpp"
#include "OrvaneCore/Errors.hpp"
#include "OrvaneCore/TextRules.hpp"
#include "OrvaneCore/Translation.hpp"
#include "OrvaneCore/UserDefaults.hpp"

#include <algorithm>
#include <string_view>
#include <utility>

namespace orvane {

using TextRules::joined;
namespace {

// The number goes in twice: as the count that picks one of the two wordings, and as the text put
// in place of {count}. So 1 is meant to read "in 1 second" and 5 "in 5 seconds".
std::string countdownText(int remaining) {
    return formatText(plural("The display reconnects automatically in {count} second unless you "
                             "keep this change. You can reconnect it from Orvane at any time.",
                             "The display reconnects automatically in {count} seconds unless you "
                             "keep this change. You can reconnect it from Orvane at any time.",
                             static_cast<unsigned long>(remaining)),
                      {{"count", std::to_string(remaining)}});
}

constexpr const char* credits = "Virtual display controls for your desktop.\n"
                                "Use the Orvane icon in your system tray.\n\n"
                                "Made by Tarvell\n";
constexpr const char* creditsLinkText = "orvane.io";
constexpr const char* creditsLinkTarget = "https://orvane.io";

} // namespace

AppDelegate::AppDelegate(PresetController& presets, Ports ports)
    : presets_(presets), ports_(ports) {
    // The observer captures this object, and its registration is held in busyWatch_. It has two
    // jobs: replaying a termination signal that came during a change, and keeping the icon in step
    // with the displays.
    busyWatch_ = presets_.observe([this](PresetController::Field field) {
        if (field == PresetController::Field::isBusy && signalWaiting_ && !presets_.isBusy()) {
            // Cleared before the call, because the new request may set it again if it too has to
            // wait.
            signalWaiting_ = false;
            terminationSignalled();
        }
        if (field == PresetController::Field::displays && launched_) {
            showLook(statusIconLook(presets_.displays(), presets_.manager().owned()));
        }
    });
}

AppDelegate::~AppDelegate() {
    // Both timer callbacks capture this object, so neither may fire once it is gone.
    for (const auto timer : {countdownTimer_, pollTimer_}) {
        if (timer) {
            ports_.clock.cancel(*timer);
        }
    }
    // The flows end with Cancelled at their next resume and touch nothing of this object.
    for (auto& task : tasks_) {
        task.cancel();
    }
    recoveryAlert_.reset();
    // A reply of "later" has been given and quitCheck() can no longer follow it up, so the owed
    // answer is sent from here.
    if (terminationPending_) {
        ports_.application.replyToTermination(true);
    }
}

std::string AppDelegate::version() {
    // An empty version from the build gives way to a fixed one, so the menu and the About panel
    // have text to show.
    const std::string_view text = build::version;
    return text.empty() ? "1.1.0" : std::string(text);
}

std::string AppDelegate::buildNumber() {
    const std::string_view text = build::buildNumber;
    return text.empty() ? "1" : std::string(text);
}

void AppDelegate::run(Task<void> task) {
    // Finished flows are swept out when the next one starts, not when they end. A flow may call
    // run() itself, as confirmDisconnect() does: its own handle is not done yet and so stays in
    // the list.
    std::erase_if(tasks_, [](const TaskHandle& handle) { return handle.isDone(); });
    tasks_.push_back(start(std::move(task)));
}

// Launch

void AppDelegate::applicationDidFinishLaunching(const std::vector<std::string>& arguments) {
    // Must come before rebuild(), which returns at once while this is false.
    launched_ = true;

    // Displays a previous run left dark come back first; what failed stays behind
    // "View Last Error…" rather than greeting the user with an alert.
    const auto failures = presets_.manager().restoreOwned();
    if (!failures.empty()) {
        lastError_ = joined(failures, "\n");
    }
    presets_.recordConfiguration();
    rebuild();

    const bool asked =
        std::find(arguments.begin(), arguments.end(), settingsArgument) != arguments.end();
    // Settings open when the argument asks for them or when they have not been seen before. If the
    // flag cannot be saved, the user gets a message only, and the launch goes on.
    if (asked || !defaults::hasSeenSettings(ports_.defaults)) {
        ports_.settings.show();
        try {
            defaults::setHasSeenSettings(ports_.defaults, true);
        } catch (const Error& error) {
            presets_.setMessage(error.message());
        }
    }
    // The first tick comes one pollInterval after launch; from then on the poll renews itself.
    schedulePoll();
}

void AppDelegate::menuWillOpen() {
    // The menu is made again at each opening, since displays and the login item can change without
    // telling this object.
    rebuild();
}

bool AppDelegate::applicationShouldHandleReopen() {
    ports_.settings.show();
    return true;
}

void AppDelegate::showSettings() {
    ports_.settings.show();
}

// Menu

StatusMenuInputs AppDelegate::menuInputs() {
    DisplayManager& manager = presets_.manager();
    StatusMenuInputs inputs;
    inputs.version = version();
    // On failure inputs.displays stays unset, which rebuild() can tell from a list that is empty.
    // The error is stored before lastError_ is copied below, so this same menu already carries it.
    try {
        inputs.displays = manager.displays();
    } catch (const Error& error) {
        lastError_ = error.message();
    }
    inputs.owned = manager.owned();
    inputs.controlsAvailable = manager.canConfigure() && manager.canListAll();
    inputs.displaySettings = ports_.desktopLinks.canOpenDisplaySettings();
    inputs.busy = presets_.isBusy();
    inputs.presets = presets_.collection().presets;
    inputs.activePreset = presets_.activePreset();
    inputs.login = ports_.loginItem.status();
    inputs.lastError = lastError_;
    return inputs;
}

void AppDelegate::rebuild() {
    if (!launched_) {
        return;
    }
    const StatusMenuInputs inputs = menuInputs();
    // Displays that cannot be read leave the icon as it was (the plain one at launch).
    if (inputs.displays || !shownSwitchedOff_) {
        showLook(statusIconLook(inputs.displays.value_or(std::vector<Display>{}), inputs.owned));
    }
    ports_.statusItem.setMenu(makeStatusMenu(inputs));
}

void AppDelegate::refreshLook() {
    // Updates the icon alone and leaves menu and lastError_ untouched, so it can be called in the
    // middle of a flow.
    try {
        showLook(statusIconLook(presets_.manager().displays(), presets_.manager().owned()));
    } catch (const Error&) {
        // The next rebuild or poll tick tries again; the menu reports what failed.
    }
}

void AppDelegate::showLook(const StatusIconLook& look) {
    // The same look again is not sent: a new icon is a signal to the tray host, which redraws.
    if (shownSwitchedOff_ == look.switchedOff) {
        return;
    }
    shownSwitchedOff_ = look.switchedOff;
    ports_.statusItem.setIcon(look.image);
    ports_.statusItem.setToolTip(look.toolTip);
}

// Errors

Task<void> AppDelegate::report(std::string message) {
    // Copied before the message is moved into the alert below; the other way round would store a
    // moved-from string.
    lastError_ = message;
    const Completion<bool> dismissed(ports_.clock);
    const Alerts::ErrorAlert alert{errorTitle, std::move(message)};
    // Raised before the alert is shown and lowered after it is dismissed, so the count covers the
    // whole time the user has it open.
    ++openAlerts_;
    ports_.alerts.showError(alert, [resolve = dismissed.resolver()] { resolve(true); });
    // The flow rests here until the alert's callback resolves the completion; the caller's next
    // step therefore runs after the dismissal.
    co_await dismissed;
    --openAlerts_;
}

Task<void> AppDelegate::reportAndRebuild(std::string message) {
    Task<void> shown = report(std::move(message));
    co_await std::move(shown);
    rebuild();
}

void AppDelegate::showLastError() {
    if (lastError_) {
        // The text is passed by value, so report() can assign lastError_ again without touching
        // its own argument.
        run(report(*lastError_));
    }
}

// Toggling one display

void AppDelegate::toggleDisplay(const std::string& representedObject) {
    // The string is the display's uuid, as the comparison below shows. A click during another
    // change, or one without a uuid, is dropped.
    if (presets_.isBusy() || representedObject.empty()) {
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
    const auto clicked =
        std::find_if(displays.begin(), displays.end(),
                     [&](const Display& display) { return display.uuid == representedObject; });
    // The display may have gone since the menu was made; such a click does nothing.
    if (clicked == displays.end()) {
        return;
    }
    presets_.manualOverride();
    // Set before the flow starts, so that a second click is already turned away at the top of
    // toggleDisplay().
    setBusy(true);
    // A copy: its `active` decides the direction of the whole flow.
    run(toggle(*clicked));
}

Task<void> AppDelegate::toggle(Display clicked) {
    DisplayManager& manager = presets_.manager();
    // A display that was active is to be switched off, and a dark one switched on. The copy keeps
    // its old state throughout, so clicked.active further down still means "this was a
    // switch-off".
    const bool wanted = !clicked.active;
    // A coroutine may not co_await inside a catch handler, so the text is carried out of it and
    // reported afterwards. The other flows here do the same.
    std::optional<std::string> failure;
    try {
        manager.setEnabled(wanted, clicked.uuid);
    } catch (const Error& error) {
        failure = error.message();
    }
    if (failure) {
        // Busy ends before the alert opens, so an unread error does not hold up further changes.
        setBusy(false);
        Task<void> shown = reportAndRebuild(*failure);
        co_await std::move(shown);
        co_return;
    }

    try {
        // The request alone proves nothing about the screen; success is what verifyEnabled()
        // confirms within checkCount tries.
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

    if (clicked.active) {
        // The icon shows the dark display while the user is asked about it.
        refreshLook();
        // Busy stays on while the question is open; confirmDisconnect() clears it at its end.
        Task<void> confirmation = confirmDisconnect(std::move(clicked));
        co_await std::move(confirmation);
        co_return;
    }
    // A reconnected display needs no question, so the new state is recorded straight away.
    presets_.recordConfiguration();
    setBusy(false);
    rebuild();
}

Task<void> AppDelegate::waitForState(bool expected, std::string uuid, int attempts) {
    // Sleeps before each check and lets the last failure through to the caller. With attempts at
    // 2, the first failure is swallowed, the count drops to 1 and the second failure is thrown. A
    // value of 0 or less still gives one check.
    for (;; --attempts) {
        co_await sleep(ports_.clock, checkInterval);
        try {
            presets_.manager().verifyEnabled(expected, uuid);
            co_return;
        } catch (const Error&) {
            if (attempts <= 1) {
                throw;
            }
        }
    }
}

// Keep-disconnected confirmation

Task<void> AppDelegate::confirmDisconnect(Display display) {
    // Tells woke() that a question is open; it is set for exactly as long as this flow waits for
    // the answer.
    pendingUUID_ = display.uuid;
    const Completion<KeepOutcome> outcome(ports_.clock);
    // Three sources can end the wait: the alert's own answer, countdownTick() at zero, and woke().
    // The last two reach the completion through this member.
    keepOutcome_ = outcome.resolver();
    const Alerts::KeepDisconnectedAlert alert{"Keep " + display.name + " disconnected?",
                                              countdownText(countdownTicks), "Reconnect Now",
                                              "Keep Disconnected"};
    ++openAlerts_;
    recoveryAlert_ = ports_.alerts.showKeepDisconnected(
        alert, [resolve = outcome.resolver()](Alerts::KeepAnswer answer) {
            resolve(answer == Alerts::KeepAnswer::keepDisconnected ? KeepOutcome::keepDisconnected
                                                                   : KeepOutcome::reconnectNow);
        });
    // Counted in ticks, one per countdownInterval. A start of 3 would show 3, then 2, 1 and 0, and
    // the third tick would end the question.
    countdownRemaining_ = countdownTicks;
    countdownTimer_ = ports_.clock.after(countdownInterval, [this] { countdownTick(); });

    const KeepOutcome answer = co_await outcome;

    // After an answer or a wake the next tick is still scheduled and would go on counting for a
    // question that is over. When the countdown itself ran out, the timer is already reset.
    if (countdownTimer_) {
        ports_.clock.cancel(*countdownTimer_);
        countdownTimer_.reset();
    }
    recoveryAlert_.reset();
    pendingUUID_.reset();
    // Cleared with the rest, so nothing that comes later can resolve a finished question.
    keepOutcome_ = nullptr;
    --openAlerts_;

    // Only an explicit "keep" leaves the display dark. The reconnect button, the end of the
    // countdown and a wake all take the other branch.
    if (answer == KeepOutcome::keepDisconnected) {
        presets_.recordConfiguration();
    } else {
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
        // Runs as a flow of its own, so busy can end now instead of lasting through the recheck
        // delay. It also runs after a failed request, since it looks at the display's real state.
        run(recheckReconnected(display.uuid));
    }
    setBusy(false);
    rebuild();
}

void AppDelegate::countdownTick() {
    // This timer has just fired; forgetting it keeps confirmDisconnect() and the destructor from
    // cancelling a spent one.
    countdownTimer_.reset();
    --countdownRemaining_;
    if (recoveryAlert_) {
        recoveryAlert_->setInformativeText(countdownText(countdownRemaining_));
    }
    // At 1 the tick lowers the count to 0, closes the alert and resolves the wait, and no further
    // timer is set. The outcome is countdownEnded, which reconnects the display.
    if (countdownRemaining_ <= 0) {
        if (recoveryAlert_) {
            recoveryAlert_->close();
        }
        if (keepOutcome_) {
            keepOutcome_(KeepOutcome::countdownEnded);
        }
        return;
    }
    // Each timer fires once, so every tick short of zero has to set the next.
    countdownTimer_ = ports_.clock.after(countdownInterval, [this] { countdownTick(); });
}

Task<void> AppDelegate::recheckReconnected(std::string uuid) {
    // Gives the display time to come up before it is checked. One check is made, and a failure is
    // reported without trying again.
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
    if (presets_.isBusy()) {
        return;
    }
    // Reached only when no other change is running; the busy flag set below then shuts out toggles
    // until reconnectAllCheck() is done.
    presets_.manualOverride();
    // "Applied …" no longer describes the screens.
    presets_.setMessage(std::nullopt);
    setBusy(true);
    run(reconnectAllCheck());
}

Task<void> AppDelegate::reconnectAllCheck() {
    std::optional<std::string> failure;
    try {
        Task<void> reconnection = reconnectAllDisplays(presets_.manager(), ports_.clock);
        co_await std::move(reconnection);
    } catch (const Error& error) {
        failure = error.message();
    }
    // Unlike in toggle(), busy stays on while this alert is open and ends after it is dismissed.
    if (failure) {
        Task<void> shown = report(*failure);
        co_await std::move(shown);
    } else {
        presets_.recordConfiguration();
        rebuild();
    }
    // The rebuild above still saw the busy flag, so the menu is made once more after it is
    // cleared.
    setBusy(false);
    rebuild();
}

// Presets

void AppDelegate::applyPreset(const std::string& representedObject) {
    // Text that does not parse as a UUID is ignored, so no flow starts for it.
    if (const auto id = Uuid::parse(representedObject)) {
        run(applyPresetFlow(*id));
    }
}

Task<void> AppDelegate::applyPresetFlow(Uuid id) {
    std::optional<std::string> failure;
    try {
        Task<void> application = presets_.apply(id, false);
        co_await std::move(application);
    } catch (const Error& error) {
        failure = error.message();
    }
    // The menu is made again in either case; after a failure that waits until the alert is
    // dismissed.
    if (failure) {
        Task<void> shown = report(*failure);
        co_await std::move(shown);
    }
    rebuild();
}

// Desktop

void AppDelegate::displaySettings() {
    ports_.desktopLinks.openDisplaySettings();
}

void AppDelegate::loginSettings() {
    ports_.desktopLinks.openLoginItemsSettings();
}

void AppDelegate::toggleLogin() {
    LoginItem& login = ports_.loginItem;
    try {
        const auto status = login.status();
        // An item still waiting for approval counts as switched on, so a click withdraws it
        // instead of registering it twice.
        if (status == LoginItemStatus::enabled || status == LoginItemStatus::requiresApproval) {
            login.unregisterItem();
        } else {
            login.registerItem();
            // The status is read again because registering may succeed and yet need the user's
            // consent; the settings page where it is given is then opened.
            if (login.status() == LoginItemStatus::requiresApproval) {
                ports_.desktopLinks.openLoginItemsSettings();
            }
        }
    } catch (const Error& error) {
        run(reportAndRebuild(error.message()));
        return;
    }
    rebuild();
}

void AppDelegate::about() {
    ports_.aboutPanel.show(
        {"Orvane", version(), buildNumber(), credits, creditsLinkText, creditsLinkTarget});
}

void AppDelegate::perform(MenuAction action, const std::string& representedObject) {
    // Only toggleDisplay and applyPreset use representedObject. There is no default case, so a
    // compiler can warn when a new action is not handled here.
    switch (action) {
    case MenuAction::none:
        return;
    case MenuAction::toggleDisplay:
        toggleDisplay(representedObject);
        return;
    case MenuAction::reconnectAll:
        reconnectAll();
        return;
    case MenuAction::displaySettings:
        displaySettings();
        return;
    case MenuAction::applyPreset:
        applyPreset(representedObject);
        return;
    case MenuAction::showSettings:
        showSettings();
        return;
    case MenuAction::toggleLogin:
        toggleLogin();
        return;
    case MenuAction::loginSettings:
        loginSettings();
        return;
    case MenuAction::showLastError:
        showLastError();
        return;
    case MenuAction::about:
        about();
        return;
    case MenuAction::quit:
        quit();
        return;
    }
}

// Quit and wake

void AppDelegate::quit() {
    ports_.application.requestTermination();
}

void AppDelegate::terminationSignalled() {
    // Set before the request, because applicationShouldTerminate() reads it to tell a signal from
    // a Quit chosen in the menu.
    signalled_ = true;
    ports_.application.requestTermination();
}

TerminateReply AppDelegate::applicationShouldTerminate() {
    // Read and cleared in one step, so the mark counts for this request alone and a later Quit
    // from the menu is not taken for a signal.
    const bool signalled = std::exchange(signalled_, false);
    // While a change runs, and while an earlier request is still being decided (its answer
    // will come), a request is refused without a word.
    if (presets_.isBusy() || terminationPending_) {
        // A signal is not sent twice, so it is remembered and the constructor's observer repeats
        // it when busy ends. With an alert open it is not kept.
        if (signalled && presets_.isBusy() && !modalAlertOpen()) {
            signalWaiting_ = true;
        }
        return TerminateReply::cancel;
    }
    // Displays are brought back before anything is agreed to; if one fails, the application stays
    // up to report it.
    const auto failures = presets_.manager().restoreOwned();
    if (!failures.empty()) {
        run(report(joined(failures, "\n")));
        return TerminateReply::cancel;
    }
    // From here until finishTermination() every further request is refused, so only one
    // quitCheck() runs at a time.
    terminationPending_ = true;
    run(quitCheck());
    return TerminateReply::later;
}

Task<void> AppDelegate::quitCheck() {
    // Reconnected screens take a moment to report themselves; the record is read again
    // afterwards rather than trusted from the request.
    co_await sleep(ports_.clock, quitRecheckDelay);
    DisplayManager& manager = presets_.manager();
    std::optional<std::string> failure;
    try {
        std::vector<std::string> dark;
        for (const auto& display : manager.displays()) {
            // Both must hold: the display is dark and it is in this application's record. A screen
            // that is dark for another reason does not hold up the quit.
            if (!display.active && manager.owned().contains(display.uuid)) {
                dark.push_back(display.name);
            }
        }
        if (!dark.empty()) {
            failure = "Reconnect these screens before quitting: " + joined(dark, ", ");
        }
    } catch (const Error& error) {
        // With the display server gone the list can never be read again: refusing would keep
        // the application from ever ending (logout included), although nothing of the user's
        // is dark on its account. Only a recorded screen is worth staying for.
        if (!manager.owned().empty()) {
            failure = error.message();
        }
    }
    if (failure) {
        // The refusal is sent after the alert is dismissed, so the request stays pending while the
        // user reads it.
        Task<void> shown = report(*failure);
        co_await std::move(shown);
        finishTermination(false);
        co_return;
    }
    // Drops the displays that are back from the persisted record.
    (void)manager.restoreOwned();
    finishTermination(true);
}

void AppDelegate::finishTermination(bool terminate) {
    // Cleared before the reply, because the destructor answers as well if it finds the flag still
    // set.
    terminationPending_ = false;
    ports_.application.replyToTermination(terminate);
}

void AppDelegate::woke() {
    // Set only while the keep-disconnected question is open; without one, waking goes straight to
    // the recovery below.
    if (pendingUUID_) {
        // The confirmation goes on as if the user had not kept the change: it reconnects.
        if (recoveryAlert_) {
            recoveryAlert_->close();
        }
        if (keepOutcome_) {
            keepOutcome_(KeepOutcome::aborted);
        }
    }
    presets_.wakeRecovery();
    rebuild();
}

// Focus intake

void AppDelegate::focusSelectionChanged() {
    checkFocus();
}

void AppDelegate::checkFocus() {
    // The poll and a changed selection both lead here, and one check at a time is enough. A check
    // skipped for a busy change is made up by a later poll tick.
    if (checkingFocus_ || presets_.isBusy()) {
        return;
    }
    checkingFocus_ = true;
    run(focusCheck());
}

Task<void> AppDelegate::focusCheck() {
    std::optional<FocusBridge::Selection> selection;
    try {
        selection = presets_.bridge().selection();
    } catch (const Error& error) {
        presets_.setMessage(error.message());
    }
    // A selection that failed is not tried again at each tick. If A fails, ticks that still find A
    // skip it; once B has succeeded the memory is cleared, and a return to A is tried anew.
    if (selection && selection != failedSelection_) {
        std::optional<std::string> failure;
        try {
            Task<void> change =
                presets_.focusChanged(selection->presetID, selection->restorePrevious);
            co_await std::move(change);
        } catch (const Error& error) {
            failure = error.message();
        }
        if (failure) {
            presets_.setMessage(*failure);
            failedSelection_ = selection;
        } else {
            failedSelection_.reset();
        }
    }
    // Failures are caught above so that they still reach this line; a flag left on would stop all
    // later checks.
    checkingFocus_ = false;
}

void AppDelegate::schedulePoll() {
    pollTimer_ = ports_.clock.after(pollInterval, [this] {
        // The next timer is set before the tick does its work, so the poll goes on whatever
        // pollTick() returns early from.
        pollTimer_.reset();
        schedulePoll();
        pollTick();
    });
}

void AppDelegate::pollTick() {
    // A modal alert holds the user's attention (and the keep-disconnected countdown holds a
    // display dark on purpose): the poll waits until it is closed.
    if (modalAlertOpen()) {
        return;
    }
    // This may start a preset change; if that has made presets_ busy, the rest of the tick is left
    // to a later one.
    checkFocus();
    if (presets_.isBusy()) {
        return;
    }
    std::vector<Display> displays;
    try {
        displays = presets_.manager().displays();
    } catch (const Error&) {
        return;
    }
    // A display switched back on elsewhere (by hand, by another run) shows in the icon too.
    showLook(statusIconLook(displays, presets_.manager().owned()));
    // An empty list gives false too, so having no displays at all is treated like having them all
    // dark.
    const bool anyActive = std::any_of(displays.begin(), displays.end(),
                                       [](const Display& display) { return display.active; });
    if (!anyActive) {
        // The user has been left without a screen: bring back the ones this application
        // switched off.
        (void)presets_.manager().restoreOwned();
    }
}

} // namespace orvane
