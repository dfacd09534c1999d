#pragma once

#include "Orvane/Tray/ShellPorts.hpp"
#include "Platform/Linux/DisplaySettingsCommand.hpp"

namespace orvane {

// Starts the desktop's own display settings as a program of its own (detached, so that it
// outlives nothing and blocks nothing). Login items need no approval on Linux.
class QtDesktopLinks final : public DesktopLinks {
public:
    explicit QtDesktopLinks(
        DisplaySettingsEnvironment environment = currentDisplaySettingsEnvironment())
        : environment_(std::move(environment)) {}

    bool canOpenDisplaySettings() const override {
        return displaySettingsCommand(environment_).has_value();
    }
    void openDisplaySettings() override;
    // Whether the desktop has notification settings (where Do Not Disturb is switched) that
    // openNotificationSettings() can start.
    bool canOpenNotificationSettings() const {
        return notificationSettingsCommand(environment_).has_value();
    }
    // The desktop's notification settings; does nothing when the desktop has none.
    void openNotificationSettings();

private:
    DisplaySettingsEnvironment environment_;
};

} // namespace orvane
