#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane {

// The name card of one display: the window server's display number, the hardware UUID text
// (compared exactly, never normalised) and the name shown to the user.
struct DisplayIdentity {
    std::uint32_t id = 0;
    std::string uuid;
    std::string name;

    friend bool operator==(const DisplayIdentity&, const DisplayIdentity&) = default;

    // The identity of display `id` from what the system reported for it and what was
    // remembered for that number. No value: the display cannot be named and is not listed.
    static std::optional<DisplayIdentity> resolve(std::uint32_t id,
                                                  const std::optional<std::string>& reportedUUID,
                                                  const std::optional<std::string>& reportedName,
                                                  const std::optional<DisplayIdentity>& cached);

    // JSON form: exactly {"id": number, "uuid": string, "name": string}.
    nlohmann::json toJson() const;
    // Strict reading: the three keys are required and typed, "id" is an integer from 0 to
    // 4294967295; other members are ignored. No value when the object does not qualify.
    static std::optional<DisplayIdentity> fromJson(const nlohmann::json& json);
};

// The identity cache is kept as the JSON text of an array of identities.
std::string encodeIdentities(const std::vector<DisplayIdentity>& identities);
// No value when the text is not such an array or any element does not decode.
std::optional<std::vector<DisplayIdentity>> decodeIdentities(std::string_view text);

// The minimal snapshot of one display on which the safety rules work.
struct DisplayState {
    std::uint32_t id = 0;
    bool active = false;
    bool mirrored = false;

    friend bool operator==(const DisplayState&, const DisplayState&) = default;
};

} // namespace orvane
