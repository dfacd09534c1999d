#include "OrvaneCore/KeyChord.hpp"

#include <algorithm>
#include <array>
#include <cctype>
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
        const auto end = text.find('+', start);
        result.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    result.push_back(text.substr(keyStart));
    return result;
}

} // namespace

std::optional<KeyChord> KeyChord::parse(std::string_view text) {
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
        if (flag == nullptr || *flag) {
            return std::nullopt;
        }
        *flag = true;
    }
    chord.key = std::string(names.back());
    if (chord.key == "Ctrl" || chord.key == "Alt" || chord.key == "Shift" || chord.key == "Meta") {
        return std::nullopt; // modifiers alone are no shortcut
    }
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

std::string KeyChord::gnomeAccelerator() const {
    return std::string(control ? "<Control>" : "") + (alt ? "<Alt>" : "") +
           (shift ? "<Shift>" : "") + (super ? "<Super>" : "") + keysym();
}

std::string KeyChord::portalTrigger() const {
    return std::string(control ? "CTRL+" : "") + (alt ? "ALT+" : "") + (shift ? "SHIFT+" : "") +
           (super ? "LOGO+" : "") + keysym();
}

std::string KeyChord::swayCombination() const {
    return std::string(control ? "Ctrl+" : "") + (alt ? "Mod1+" : "") + (shift ? "Shift+" : "") +
           (super ? "Mod4+" : "") + keysym();
}

} // namespace orvane
