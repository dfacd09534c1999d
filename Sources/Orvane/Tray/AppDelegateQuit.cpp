#include "Orvane/Tray/AppDelegate.hpp"

#include "OrvaneCore/Errors.hpp"
#include "OrvaneCore/TextRules.hpp"
#include "OrvaneCore/Translation.hpp"

#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace orvane {

using TextRules::joined;

namespace {

// The names of the displays in the recovery record that read dark in `displays`, in list order.
std::vector<std::string> darkOwned(const std::vector<Display>& displays,
                                   const std::set<std::string>& owned) {
    std::vector<std::string> dark;
    for (const auto& display : displays) {
        if (!display.active && owned.contains(display.uuid)) {
            dark.push_back(display.name);
        }
    }
    return dark;
}

} // namespace

// Quit and wake

void AppDelegate::quit() {
    ports_.application.requestTermination();
}

void AppDelegate::terminationSignalled() {
    if (!launched_) {
        // The start has not yet brought back what a previous run left dark: the guard would
        // find nothing to reconnect and let those displays stay dark until the next start.
        signalledBeforeLaunch_ = true;
        return;
    }
    signalled_ = true;
    ports_.application.requestTermination();
}

bool AppDelegate::refusedWhileQuitting() {
    try {
        presets_.refuseWhileQuitting();
    } catch (const Error& error) {
        run(report(error.message()));
        return true;
    }
    return false;
}

TerminateReply AppDelegate::applicationShouldTerminate() {
    const bool signalled = std::exchange(signalled_, false);
    // An earlier request is still being decided: its answer will come.
    if (terminationPending_) {
        return TerminateReply::cancel;
    }
    // While a change runs a request is refused without a word.
    if (presets_.isBusy()) {
        if (signalled && !modalAlertOpen()) {
            signalWaiting_ = true;
        }
        return TerminateReply::cancel;
    }
    DisplayManager& manager = presets_.manager();
    // From here on no display change starts, so that none can darken a screen behind the
    // guard's back; a refusal below gives the controls back.
    presets_.setQuitting(true);
    if (manager.owned().empty()) {
        return TerminateReply::now;
    }
    std::vector<Display> displays;
    try {
        displays = manager.displays();
    } catch (const Error&) {
        // The display server may have gone (a compositor ends before the session's SIGTERM):
        // the re-check decides whether there is anything left to reconnect through.
        listUnreadableAtRequest_ = true;
        terminationPending_ = true;
        run(quitCheck());
        return TerminateReply::later;
    }
    if (darkOwned(displays, manager.owned()).empty()) {
        // Nothing to reconnect: the record only loses the displays that are back.
        (void)manager.restoreOwned();
        return TerminateReply::now;
    }
    const auto failures = manager.restoreOwned();
    if (!failures.empty()) {
        presets_.setQuitting(false);
        run(report(joined(failures, "\n")));
        return TerminateReply::cancel;
    }
    listUnreadableAtRequest_ = false;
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
    bool read = false;
    try {
        const auto dark = darkOwned(manager.displays(), manager.owned());
        read = true;
        if (!dark.empty()) {
            // TRANSLATORS: between the names of displays in a list.
            const char* separator = _(", ");
            failure = formatText(_("Reconnect these displays before quitting: {names}"),
                                 {{"names", joined(dark, separator)}});
        }
    } catch (const Error& error) {
        // Unreadable at the request and again now: there is no display server to reconnect
        // through, and waiting for one would keep the application from ever ending (logout
        // included). The recovery record keeps the displays for the next start.
        if (!listUnreadableAtRequest_ && !manager.owned().empty()) {
            failure = error.message();
        }
    }
    if (failure) {
        // The answer comes first: the alert waits for the user, and a later request is
        // judged afresh rather than refused while it is open.
        finishTermination(false);
        run(report(*failure));
        co_return;
    }
    if (read) {
        // Drops the displays that are back from the persisted record.
        (void)manager.restoreOwned();
    }
    finishTermination(true);
}

void AppDelegate::finishTermination(bool terminate) {
    terminationPending_ = false;
    if (!terminate) {
        presets_.setQuitting(false);
    }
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
