#include "Platform/Linux/GnomeKeybindingList.hpp"

#include <algorithm>
#include <cctype>

namespace orvane::GnomeKeybindingList {

std::string pathFor(std::string_view id) {
    std::string name(id);
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return std::string(folder) + "orvane-" + name + "/";
}

bool isOurs(std::string_view path) {
    return path.substr(0, folder.size()) == folder &&
           path.substr(folder.size()).substr(0, 7) == "orvane-";
}

std::optional<std::vector<std::string>> parse(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) {
        text.remove_suffix(1);
    }
    if (text.substr(0, 4) == "@as ") {
        text.remove_prefix(4);
    }
    if (text.size() < 2 || text.front() != '[' || text.back() != ']') {
        return std::nullopt;
    }
    std::vector<std::string> items;
    std::size_t at = 1;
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
        for (++at;; ++at) {
            if (at >= end) {
                return std::nullopt;
            }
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
            if (at == end) {
                return std::nullopt;
            }
        }
    }
    return items;
}

std::string format(const std::vector<std::string>& paths) {
    std::string text = "[";
    for (const auto& path : paths) {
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
