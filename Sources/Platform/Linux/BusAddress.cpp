/*
 * Decides whether two D-Bus addresses can lead to the same bus, without connecting to either. Each
 * address is split into its alternative places, and each place is reduced to a normalized text, so
 * that spelling differences such as escapes or key order drop out. sameBus() then looks for one
 * pair of places that agree.
 */
#include "Platform/Linux/BusAddress.hpp"

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <string_view>
#include <vector>

namespace orvane {
namespace {

// One place an address names: the socket it leads to, and the bus's guid where it is given.
struct Place {
    // A text for comparison only, beginning with the kind of socket so that a path and an abstract
    // name spelled alike stay different.
    std::string socket;
    std::optional<std::string> guid;
};

int hexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// A value with its %XX escapes undone; none when an escape is broken.
std::optional<std::string> unescaped(std::string_view value) {
    std::string text;
    for (std::size_t at = 0; at < value.size(); ++at) {
        if (value[at] != '%') {
            text += value[at];
            continue;
        }
        // Both digits must lie within the value: "%4" has size 2, so 0 + 2 >= 2 rejects it.
        if (at + 2 >= value.size()) {
            return std::nullopt;
        }
        const int high = hexValue(value[at + 1]);
        const int low = hexValue(value[at + 2]);
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        // For "%2F" this is 2 * 16 + 15 = 47, a slash. The loop's own step then passes the percent
        // sign's place, and the extra two pass the digits.
        text += static_cast<char>(high * 16 + low);
        at += 2;
    }
    return text;
}

// The places of an address in its order; none when it is not a D-Bus address.
std::optional<std::vector<Place>> placesOf(std::string_view address) {
    std::vector<Place> places;
    while (!address.empty()) {
        const auto end = std::min(address.find(';'), address.size());
        const std::string_view entry = address.substr(0, end);
        // Without a separator, end is already the size, and removing one more character would be
        // undefined; hence the clamp.
        address.remove_prefix(std::min(end + 1, address.size()));
        // A trailing or doubled semicolon is harmless. An address made only of semicolons gives an
        // empty list, not a failure.
        if (entry.empty()) {
            continue;
        }
        const auto colon = entry.find(':');
        if (colon == std::string_view::npos || colon == 0) {
            return std::nullopt;
        }
        const std::string transport(entry.substr(0, colon));
        std::map<std::string, std::string> keys;
        std::string_view rest = entry.substr(colon + 1);
        while (!rest.empty()) {
            const auto comma = std::min(rest.find(','), rest.size());
            const std::string_view pair = rest.substr(0, comma);
            rest.remove_prefix(std::min(comma + 1, rest.size()));
            const auto equals = pair.find('=');
            if (equals == std::string_view::npos || equals == 0) {
                return std::nullopt;
            }
            const auto value = unescaped(pair.substr(equals + 1));
            if (!value) {
                return std::nullopt;
            }
            // Values are unescaped after the split, so an escaped comma or semicolon stays part of
            // its value. A repeated key keeps its last value.
            keys[std::string(pair.substr(0, equals))] = *value;
        }
        const auto key = [&](const char* name) -> std::optional<std::string> {
            const auto found = keys.find(name);
            return found == keys.end() ? std::nullopt : std::optional(found->second);
        };
        Place place;
        place.guid = key("guid");
        // The normalization is textual: /run/./bus and /run//bus both become /run/bus, but
        // symbolic links are not followed.
        if (transport == "unix" && key("path")) {
            place.socket =
                "path " + std::filesystem::path(*key("path")).lexically_normal().string();
        } else if (transport == "unix" && key("abstract")) {
            place.socket = "abstract " + *key("abstract");
        } else if (transport == "unix" && key("runtime") == "yes") {
            // The runtime folder is not looked up, so this does not match a path entry for the
            // same socket.
            place.socket = "runtime";
        } else if ((transport == "tcp" || transport == "nonce-tcp") && key("port")) {
            // A missing host counts as localhost: "tcp:port=4000" becomes "tcp localhost:4000".
            // Hosts are compared as text, not resolved.
            place.socket = transport + " " + key("host").value_or("localhost") + ":" + *key("port");
        } else {
            // Any other transport: its keys but the guid, as given.
            keys.erase("guid");
            place.socket = transport;
            // The map is sorted by key, so the order in which the address gave its keys does not
            // matter.
            for (const auto& [name, value] : keys) {
                place.socket += " " + name + "=" + value;
            }
        }
        places.push_back(std::move(place));
    }
    return places;
}

} // namespace

bool sameBus(const std::string& first, const std::string& second) {
    const auto mine = placesOf(first);
    const auto theirs = placesOf(second);
    // Addresses that cannot be parsed or name no place are equal only when their texts are.
    if (!mine || !theirs || mine->empty() || theirs->empty()) {
        return first == second;
    }
    for (const auto& a : *mine) {
        for (const auto& b : *theirs) {
            // A guid can only rule a match out: when either side lacks one, the socket alone
            // decides.
            if (a.socket == b.socket && (!a.guid || !b.guid || *a.guid == *b.guid)) {
                return true;
            }
        }
    }
    return false;
}

} // namespace orvane
