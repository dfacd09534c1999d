#pragma once

#include "Orvane/Appearance/WindowLook.hpp"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QProcess>

#include <functional>
#include <memory>
#include <optional>

namespace orvane {

// The desktop's colour scheme: the desktop portal's org.freedesktop.appearance "color-scheme"
// (org.freedesktop.portal.Settings on the session bus: 1 prefers dark, 2 light, 0 neither),
// followed through its SettingChanged signal; where no portal runs (or it has no such
// setting), GNOME's org.gnome.desktop.interface "color-scheme", read and followed with the
// `gsettings` program. Nothing here waits: the portal is asked without being started (a portal
// that is not running is not started for this, and no reply is waited for), and `gsettings`
// runs beside the application.
class DesktopColorScheme final : public QObject, public ColorSchemeSource {
    Q_OBJECT
public:
    explicit DesktopColorScheme(QDBusConnection bus);
    ~DesktopColorScheme() override;
    DesktopColorScheme(const DesktopColorScheme&) = delete;
    DesktopColorScheme& operator=(const DesktopColorScheme&) = delete;

    void follow(std::function<void(ColorScheme)> changed) override;

    // The scheme of the portal's value, and of GNOME's setting as `gsettings` prints it; none
    // for anything else.
    static std::optional<ColorScheme> fromPortal(const QVariant& value);
    static std::optional<ColorScheme> fromGsettings(const QByteArray& printed);

private slots:
    void settingChanged(const QDBusMessage& message);

private:
    void readPortal();
    void readGsettings();
    void monitorLines();
    void report(ColorScheme scheme);

    QDBusConnection bus_;
    std::function<void(ColorScheme)> changed_;
    bool portalAnswered_ = false;
    std::unique_ptr<QProcess> get_;
    std::unique_ptr<QProcess> monitor_;
    QByteArray pending_;
};

} // namespace orvane
