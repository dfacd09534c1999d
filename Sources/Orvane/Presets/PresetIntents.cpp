/*
 * Backs the preset and display actions that scripts and shortcuts call. The query turns stored
 * presets into id and name pairs, while the three intents act on the shared PresetController. The
 * two display intents follow one path: require an idle controller, record a manual override, raise
 * the busy flag, await the change, lower the flag, re-read the displays, and only then pass on a
 * failure.
 */
#include "Orvane/Presets/PresetIntents.hpp"

#include "OrvaneCore/Translation.hpp"

#include "Orvane/Displays/DisplayLookup.hpp"
#include "Orvane/Displays/ReconnectAll.hpp"
#include "Orvane/Presets/PresetController.hpp"
#include "OrvaneCore/Errors.hpp"
#include "OrvaneCore/Uuid.hpp"

#include <algorithm>
#include <exception>

namespace orvane {

std::vector<PresetEntity> PresetQuery::suggestedEntities() const {
    const PresetRepository repository = repository_ ? *repository_ : PresetRepository::standard();
    std::vector<PresetEntity> result;
    for (const auto& preset : repository.load().presets) {
        result.push_back({preset.id.string(), preset.name});
    }
    return result;
}

std::vector<PresetEntity> PresetQuery::entities(const std::vector<std::string>& ids) const {
    std::vector<PresetEntity> result;
    // Walking the stored presets instead of `ids` gives the collection order, and an id listed
    // twice still yields one entity.
    for (auto& entity : suggestedEntities()) {
        if (std::find(ids.begin(), ids.end(), entity.id) != ids.end()) {
            result.push_back(std::move(entity));
        }
    }
    return result;
}

Task<void> applyPresetIntent(std::string id) {
    // Parsed before the controller is looked up, so a malformed id fails without needing one.
    const std::optional<Uuid> presetID = Uuid::parse(id);
    if (!presetID) {
        throw PresetError(_("Select an existing preset."));
    }
    Task<void> application = PresetController::shared().apply(*presetID, false);
    co_await std::move(application);
}

namespace {

// Callers raise the busy flag themselves, and must do so before they first suspend, or another
// change could start in between.
PresetController& idleController() {
    PresetController& controller = PresetController::shared();
    controller.refuseWhileQuitting();
    if (controller.isBusy()) {
        throw DisplayError(_("Another display change is in progress. Try again shortly."));
    }
    return controller;
}

} // namespace

Task<void> switchDisplayIntent(bool enabled, std::string display) {
    PresetController& controller = idleController();
    // Named as on the command line; the list read here is the one the change starts from.
    const std::string uuid = displayCalled(controller.manager().displays(), display).uuid;
    // Comes after the lookup, so a display name that matches nothing throws while Focus and wake
    // recovery are still undisturbed.
    controller.manualOverride();
    controller.setBusy(true);
    // Held instead of thrown at once, so that the busy flag is lowered and the list re-read on
    // either outcome.
    std::exception_ptr failure;
    try {
        Task<void> change = controller.set(enabled, uuid);
        co_await std::move(change);
    } catch (const std::exception&) {
        failure = std::current_exception();
    }
    // Only a failed switch-off is undone. The display is asked for directly, without the verified
    // wait of `set`, and the first failure stays the one reported.
    if (failure && !enabled) {
        try {
            controller.manager().setEnabled(true, uuid);
        } catch (const Error&) {
            // The recovery record keeps the display for Reconnect All.
        }
    }
    // Wake recovery brings back the recorded setup, so a change that failed must not be recorded.
    if (!failure) {
        controller.recordConfiguration();
    }
    controller.setBusy(false);
    controller.refreshDisplays();
    if (failure) {
        std::rethrow_exception(failure);
    }
}

Task<void> reconnectAllIntent() {
    PresetController& controller = idleController();
    controller.manualOverride();
    // "Applied …" no longer describes the screens.
    controller.setMessage(std::nullopt);
    controller.setBusy(true);
    std::exception_ptr failure;
    try {
        Task<void> reconnection = reconnectAllDisplays(controller.manager(), controller.clock());
        co_await std::move(reconnection);
        controller.recordConfiguration();
    } catch (const std::exception&) {
        failure = std::current_exception();
    }
    controller.setBusy(false);
    controller.refreshDisplays();
    if (failure) {
        std::rethrow_exception(failure);
    }
}

} // namespace orvane
