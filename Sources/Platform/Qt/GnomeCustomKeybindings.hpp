#pragma once

#include "Orvane/Shortcuts/ShortcutPorts.hpp"

#include <QString>
#include <QStringList>

#include <optional>

namespace orvane {

// Shortcuts as GNOME's custom keybindings (the media-keys settings): one keybinding per
// shortcut, whose command GNOME runs when the keys are pressed. Written with the `gsettings`
// program, like the rest of Orvane's GNOME settings, so the session's own GSettings back end
// (dconf) is the one written and the application links no GLib. Only the keybindings in
// folders named "orvane-…" are ever written or reset; the list that names every custom
// keybinding keeps everyone else's entries as they were, and is left alone when it cannot be
// read.
class GnomeCustomKeybindings final : public ShortcutRegistry {
public:
    // Whether `gsettings` is there with the media-keys schema.
    static bool available();

    std::map<std::string, std::string> bind(const std::vector<ShortcutBinding>& bindings) override;

private:
    // The output of `gsettings ARGUMENTS`, none when it fails.
    static std::optional<QByteArray> run(const QStringList& arguments);
};

} // namespace orvane
