#pragma once

#include <nlohmann/json.hpp>

#include <fstream>
#include <string>

namespace orvane::test {

// The recovery record ("disconnectedDisplayUUIDs") in the user defaults under the home folder
// `home`, as the command-line tests compare it; an empty array when the file or key is missing
// or the file does not parse.
inline nlohmann::json recoveryRecordIn(const std::string& home) {
    std::ifstream in(home + "/.config/io.orvane.Orvane/defaults.json");
    const auto defaults = nlohmann::json::parse(in, nullptr, false);
    if (!defaults.is_object() || !defaults.contains("disconnectedDisplayUUIDs")) {
        return nlohmann::json::array();
    }
    return defaults["disconnectedDisplayUUIDs"];
}

} // namespace orvane::test
