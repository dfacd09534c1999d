#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orvane {

// A key sequence as the editor records it: Qt's portable text ("Ctrl+Alt+1", "Shift+Meta+F5",
// "Ctrl++"), one key with its modifiers. Each desktop spells the same chord its own way; these
// functions translate, and compare chords whatever the order of the modifiers.
struct KeyChord {
    bool control = false;
    bool alt = false;
    bool shift = false;
    bool super = false; // Qt's "Meta", the logo key
    std::string key;    // the key as Qt names it ("1", "A", "F5", "PgUp", "+")

    // The chord in `text`, or none when it is empty or not one chord (a sequence of several
    // chords, an unknown modifier, no key).
    static std::optional<KeyChord> parse(std::string_view text);

    // Qt's portable text again, modifiers in Qt's order: the one spelling that is stored.
    std::string portableText() const;
    // The X keysym name of the key ("1", "a", "F5", "Prior", "plus"), as GNOME, sway and the
    // X server name keys.
    std::string keysym() const;
    // The X keysym's number (0x31 for "1", 0xffbe for "F1"); 0 for a key it does not know.
    unsigned keysymValue() const;
    // GNOME's accelerator ("<Control><Alt>1").
    std::string gnomeAccelerator() const;
    // The trigger a global-shortcuts portal takes ("CTRL+ALT+1").
    std::string portalTrigger() const;
    // sway's and its kin's key combination ("Ctrl+Mod1+1").
    std::string swayCombination() const;

    friend bool operator==(const KeyChord&, const KeyChord&) = default;
};

} // namespace orvane
