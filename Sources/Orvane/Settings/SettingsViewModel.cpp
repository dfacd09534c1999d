/*
 * Carries out the actions of the Settings window against the preset controller and keeps the
 * window's few fields of its own. Actions change those fields or call the controller, then notify
 * observers, who redraw from content(). Applying a preset is the one action that continues after
 * its call returns, so it is written to survive the destruction of the model.
 */
#include "Orvane/Settings/SettingsViewModel.hpp"

#include "Orvane/Settings/PresetEditorModel.hpp"
#include "OrvaneCore/Errors.hpp"

#include <algorithm>
#include <utility>

namespace orvane {

// The callback ignores which field changed, because content() is rebuilt whole. observers_ is
// declared before subscription_, so it already exists when the callback is registered.
SettingsViewModel::SettingsViewModel(PresetController& controller,
                                     DoNotDisturbPreset doNotDisturbPreset)
    : controller_(controller), doNotDisturbPreset_(std::move(doNotDisturbPreset)),
      subscription_(controller.observe([this](PresetController::Field) { changed(); })) {}

SettingsViewModel::~SettingsViewModel() = default;

SettingsContent SettingsViewModel::content() const {
    SettingsInputs inputs{controller_.collection().presets, controller_.isBusy(),
                          controller_.message(), controller_.activePreset(), std::nullopt};
    // The function is optional, and calling an empty std::function would throw. It is asked only
    // while a confirmation is shown, the one place its answer is used.
    if (fields_.deleting && doNotDisturbPreset_) {
        inputs.doNotDisturbPreset = doNotDisturbPreset_();
    }
    return makeSettingsContent(inputs, fields_);
}

void SettingsViewModel::willShow() {
    controller_.refreshDisplays();
}

void SettingsViewModel::apply(Uuid presetID) {
    (void)start(applying(lifetime_, this, &controller_, presetID));
}

// Static, with everything passed as a parameter: the coroutine keeps its own copies and can go on
// using the controller after the model is gone.
Task<void> SettingsViewModel::applying(std::weak_ptr<Lifetime> lifetime, SettingsViewModel* model,
                                       PresetController* controller, Uuid presetID) {
    std::optional<std::string> failure;
    try {
        // Both the call and the wait are inside the try, so an Error thrown at once and one raised
        // later end up in the same alert.
        Task<void> application = controller->apply(presetID, false);
        co_await std::move(application);
    } catch (const Error& error) {
        failure = error.message();
    }
    // The model may have been destroyed during the wait, so its pointer is used only after this
    // check.
    if (failure && !lifetime.expired()) {
        model->fields_.error = std::move(failure);
        model->changed();
    }
}

// The result points into the controller's collection and may not outlast a change to it; callers
// copy the preset at once. An unknown id gives null, which they treat as nothing to do.
const DisplayPreset* SettingsViewModel::find(const Uuid& presetID) const {
    const auto& presets = controller_.collection().presets;
    const auto found = std::find_if(presets.begin(), presets.end(),
                                    [&](const DisplayPreset& p) { return p.id == presetID; });
    return found == presets.end() ? nullptr : &*found;
}

void SettingsViewModel::edit(Uuid presetID) {
    if (const auto* preset = find(presetID)) {
        fields_.editing = *preset;
        changed();
    }
}

void SettingsViewModel::create() {
    // The new preset exists only in this field; the controller does not have it until the editor
    // saves.
    fields_.editing = DisplayPreset{.id = Uuid::random(), .name = {}, .disconnectedDisplays = {}};
    changed();
}

void SettingsViewModel::editorClosed() {
    if (fields_.editing) {
        fields_.editing.reset();
        changed();
    }
}

std::unique_ptr<PresetEditorModel> SettingsViewModel::makeEditor() {
    if (!fields_.editing) {
        return nullptr;
    }
    // The editor works on the preset passed here, so its edits do not reach `editing`. The
    // callback captures this model, which must therefore outlive the editor.
    return std::make_unique<PresetEditorModel>(controller_, *fields_.editing,
                                               [this] { editorClosed(); });
}

void SettingsViewModel::askToDelete(Uuid presetID) {
    if (const auto* preset = find(presetID)) {
        fields_.deleting = *preset;
        changed();
    }
}

void SettingsViewModel::confirmDelete() {
    if (!fields_.deleting) {
        return;
    }
    // Copied out so that the id stays valid even if an observer clears `deleting` while remove()
    // runs.
    const Uuid id = fields_.deleting->id;
    try {
        controller_.remove(id);
    } catch (const Error& error) {
        fields_.error = error.message();
    }
    // Reached after success and after a caught Error alike, so one notification shows both the
    // closed confirmation and a possible alert.
    fields_.deleting.reset();
    changed();
}

void SettingsViewModel::cancelDelete() {
    if (fields_.deleting) {
        fields_.deleting.reset();
        changed();
    }
}

void SettingsViewModel::dismissError() {
    if (fields_.error) {
        fields_.error.reset();
        changed();
    }
}

} // namespace orvane
