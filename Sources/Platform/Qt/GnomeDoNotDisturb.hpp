#pragma once

#include "Orvane/DoNotDisturb/FocusHostPorts.hpp"

#include <QProcess>
#include <QTimer>

#include <chrono>
#include <optional>

#include <memory>

namespace orvane {

// GNOME's Do Not Disturb: on while org.gnome.desktop.notifications "show-banners" is false.
// The setting is read and followed with the `gsettings` program (`get`, and `monitor` running
// as a child for the life of the object), so whatever GSettings back end the session uses
// (dconf on a desktop) is the one read, and the application needs no GLib of its own. A
// monitor that ends is started again after a pause that doubles each time (1 s up to a minute)
// until it reports again.
class GnomeDoNotDisturb final : public DoNotDisturb {
public:
    // The source, or none when `gsettings` is missing or the schema is not installed.
    static std::unique_ptr<GnomeDoNotDisturb> open();
    ~GnomeDoNotDisturb() override;

    std::string description() const override;
    bool isOn() const override { return on_; }
    void watch(std::function<void(bool)> changed) override { changed_ = std::move(changed); }

    static constexpr std::chrono::milliseconds firstBackOff{1000};
    static constexpr std::chrono::milliseconds maximumBackOff{60000};

private:
    GnomeDoNotDisturb() = default;
    bool startMonitor();
    // "show-banners" now; none when it cannot be read.
    static std::optional<bool> readBanners();
    void readLines();
    void monitorEnded();
    void restartMonitor();

    QProcess monitor_;
    QTimer restart_;
    std::chrono::milliseconds backOff_ = firstBackOff;
    QByteArray pending_;
    bool on_ = false;
    std::function<void(bool)> changed_;
};

} // namespace orvane
