/*
 * Reads Qt's portable shortcut text into a struct and writes it out in the spellings of other
 * systems. parse() splits the text with parts(), refuses what is not one chord and upper-cases a
 * one-character key; the writers then work from the fields alone and put the modifiers in one
 * fixed order. keysym() translates the key's name, and the GNOME, portal and sway forms append its
 * result. A key missing from the tables is no error: keysym() hands it back unchanged, and
 * keysymValue() answers 0 when no other rule fits.
 */
#include "OrvaneCore/KeyChord.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>
#include <utility>
#include <vector>

namespace orvane {
namespace {

// Qt's names of the keys whose X keysym is spelled differently. Letters become lower case,
// digits and function keys stay as they are.
constexpr std::array<std::pair<std::string_view, std::string_view>, 32> keysymNames{{
    {"Esc", "Escape"},     {"Tab", "Tab"},        {"Backspace", "BackSpace"},
    {"Return", "Return"},  {"Enter", "KP_Enter"}, {"Ins", "Insert"},
    {"Del", "Delete"},     {"Pause", "Pause"},    {"Print", "Print"},
    {"Home", "Home"},      {"End", "End"},        {"Left", "Left"},
    {"Up", "Up"},          {"Right", "Right"},    {"Down", "Down"},
    {"PgUp", "Prior"},     {"PgDown", "Next"},    {"Space", "space"},
    {"+", "plus"},         {"-", "minus"},        {"=", "equal"},
    {",", "comma"},        {".", "period"},       {"/", "slash"},
    {";", "semicolon"},    {"'", "apostrophe"},   {"[", "bracketleft"},
    {"]", "bracketright"}, {"\\", "backslash"},   {"`", "grave"},
    {"*", "asterisk"},     {"Menu", "Menu"},
}};

// The modifiers and the key of `text`; the key itself may be "+" ("Ctrl++" is Ctrl and plus).
std::vector<std::string_view> parts(std::string_view text) {
    // Finds where the key starts. In "Ctrl+1" the last plus is at 4, so the key starts at 5. In
    // "Ctrl++" the last plus ends the text and follows another one, so it is the key itself. In
    // "Ctrl+" it follows a letter, so there is no key.
    std::size_t keyStart = text.rfind('+');
    if (keyStart == std::string_view::npos) {
        keyStart = 0;
    } else if (keyStart + 1 == text.size()) {
        keyStart = (keyStart == 0 || text[keyStart - 1] == '+') ? keyStart : text.size();
    } else {
        ++keyStart;
    }
    if (keyStart >= text.size()) {
        return {}; // ends in a separator: no key
    }
    std::vector<std::string_view> result;
    std::size_t start = 0;
    while (start < keyStart) {
        // A plus is always found: whenever keyStart is above 0, the character just before it is
        // one. A text such as "+1" yields an empty modifier, which parse() refuses as unknown.
        const auto end = text.find('+', start);
        result.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    result.push_back(text.substr(keyStart));
    return result;
}

} // namespace

std::optional<KeyChord> KeyChord::parse(std::string_view text) {
    // The space matters: "Ctrl+," holds no ", " and stays a chord on the comma key.
    if (text.empty() || text.find(", ") != std::string_view::npos) {
        return std::nullopt; // nothing, or several chords one after the other
    }
    const auto names = parts(text);
    if (names.empty()) {
        return std::nullopt;
    }
    KeyChord chord;
    for (std::size_t i = 0; i + 1 < names.size(); ++i) {
        bool* flag = names[i] == "Ctrl"    ? &chord.control
                     : names[i] == "Alt"   ? &chord.alt
                     : names[i] == "Shift" ? &chord.shift
                     : names[i] == "Meta"  ? &chord.super
                                           : nullptr;
        // A modifier given twice, as in "Ctrl+Ctrl+A", is refused like an unknown one.
        if (flag == nullptr || *flag) {
            return std::nullopt;
        }
        *flag = true;
    }
    chord.key = std::string(names.back());
    if (chord.key == "Ctrl" || chord.key == "Alt" || chord.key == "Shift" || chord.key == "Meta") {
        return std::nullopt; // modifiers alone are no shortcut
    }
    // Makes "Ctrl+a" and "Ctrl+A" equal chords; longer names keep their case. The cast matters
    // because toupper() is undefined for a negative char.
    if (chord.key.size() == 1) {
        chord.key[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(chord.key[0])));
    }
    return chord;
}

std::string KeyChord::portableText() const {
    std::string text;
    if (control) {
        text += "Ctrl+";
    }
    if (alt) {
        text += "Alt+";
    }
    if (shift) {
        text += "Shift+";
    }
    if (super) {
        text += "Meta+";
    }
    return text + key;
}

std::string KeyChord::keysym() const {
    // The table comes first because it also holds one-character keys: "+" has to become "plus" and
    // not fall through to the lower-casing below.
    const auto found = std::find_if(keysymNames.begin(), keysymNames.end(),
                                    [&](const auto& name) { return name.first == key; });
    if (found != keysymNames.end()) {
        return std::string(found->second);
    }
    if (key.size() == 1) {
        return std::string(1, static_cast<char>(std::tolower(static_cast<unsigned char>(key[0]))));
    }
    return key;
}

unsigned KeyChord::keysymValue() const {
    // The named keys of the X protocol's keysym table that a shortcut may use; printable
    // Latin-1 keys are their own character codes.
    static constexpr std::array<std::pair<std::string_view, unsigned>, 20> named{{
        {"Escape", 0xff1b},   {"Tab", 0xff09},    {"BackSpace", 0xff08}, {"Return", 0xff0d},
        {"KP_Enter", 0xff8d}, {"Insert", 0xff63}, {"Delete", 0xffff},    {"Pause", 0xff13},
        {"Print", 0xff61},    {"Home", 0xff50},   {"End", 0xff57},       {"Left", 0xff51},
        {"Up", 0xff52},       {"Right", 0xff53},  {"Down", 0xff54},      {"Prior", 0xff55},
        {"Next", 0xff56},     {"Menu", 0xff67},   {"space", 0x20},       {"plus", 0x2b},
    }};
    // The table is keyed by keysym name, so "PgUp" is first turned into "Prior" and then found as
    // 0xff55.
    const std::string name = keysym();
    const auto found = std::find_if(named.begin(), named.end(),
                                    [&](const auto& entry) { return entry.first == name; });
    if (found != named.end()) {
        return found->second;
    }
    // Tests the key and not its keysym name: "-" is called "minus", which the table lacks, but its
    // character code 0x2d is the value. "A" gives 0x61, the code of the small letter.
    if (key.size() == 1 && key[0] > 0x20 && key[0] < 0x7f) {
        return static_cast<unsigned>(std::tolower(static_cast<unsigned char>(key[0])));
    }
    if (key.size() >= 2 && key[0] == 'F') {
        const std::string number = key.substr(1);
        // The size test above leaves at least one character here, so stoi() never gets an empty
        // text.
        if (std::all_of(number.begin(), number.end(),
                        [](char c) { return std::isdigit(static_cast<unsigned char>(c)); })) {
            const int n = std::stoi(number);
            if (n >= 1 && n <= 35) {
                // Function keys are numbered in a row: "F5" gives 0xffbe + 4 = 0xffc2.
                return 0xffbe + static_cast<unsigned>(n - 1);
            }
        }
    }
    return 0;
}

std::string KeyChord::gnomeAccelerator() const {
    // The first piece has to be a std::string, since two plain literals cannot be added. Ctrl with
    // PgUp gives "<Control>Prior".
    return std::string(control ? "<Control>" : "") + (alt ? "<Alt>" : "") +
           (shift ? "<Shift>" : "") + (super ? "<Super>" : "") + keysym();
}

std::string KeyChord::portalTrigger() const {
    return std::string(control ? "CTRL+" : "") + (alt ? "ALT+" : "") + (shift ? "SHIFT+" : "") +
           (super ? "LOGO+" : "") + keysym();
}

std::string KeyChord::swayCombination() const {
    // Mod1 stands for Alt and Mod4 for the logo key, so "Alt+Meta+Return" becomes
    // "Mod1+Mod4+Return".
    return std::string(control ? "Ctrl+" : "") + (alt ? "Mod1+" : "") + (shift ? "Shift+" : "") +
           (super ? "Mod4+" : "") + keysym();
}

} // namespace orvane
