#pragma once

#include "Orvane/PresetController.hpp"
#include "Orvane/PresetShortcuts.hpp"

#include <filesystem>
#include <memory>
#include <optional>

namespace orvane::tray {

// The tray application's keyboard shortcuts: the way of binding keys that this session offers,
// chosen at start, and the shortcuts kept bound to the presets as they are saved, renamed and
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
    PresetController& controller_;
    std::unique_ptr<ShortcutRegistry> registry_;
    std::optional<PresetShortcuts> shortcuts_;
    std::optional<PresetCollection> synced_;
    PresetController::Observers::Subscription subscription_;
};

} // namespace orvane::tray
