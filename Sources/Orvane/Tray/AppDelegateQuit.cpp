#include "Orvane/Tray/AppDelegate.hpp"

#include "OrvaneCore/Errors.hpp"
#include "OrvaneCore/TextRules.hpp"
#include "OrvaneCore/Translation.hpp"

#include <algorithm>
#include <utility>

namespace orvane {

using TextRules::joined;

// Quit and wake

void AppDelegate::quit() {
    ports_.application.requestTermination();
}

void AppDelegate::terminationSignalled() {
    signalled_ = true;
    ports_.application.requestTermination();
}

TerminateReply AppDelegate::applicationShouldTerminate() {
    const bool signalled = std::exchange(signalled_, false);
    // While a change runs, and while an earlier request is still being decided (its answer
    // will come), a request is refused without a word.
    if (presets_.isBusy() || terminationPending_) {
        if (signalled && presets_.isBusy() && !modalAlertOpen()) {
            signalWaiting_ = true;
        }
        return TerminateReply::cancel;
    }
    const auto failures = presets_.manager().restoreOwned();
    if (!failures.empty()) {
        run(report(joined(failures, "\n")));
        return TerminateReply::cancel;
    }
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
            if (!display.active && manager.owned().contains(display.uuid)) {
                dark.push_back(display.name);
            }
        }
        if (!dark.empty()) {
            // TRANSLATORS: between the names of displays in a list.
            const char* separator = _(", ");
            failure = formatText(_("Reconnect these screens before quitting: {names}"),
                                 {{"names", joined(dark, separator)}});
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
    terminationPending_ = false;
    ports_.application.replyToTermination(terminate);
}

void AppDelegate::woke() {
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
    run(automaticAfterWake());
}

} // namespace orvane
