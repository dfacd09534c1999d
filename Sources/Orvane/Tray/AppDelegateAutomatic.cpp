#include "Orvane/Tray/AppDelegate.hpp"

#include "OrvaneCore/Errors.hpp"
#include "OrvaneCore/PresetTopology.hpp"
#include "OrvaneCore/Translation.hpp"

#include <utility>

namespace orvane {

// Presets that apply themselves

bool AppDelegate::automaticCheckAllowed() {
    if (!launched_ || presets_.focusActive()) {
        // Do Not Disturb's preset wins while its session lasts; its end checks again.
        return false;
    }
    if (presets_.isBusy() || pendingUUID_) {
        automaticWaiting_ = true;
        return false;
    }
    automaticWaiting_ = false;
    return true;
}

void AppDelegate::checkAutomaticPreset() {
    if (!automaticCheckAllowed()) {
        return;
    }
    std::vector<Display> displays;
    try {
        displays = presets_.manager().displays();
    } catch (const Error&) {
        return;
    }
    checkAutomaticPreset(displays);
}

void AppDelegate::checkAutomaticPreset(const std::vector<Display>& displays) {
    if (!automaticCheckAllowed()) {
        return;
    }
    std::set<std::string> attached;
    for (const auto& display : displays) {
        attached.insert(display.uuid);
    }
    // Once per attached set: what happened since (a change by hand, a failure) stands until
    // the screens change.
    if (automaticSet_ == attached) {
        return;
    }
    automaticSet_ = attached;
    if (const DisplayPreset* preset = presets_.collection().appliesWhenAttached(attached)) {
        run(applyAutomatically(*preset));
    }
}

Task<void> AppDelegate::applyAutomatically(DisplayPreset preset) {
    std::optional<DisplaySetup> before;
    std::optional<std::string> failure;
    try {
        before = PresetTopology::states(presets_.screenStates());
        Task<void> application = presets_.apply(preset.id, false);
        co_await std::move(application);
    } catch (const Error& error) {
        failure = error.message();
    }
    if (failure) {
        // Reported once: the rule does not try this set again until it changes.
        lastError_ = *failure;
        presets_.setMessage(*failure);
        if (notices_ != nullptr) {
            notices_->show(_(errorTitle), *failure, {}, {});
        }
        rebuild();
        co_return;
    }
    if (notices_ != nullptr) {
        notices_->show(presets_.message().value_or(preset.name),
                       _("Orvane applied this preset because exactly its displays are attached. "
                         "Undo puts back the setup from before."),
                       _("Undo"), [this, setup = *before] { run(undoAutomatic(setup)); });
    }
    rebuild();
}

Task<void> AppDelegate::undoAutomatic(DisplaySetup before) {
    std::optional<std::string> failure;
    try {
        Task<void> restoration = presets_.restoreSetup(std::move(before));
        co_await std::move(restoration);
    } catch (const Error& error) {
        failure = error.message();
    }
    if (failure) {
        Task<void> shown = report(*failure);
        co_await std::move(shown);
    }
    rebuild();
}

Task<void> AppDelegate::automaticAfterWake() {
    // The screens are checked once wake recovery has put the setup back.
    while (!presets_.wakeTask().isDone()) {
        co_await sleep(ports_.clock, PresetController::busyPollInterval);
    }
    checkAutomaticPreset();
}

} // namespace orvane
