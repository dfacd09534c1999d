/*
 * Converts between the text that `gsettings` prints or takes and C++ values, without running the
 * program. For the keybinding list, parse, merged and format form a chain: read the text, replace
 * Orvane's entries, write the text again; pathFor and isOurs must agree on the "orvane-" prefix
 * for merged to recognise its own entries. For finding occupied chords, acceleratorsIn runs each
 * listed value through parse and normalAccelerator, so a chord has to be normalised the same way
 * before it is looked up in the map.
 */
#include "Platform/Linux/GnomeKeybindingList.hpp"

#include <algorithm>
#include <cctype>

namespace orvane::GnomeKeybindingList {

// The id is put in lower case, so "ShowAll" ends in "orvane-showall/" and ids that differ only in
// case share one path.
std::string pathFor(std::string_view id) {
    std::string name(id);
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return std::string(folder) + "orvane-" + name + "/";
}

// The first test also guards the second: substr throws when its start lies past the end, and a
// path that begins with `folder` is long enough. The 7 is the length of "orvane-".
bool isOurs(std::string_view path) {
    return path.substr(0, folder.size()) == folder &&
           path.substr(folder.size()).substr(0, 7) == "orvane-";
}

std::optional<std::vector<std::string>> parse(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) {
        text.remove_suffix(1);
    }
    // An empty array is printed with its type in front, since its elements cannot show it.
    if (text.substr(0, 4) == "@as ") {
        text.remove_prefix(4);
    }
    // At least two characters are needed, or a lone "[" or "]" could not be told from a pair.
    if (text.size() < 2 || text.front() != '[' || text.back() != ']') {
        return std::nullopt;
    }
    std::vector<std::string> items;
    std::size_t at = 1;
    // Index of the closing bracket, where all scanning stops; in "['a']" it is 4. A bracket inside
    // quotes is ordinary text.
    const std::size_t end = text.size() - 1;
    auto skipSpaces = [&] {
        while (at < end && text[at] == ' ') {
            ++at;
        }
    };
    skipSpaces();
    while (at < end) {
        const char quote = text[at];
        if (quote != '\'' && quote != '"') {
            return std::nullopt;
        }
        std::string item;
        // Reads up to the matching quote; reaching `end` first means the string was never closed.
        for (++at;; ++at) {
            if (at >= end) {
                return std::nullopt;
            }
            // A backslash makes the next character literal, which undoes the two escapes format
            // writes.
            if (text[at] == '\\' && at + 1 < end) {
                item += text[++at];
            } else if (text[at] == quote) {
                ++at;
                break;
            } else {
                item += text[at];
            }
        }
        items.push_back(std::move(item));
        skipSpaces();
        if (at < end) {
            if (text[at] != ',') {
                return std::nullopt;
            }
            ++at;
            skipSpaces();
            // A comma must be followed by another item, so "['a',]" is refused.
            if (at == end) {
                return std::nullopt;
            }
        }
    }
    return items;
}

// Collects the modifiers as flags, so order, aliases and repeats vanish, then writes them in a
// fixed order: "<Mod4><Shift>T" becomes "<Shift><Super>t". A modifier without a key gives none.
std::optional<std::string> normalAccelerator(std::string_view accelerator) {
    bool control = false;
    bool alt = false;
    bool shift = false;
    bool super = false;
    while (accelerator.starts_with('<')) {
        const auto close = accelerator.find('>');
        if (close == std::string_view::npos) {
            return std::nullopt;
        }
        std::string name(accelerator.substr(1, close - 1));
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (name == "control" || name == "ctrl" || name == "ctl" || name == "primary") {
            control = true;
        } else if (name == "alt" || name == "mod1") {
            alt = true;
        } else if (name == "shift" || name == "shft") {
            shift = true;
        } else if (name == "super" || name == "meta" || name == "mod4") {
            super = true;
        } else {
            return std::nullopt; // a modifier no chord of ours has
        }
        accelerator.remove_prefix(close + 1);
    }
    if (accelerator.empty() || accelerator == "disabled") {
        return std::nullopt;
    }
    // Keysyms of letters are named in either case; the shift modifier says which was meant.
    std::string key(accelerator);
    // Only one-character names are lowered; longer ones such as "F4" keep their spelling.
    if (key.size() == 1) {
        key[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(key[0])));
    }
    return std::string(alt ? "<Alt>" : "") + (control ? "<Control>" : "") +
           (shift ? "<Shift>" : "") + (super ? "<Super>" : "") + key;
}

std::map<std::string, std::string> acceleratorsIn(std::string_view listing) {
    std::map<std::string, std::string> found;
    while (!listing.empty()) {
        const auto end = listing.find('\n');
        const std::string_view line = listing.substr(0, end);
        // The last line may lack a newline; then the whole rest is consumed, which ends the loop.
        listing.remove_prefix(end == std::string_view::npos ? listing.size() : end + 1);
        // "schema key value": the value is the rest after the second space.
        const auto first = line.find(' ');
        // If there is no first space the search is skipped, because npos + 1 wraps to 0 and would
        // search from the start.
        const auto second = first == std::string_view::npos ? first : line.find(' ', first + 1);
        if (second == std::string_view::npos) {
            continue;
        }
        const std::string key(line.substr(first + 1, second - first - 1));
        const std::string_view value = line.substr(second + 1);
        auto values = parse(value);
        if (!values) {
            // Brackets turn '<Super>l' into a one-item list. A number fails both attempts and adds
            // nothing.
            values = parse("[" + std::string(value) + "]"); // a single string
        }
        for (const auto& accelerator : values.value_or(std::vector<std::string>{})) {
            if (const auto normal = normalAccelerator(accelerator)) {
                // emplace keeps the existing entry, so an accelerator held by two settings keys is
                // reported under the one listed first.
                found.emplace(*normal, key);
            }
        }
    }
    return found;
}

std::string format(const std::vector<std::string>& paths) {
    std::string text = "[";
    for (const auto& path : paths) {
        // Longer than the opening bracket means a path is already written, so a separator is due.
        if (text.size() > 1) {
            text += ", ";
        }
        text += '\'';
        for (const char c : path) {
            if (c == '\'' || c == '\\') {
                text += '\\';
            }
            text += c;
        }
        text += '\'';
    }
    return text + "]";
}

std::vector<std::string> merged(const std::vector<std::string>& current,
                                const std::vector<std::string>& ours) {
    std::vector<std::string> result;
    for (const auto& path : current) {
        const bool wanted = std::find(ours.begin(), ours.end(), path) != ours.end();
        const bool seen = std::find(result.begin(), result.end(), path) != result.end();
        // Foreign paths pass unchanged, even duplicates; Orvane's pass once and only if still
        // wanted. With current x, orvane-a, orvane-b and ours orvane-b, orvane-c, this loop keeps
        // x and orvane-b, and the next one appends orvane-c.
        if (!isOurs(path) || (wanted && !seen)) {
            result.push_back(path);
        }
    }
    for (const auto& path : ours) {
        if (std::find(result.begin(), result.end(), path) == result.end()) {
            result.push_back(path);
        }
    }
    return result;
}

} // namespace orvane::GnomeKeybindingList
