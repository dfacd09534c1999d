#pragma once

#include "Orvane/Presets/PresetController.hpp"
#include "Orvane/Shortcuts/PresetShortcuts.hpp"

#include <QObject>

#include <filesystem>
#include <memory>
#include <optional>

namespace orvane::tray {

// The tray application's keyboard shortcuts: the way of binding keys that this session offers,
// chosen once the session's portal has said whether it has global shortcuts (the start does not
// wait for it), and the shortcuts kept bound to the presets as they are saved, renamed and
// deleted.
class TrayShortcuts {
public:
    // `program` is what a desktop runs for a command shortcut; `actions` are what the keys do.
    // `controller` and `defaults` must outlive the object.
    TrayShortcuts(PresetController& controller, DefaultsStore& defaults,
                  const std::filesystem::path& program, PresetShortcuts::Actions actions);
    ~TrayShortcuts();
    TrayShortcuts(const TrayShortcuts&) = delete;
    TrayShortcuts& operator=(const TrayShortcuts&) = delete;

    PresetShortcuts& shortcuts() { return *shortcuts_; }

private:
    // Makes the choice and binds the presets' shortcuts for the first time.
    void choose(bool portalOffersShortcuts);
    void follow();

    PresetController& controller_;
    ShortcutEnvironment environment_;
    // Owns the question to the portal: gone with the object, its answer goes nowhere.
    std::unique_ptr<QObject> probeContext_;
    bool chosen_ = false;
    std::unique_ptr<ShortcutRegistry> registry_;
    std::optional<PresetShortcuts> shortcuts_;
    std::optional<PresetCollection> synced_;
    PresetController::Observers::Subscription subscription_;
};

} // namespace orvane::tray
