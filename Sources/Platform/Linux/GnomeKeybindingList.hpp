#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane {

// GNOME's list of custom keybindings ("custom-keybindings" of the media-keys settings), as
// the `gsettings` program reads and writes it. Each entry is the settings path of one
// keybinding; the keybindings Orvane owns are those whose folder name begins with "orvane-".
namespace GnomeKeybindingList {

inline constexpr std::string_view folder =
    "/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/";

// The settings path of Orvane's keybinding for the shortcut `id`.
std::string pathFor(std::string_view id);
bool isOurs(std::string_view path);

// A string array as `gsettings get` prints it ("@as []", "['/a/', '/b/']"); none when the text
// is anything else.
std::optional<std::vector<std::string>> parse(std::string_view text);
// A string array as `gsettings set` takes it.
std::string format(const std::vector<std::string>& paths);

// An accelerator in one spelling whatever the order and the names of its modifiers
// ("<Primary><Alt>T" and "<Alt><Control>t" give "<Alt><Control>t"); none for an empty or
// "disabled" one.
std::optional<std::string> normalAccelerator(std::string_view accelerator);

// The accelerators of GNOME's own keyboard shortcuts, normalised, each with the name of the
// settings key that holds it, read from what `gsettings list-recursively SCHEMA` prints
// ("org.gnome.desktop.wm.keybindings close ['<Alt>F4']" per line). Values that are no
// accelerators (numbers, paths) never match a chord, so they may be in the text.
std::map<std::string, std::string> acceleratorsIn(std::string_view listing);

// `current` with Orvane's entries made exactly `ours`: everyone else's entries stay where they
// are, Orvane's that remain keep their place, new ones go at the end.
std::vector<std::string> merged(const std::vector<std::string>& current,
                                const std::vector<std::string>& ours);

} // namespace GnomeKeybindingList
} // namespace orvane
