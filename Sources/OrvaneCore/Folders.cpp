/*
 * Finds base folders from environment variables, taking the XDG variable first and a path below
 * HOME otherwise, without checking that the folder exists.
 */
#include "OrvaneCore/Folders.hpp"

#include <cstdlib>

namespace orvane::folders {
namespace {

std::optional<std::filesystem::path> absoluteVariable(const char* name) {
    const char* value = std::getenv(name);
    // An empty value fails the same test, its first character being the terminator, so "" and
    // "data" both make the caller fall back.
    if (value == nullptr || value[0] != '/') {
        return std::nullopt;
    }
    return std::filesystem::path(value);
}

} // namespace

std::optional<std::filesystem::path> home() {
    return absoluteVariable("HOME");
}

std::optional<std::filesystem::path> configHome() {
    if (auto configured = absoluteVariable("XDG_CONFIG_HOME")) {
        return configured;
    }
    if (auto folder = home()) {
        return *folder / ".config";
    }
    return std::nullopt;
}

std::optional<std::filesystem::path> dataHome() {
    if (auto configured = absoluteVariable("XDG_DATA_HOME")) {
        return configured;
    }
    if (auto folder = home()) {
        return *folder / ".local" / "share";
    }
    return std::nullopt;
}

} // namespace orvane::folders
