#include "Orvane/Tray/AppDelegate.hpp"

#include "OrvaneCore/Errors.hpp"

#include <algorithm>
#include <utility>

namespace orvane {

// Focus intake

void AppDelegate::focusSelectionChanged() {
    checkFocus();
}

void AppDelegate::checkFocus() {
    // While a quit is decided the selection waits; the poll timer finds it if the quit is
    // given up.
    if (checkingFocus_ || presets_.isBusy() || presets_.quitting()) {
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
    checkingFocus_ = false;
}

void AppDelegate::schedulePoll() {
    pollTimer_ = ports_.clock.after(pollInterval, [this] {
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
    checkFocus();
    if (presets_.isBusy()) {
        return;
    }
    std::vector<Display> displays;
    try {
        displays = presets_.manager().displays();
    } catch (const Error&) {
        knownDisplays_.reset();
        return;
    }
    remember(displays);
    // A display switched back on elsewhere (by hand, by another run) shows in the icon too.
    showLook(statusIconLook(displays, presets_.manager().owned()));
    const bool anyActive = std::any_of(displays.begin(), displays.end(),
                                       [](const Display& display) { return display.active; });
    if (!anyActive) {
        // The user has been left without a screen: bring back the ones this application
        // switched off.
        (void)presets_.manager().restoreOwned();
    }
    // The server answers again: a watch it lost is started anew.
    watchAgain();
}

} // namespace orvane
