#include "Orvane/Settings/PresetEditorModel.hpp"

#include "OrvaneCore/Errors.hpp"
#include "OrvaneCore/PresetPlanner.hpp"

#include <algorithm>
#include <map>
#include <set>
#include <utility>

namespace orvane {

std::vector<PresetEditorScreen> presetEditorScreens(const DisplayPreset& preset,
                                                    const std::vector<Display>& displays) {
    std::map<std::string, std::string> names = preset.disconnectedDisplays;
    for (const auto& display : displays) {
        names[display.uuid] = display.name;
    }
    std::vector<PresetEditorScreen> screens;
    screens.reserve(names.size());
    for (auto& [id, name] : names) {
        const bool attached = std::any_of(displays.begin(), displays.end(),
                                          [&](const Display& d) { return d.uuid == id; });
        screens.push_back({id, std::move(name), attached});
    }
    // Stable, so that equal names keep the order of their identifiers.
    std::stable_sort(screens.begin(), screens.end(),
                     [](const auto& a, const auto& b) { return a.name < b.name; });
    return screens;
}

PresetEditorModel::PresetEditorModel(PresetController& controller, DisplayPreset preset,
                                     std::function<void()> dismiss)
    : controller_(controller), preset_(std::move(preset)), dismiss_(std::move(dismiss)),
      subscription_(controller.observe([this](PresetController::Field field) {
          if (field == PresetController::Field::displays) {
              changed();
          }
      })) {
    controller_.refreshDisplays();
}

std::vector<PresetEditorScreen> PresetEditorModel::screens() const {
    auto screens = presetEditorScreens(preset_, controller_.displays());
    if (preset_.applyWhenAttached) {
        const auto& names = controller_.manager().names();
        for (const auto& id : *preset_.applyWhenAttached) {
            if (std::none_of(screens.begin(), screens.end(),
                             [&](const PresetEditorScreen& s) { return s.id == id; })) {
                const auto known = names.find(id);
                screens.push_back({id, known != names.end() ? known->second : id, false});
            }
        }
    }
    return screens;
}

void PresetEditorModel::setAppliesAutomatically(bool on) {
    if (appliesAutomatically() == on) {
        return;
    }
    if (on) {
        std::set<std::string> attached;
        for (const auto& display : controller_.displays()) {
            attached.insert(display.uuid);
        }
        preset_.applyWhenAttached = std::move(attached);
    } else {
        preset_.applyWhenAttached.reset();
    }
    edited();
}

bool PresetEditorModel::isAttachTicked(const std::string& screenID) const {
    return preset_.applyWhenAttached && preset_.applyWhenAttached->contains(screenID);
}

void PresetEditorModel::setAttachTicked(const std::string& screenID, bool ticked) {
    if (!preset_.applyWhenAttached || isAttachTicked(screenID) == ticked) {
        return;
    }
    if (ticked) {
        preset_.applyWhenAttached->insert(screenID);
    } else {
        preset_.applyWhenAttached->erase(screenID);
    }
    edited();
}

void PresetEditorModel::setName(std::string name) {
    if (preset_.name != name) {
        preset_.name = std::move(name);
        edited();
    }
}

bool PresetEditorModel::isTicked(const std::string& screenID) const {
    return preset_.disconnectedDisplays.contains(screenID);
}

void PresetEditorModel::setTicked(const std::string& screenID, bool ticked) {
    if (isTicked(screenID) == ticked) {
        return;
    }
    if (!ticked) {
        preset_.disconnectedDisplays.erase(screenID);
        edited();
        return;
    }
    const auto listed = screens();
    const auto screen =
        std::find_if(listed.begin(), listed.end(), [&](const auto& s) { return s.id == screenID; });
    if (screen == listed.end()) {
        return; // a forgotten screen can be ticked again only once it is attached
    }
    preset_.disconnectedDisplays[screenID] = screen->name;
    edited();
}

void PresetEditorModel::edited() {
    // The error line spoke of the copy as it was saved; once it is edited (the screen that
    // made it fail unticked, say) it no longer applies.
    error_.reset();
    changed();
}

void PresetEditorModel::attachShortcuts(PresetShortcuts& shortcuts) {
    shortcuts_ = &shortcuts;
    shortcut_ = shortcuts.presetShortcut(preset_.id);
    changed();
}

void PresetEditorModel::setShortcut(std::string keys) {
    if (keys != shortcut_) {
        shortcut_ = std::move(keys);
        edited();
    }
}

std::optional<std::string> PresetEditorModel::shortcutNote() const {
    if (shortcuts_ == nullptr || shortcut_.empty()) {
        return std::nullopt;
    }
    const std::string id = preset_.id.string();
    // What the desktop said is about the stored keys; the line to add follows the keys as they
    // are typed, a new preset's included.
    if (shortcuts_->presetShortcut(preset_.id) == shortcut_) {
        if (auto problem = shortcuts_->problem(id)) {
            return problem;
        }
    }
    return shortcuts_->configurationLine(id, shortcut_);
}

void PresetEditorModel::refreshScreens() {
    controller_.refreshDisplays();
}

void PresetEditorModel::cancel() {
    close();
}

void PresetEditorModel::save() {
    bool newShortcut = false;
    try {
        // Only proves the preset can be applied to the screens attached now; the changes are
        // planned again when it is applied. Without a display list there is nothing to check.
        if (!controller_.displays().empty()) {
            (void)PresetPlanner::plan(preset_, presetScreens(controller_.displays()));
        }
        if (shortcuts_ != nullptr) {
            if (auto refused =
                    shortcuts_->refusal(preset_.id.string(), shortcut_, controller_.collection())) {
                throw PresetError(*refused);
            }
        }
        controller_.save(preset_);
        if (shortcuts_ != nullptr && shortcuts_->presetShortcut(preset_.id) != shortcut_) {
            newShortcut = true;
            shortcuts_->setPresetShortcut(preset_.id, shortcut_, controller_.collection());
        }
    } catch (const Error& failure) {
        error_ = failure.message();
        changed();
        return;
    }
    if (newShortcut && shortcuts_->problem(preset_.id.string())) {
        changed(); // saved; the note says why the keys do nothing yet
        return;
    }
    close();
}

void PresetEditorModel::close() {
    // A copy: closing may destroy this model, and with it `dismiss_`.
    const auto dismiss = dismiss_;
    if (dismiss) {
        dismiss();
    }
}

} // namespace orvane
