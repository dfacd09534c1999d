#pragma once

#include "Orvane/Displays/DisplayManager.hpp"
#include "Orvane/Presets/PresetController.hpp"
#include "Orvane/Shortcuts/PresetShortcuts.hpp"
#include "OrvaneCore/ObserverList.hpp"
#include "OrvaneCore/Presets.hpp"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace orvane {

// One line of the editor's screen list.
struct PresetEditorScreen {
    std::string id;   // the display's UUID, the key in the preset's map
    std::string name; // the current name of an attached screen, else the remembered one
    bool attached = false;
    friend bool operator==(const PresetEditorScreen&, const PresetEditorScreen&) = default;
};

// The screens to offer for `preset`: every display in `displays` under its current name, and
// every screen the preset remembers that is not among them, sorted by name (character codes).
std::vector<PresetEditorScreen> presetEditorScreens(const DisplayPreset& preset,
                                                    const std::vector<Display>& displays);

// The preset editor without its widgets: a working copy of one preset, which nothing stores
// until a save succeeds, and the last save failure.
//
// Observers are told after every change of the working copy, of the error and of the
// controller's display list; they then redraw from preset(), screens() and error(). No control
// of the editor is ever disabled. Main thread only.
class PresetEditorModel {
public:
    using Observers = ObserverList<>;

    // Reads the displays once, so that the list shows the screens attached now. `dismiss`
    // closes the editor; it is called last in any call that calls it, so the model may be
    // destroyed from inside it. `controller` must outlive the model.
    PresetEditorModel(PresetController& controller, DisplayPreset preset,
                      std::function<void()> dismiss);
    PresetEditorModel(const PresetEditorModel&) = delete;
    PresetEditorModel& operator=(const PresetEditorModel&) = delete;

    [[nodiscard]] Observers::Subscription observe(std::function<void()> observer) {
        return observers_.subscribe(std::move(observer));
    }

    const DisplayPreset& preset() const noexcept { return preset_; }
    const std::optional<std::string>& error() const noexcept { return error_; }
    std::vector<PresetEditorScreen> screens() const;

    // The name field, at every keystroke.
    void setName(std::string name);
    // A checkbox is ticked exactly when the preset disconnects that screen.
    bool isTicked(const std::string& screenID) const;
    // Ticking remembers the screen under the name listed now; unticking forgets it (a screen
    // that is not attached then leaves the list). Setting the state it already has changes
    // nothing, so a remembered name stays until the box is unticked and ticked again.
    void setTicked(const std::string& screenID, bool ticked);

    // "Apply automatically when these displays are attached": off by default; turned on, it
    // ticks the screens attached now, which the user may then change. Screens of the set that
    // are not attached stay in the list (under the name last known) so they can be unticked.
    bool appliesAutomatically() const noexcept { return preset_.applyWhenAttached.has_value(); }
    void setAppliesAutomatically(bool on);
    bool isAttachTicked(const std::string& screenID) const;
    // Changes nothing while the option is off.
    void setAttachTicked(const std::string& screenID, bool ticked);

    // The preset's keyboard shortcut, edited with the rest and stored by a successful save;
    // without attached shortcuts the editor has none. Keys that belong to something else are
    // refused by the save like any other rule.
    void attachShortcuts(PresetShortcuts& shortcuts);
    PresetShortcuts* shortcuts() const noexcept { return shortcuts_; }
    const std::string& shortcut() const noexcept { return shortcut_; }
    void setShortcut(std::string keys);
    // Why the stored shortcut does not work, or the line the user adds to the compositor's
    // configuration: shown under the field. None when there is nothing to say.
    std::optional<std::string> shortcutNote() const;

    // "Refresh Displays": reads the displays again; the working copy and the error stay.
    void refreshScreens();
    // "Cancel": closes without saving.
    void cancel();
    // "Save Preset": checks that the preset can be applied to the displays known now (when
    // any are known), then saves it through the controller and closes. A failure of either
    // becomes the error line and the editor stays open with every edit. New keys that the desktop
    // would not bind keep the editor open too, the preset saved, with the reason as its note.
    void save();

private:
    // The working copy changed: tells the observers and drops the error of the last save.
    void edited();
    void changed() noexcept { observers_.notify(); }
    void close();

    PresetController& controller_;
    DisplayPreset preset_;
    std::optional<std::string> error_;
    std::function<void()> dismiss_;
    PresetShortcuts* shortcuts_ = nullptr;
    std::string shortcut_;
    Observers observers_;
    PresetController::Observers::Subscription subscription_;
};

} // namespace orvane
