#pragma once

#include "Orvane/Tray/ShellPorts.hpp"

#include <filesystem>
#include <optional>
#include <string>

namespace orvane {

// Starting Orvane at login through the desktop's XDG autostart folder: the entry
// "$XDG_CONFIG_HOME/autostart/io.orvane.Orvane.desktop". Linux has no approval step, so the
// item is only ever on or off.
class AutostartLoginItem final : public LoginItem {
public:
    // `executable` is what the entry starts (the running executable's path in production).
    explicit AutostartLoginItem(std::filesystem::path executable);

    // The entry's path; none when neither XDG_CONFIG_HOME nor HOME is usable.
    static std::optional<std::filesystem::path> entryPath();

    // On when the entry exists and neither hides itself ("Hidden=true") nor is switched off
    // for GNOME ("X-GNOME-Autostart-enabled=false"). An entry that cannot be read counts as
    // off.
    bool enabled() const;
    LoginItemStatus status() const override {
        return enabled() ? LoginItemStatus::enabled : LoginItemStatus::notRegistered;
    }
    // Writes the entry (atomically, creating the folder). Raises orvane::Error on failure.
    void registerItem() override;
    // Deletes the entry; nothing there is fine. Raises orvane::Error on failure.
    void unregisterItem() override;

    // The entry's text for `executable`.
    static std::string entryText(const std::filesystem::path& executable);

private:
    std::filesystem::path executable_;
};

} // namespace orvane
