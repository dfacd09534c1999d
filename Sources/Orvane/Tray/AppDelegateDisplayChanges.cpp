#include "Orvane/Tray/AppDelegate.hpp"

#include "OrvaneCore/Errors.hpp"

#include <algorithm>

namespace orvane {

// Following the display server's notifications

void AppDelegate::followChanges(DisplayChangeSource* source) {
    changeSource_ = source;
    watchWanted_ = false;
    changesWatched_ = startWatch();
}

bool AppDelegate::startWatch() {
    return changeSource_ != nullptr &&
           changeSource_->watch([this] { displaysChanged(); }, [this] { watchLost(); });
}

void AppDelegate::watchLost() {
    // What the last listing found may be out of date from now on: the menu lists on opening,
    // the poll keeps the no-black-screen rule.
    changesWatched_ = false;
    watchWanted_ = true;
}

void AppDelegate::watchAgain() {
    if (!watchWanted_ || !startWatch()) {
        return;
    }
    watchWanted_ = false;
    changesWatched_ = true;
    // Nothing was followed while the watch was down.
    displaysChanged();
}

void AppDelegate::displaysChanged() {
    if (!launched_) {
        return;
    }
    // Only a display Orvane holds dark can be brought back; with none, there is nothing to
    // look at before the burst settles.
    if (!presets_.manager().owned().empty()) {
        keepAScreenLit();
    }
    if (settleTimer_) {
        ports_.clock.cancel(*settleTimer_);
    }
    settleTimer_ = ports_.clock.after(settleDelay, [this] {
        settleTimer_.reset();
        changeWaiting_ = true;
        followChange();
    });
}

void AppDelegate::keepAScreenLit() {
    std::vector<Display> displays;
    try {
        displays = presets_.manager().displays();
    } catch (const Error&) {
        // The settled change and the poll read again.
        return;
    }
    // Only a lit display that Orvane does not hold dark keeps the user's screen: when the last
    // such one goes, a compositor may light the ones Orvane holds dark by itself (GNOME's falls
    // back to a layout that lights every monitor), which leaves the same situation as the
    // safety net's own switch, with a question about a screen that is lit again.
    const auto owned = presets_.manager().owned();
    if (std::any_of(displays.begin(), displays.end(), [&](const Display& display) {
            return display.active && !owned.contains(display.uuid);
        })) {
        return;
    }
    // The last connected display was unplugged (or its lid closed) while Orvane holds others dark.
    // This never waits: not for a switch of Orvane's own, not for the user's answer.
    const auto failures = presets_.manager().restoreOwned();
    if (!failures.empty()) {
        presets_.setMessage(failures.front());
    }
    if (pendingUUID_ && keepOutcome_) {
        if (recoveryAlert_) {
            recoveryAlert_->close();
        }
        keepOutcome_(KeepOutcome::screensLost);
    }
    refreshLook();
}

void AppDelegate::followChange() {
    if (!changeWaiting_ || presets_.isBusy()) {
        // Followed when the flag drops (see the constructor).
        return;
    }
    changeWaiting_ = false;
    try {
        (void)presets_.manager().releaseLitDisplays();
    } catch (const Error&) {
        // The list cannot be read: the menu built below says so.
    }
    // Publishes the new list: the Settings window and the preset editor follow it, and the
    // listing updates the name and identity caches.
    presets_.refreshDisplays();
    rebuild();
    checkAutomaticPreset();
}

void AppDelegate::resumeWaiting() {
    if (resumeTimer_) {
        return;
    }
    // On the next turn of the loop: the flow that lowered the flag finishes its step first.
    resumeTimer_ = ports_.clock.after(Clock::Duration::zero(), [this] {
        resumeTimer_.reset();
        followChange();
        if (automaticWaiting_) {
            checkAutomaticPreset();
        }
    });
}

} // namespace orvane
