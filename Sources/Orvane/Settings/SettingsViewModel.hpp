#pragma once

#include "Orvane/Presets/PresetController.hpp"
#include "Orvane/Settings/SettingsContent.hpp"
#include "OrvaneCore/ObserverList.hpp"
#include "OrvaneCore/Task.hpp"

#include <functional>
#include <memory>
#include <optional>

namespace orvane {

class PresetEditorModel;

// The Settings window without its widgets: the view's own fields (editing, error, deleting),
// what every control does, and the content to draw, which is a function of the controller's
// published state and those fields only.
//
// Observers are told after every change of the controller's published fields and of the view
// fields; they then redraw from content(). They may be called from inside the actions below
// (a refused apply or delete reports at once). Main thread only.
class SettingsViewModel {
public:
    using Observers = ObserverList<>;

    // The preset Do Not Disturb turns on, if any (asked when a delete is confirmed).
    using DoNotDisturbPreset = std::function<std::optional<Uuid>()>;

    // `controller` must outlive the model.
    explicit SettingsViewModel(PresetController& controller,
                               DoNotDisturbPreset doNotDisturbPreset = {});
    ~SettingsViewModel();
    SettingsViewModel(const SettingsViewModel&) = delete;
    SettingsViewModel& operator=(const SettingsViewModel&) = delete;

    [[nodiscard]] Observers::Subscription observe(std::function<void()> observer) {
        return observers_.subscribe(std::move(observer));
    }

    SettingsContent content() const;
    const SettingsViewFields& fields() const noexcept { return fields_; }
    PresetController& controller() noexcept { return controller_; }

    // Each time the window is shown: the displays are read again for the editor.
    void willShow();

    // "Apply": starts applying the preset and returns; a failure becomes the error alert. The
    // display change goes on if the model is destroyed meanwhile.
    void apply(Uuid presetID);
    // "Edit Preset…": opens the editor with a copy of that preset.
    void edit(Uuid presetID);
    // A free slot: opens the editor with a new preset (fresh id, no name, no screens).
    void create();
    // The editor has closed, however it was closed.
    void editorClosed();
    // The editor for the preset in `editing` (none when the editor is not open). It closes
    // itself by calling editorClosed().
    std::unique_ptr<PresetEditorModel> makeEditor();

    // "Delete Preset…": asks for confirmation.
    void askToDelete(Uuid presetID);
    // "Delete" in the confirmation: deletes, a refusal becomes the error alert, and the
    // confirmation goes away in every case.
    void confirmDelete();
    // "Cancel" or any other dismissal of the confirmation: nothing is deleted.
    void cancelDelete();

    // "OK" or any other dismissal of the error alert.
    void dismissError();

private:
    // Lives exactly as long as the model; a running apply holds it weakly.
    struct Lifetime {};

    static Task<void> applying(std::weak_ptr<Lifetime> lifetime, SettingsViewModel* model,
                               PresetController* controller, Uuid presetID);
    const DisplayPreset* find(const Uuid& presetID) const;
    void changed() noexcept { observers_.notify(); }

    PresetController& controller_;
    DoNotDisturbPreset doNotDisturbPreset_;
    SettingsViewFields fields_;
    Observers observers_;
    PresetController::Observers::Subscription subscription_;
    std::shared_ptr<Lifetime> lifetime_ = std::make_shared<Lifetime>();
};

} // namespace orvane
