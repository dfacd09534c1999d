#pragma once

#include "Orvane/DoNotDisturb/FocusFilterConfiguration.hpp"
#include "Orvane/DoNotDisturb/FocusHost.hpp"
#include "Platform/Linux/SyslogErrorLog.hpp"
#include "Platform/Qt/ProcessFocusFilterProgram.hpp"
#include "Platform/QtWidgets/QtFocusSettingsWindow.hpp"

#include <QDBusConnection>

#include <filesystem>
#include <functional>
#include <memory>

namespace orvane::tray {

// The Focus host of the tray application, put together: the filter's executable beside the
// application's, the desktop's Do Not Disturb, the settings file and the Focus Settings window.
class TrayFocusHost {
public:
    // `executable`: the running application's executable; the filter's is "OrvaneFocus" in
    // the same folder. `openNotificationSettings` opens the desktop's own settings, where Do
    // Not Disturb is switched (empty: the desktop has none).
    TrayFocusHost(QDBusConnection session, const std::filesystem::path& executable,
                  std::function<void()> openNotificationSettings);
    TrayFocusHost(const TrayFocusHost&) = delete;
    TrayFocusHost& operator=(const TrayFocusHost&) = delete;

    FocusHost& host() { return host_; }

private:
    ProcessFocusFilterProgram program_;
    FocusFilterConfigurationFile configuration_;
    QtFocusSettingsWindow window_;
    SyslogErrorLog log_;
    std::unique_ptr<DoNotDisturb> source_;
    FocusHost host_;
};

} // namespace orvane::tray
