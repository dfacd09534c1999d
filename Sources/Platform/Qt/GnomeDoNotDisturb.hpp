#pragma once

#include "Orvane/FocusHostPorts.hpp"

#include <QProcess>

#include <memory>

namespace orvane {

// GNOME's Do Not Disturb: on while org.gnome.desktop.notifications "show-banners" is false.
// The setting is read and followed with the `gsettings` program (`get`, and `monitor` running
// as a child for the life of the object), so whatever GSettings back end the session uses
// (dconf on a desktop) is the one read, and the application needs no GLib of its own.
class GnomeDoNotDisturb final : public DoNotDisturb {
public:
    // The source, or none when `gsettings` is missing or the schema is not installed.
    static std::unique_ptr<GnomeDoNotDisturb> open();
    ~GnomeDoNotDisturb() override;

    std::string description() const override;
    bool isOn() const override { return on_; }
    void watch(std::function<void(bool)> changed) override { changed_ = std::move(changed); }

private:
    GnomeDoNotDisturb() = default;
    void readLines();

    QProcess monitor_;
    QByteArray pending_;
    bool on_ = false;
    std::function<void(bool)> changed_;
};

} // namespace orvane
