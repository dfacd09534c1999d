/*
 * Builds the Focus host's parts in one initializer list, each member in the order the class
 * declares it.
 */
#include "Roots/Tray/TrayFocusHost.hpp"

#include "OrvaneCore/FocusBridge.hpp"
#include "Platform/Qt/DoNotDisturbSources.hpp"

#include <QtGlobal>

namespace orvane::tray {

// host_ comes last because it takes the other members, so the window's callback, which reaches it
// through `this`, must not run during construction. An executable /opt/a/Orvane gives
// /opt/a/OrvaneFocus.
TrayFocusHost::TrayFocusHost(QDBusConnection session, const std::filesystem::path& executable,
                             std::function<void()> openNotificationSettings)
    : program_(executable.parent_path() / "OrvaneFocus"),
      configuration_(FocusFilterConfigurationFile::standardFile()),
      window_([this](const FocusFilterConfiguration& chosen) { host_.choose(chosen); },
              std::move(openNotificationSettings)),
      log_("Focus"),
      source_(desktopDoNotDisturb(std::move(session),
                                  qEnvironmentVariable("XDG_CURRENT_DESKTOP").toStdString())),
      host_({program_, configuration_, [] { return FocusBridge::standard(nullptr).selection(); },
             window_, log_},
            source_.get()) {}

} // namespace orvane::tray
