#include "OrvaneCore/DisplayIdentity.hpp"

#include "OrvaneCore/Translation.hpp"

#include <cmath>
#include <limits>

namespace orvane {

std::optional<DisplayIdentity>
DisplayIdentity::resolve(std::uint32_t id, const std::optional<std::string>& reportedUUID,
                         const std::optional<std::string>& reportedName,
                         const std::optional<DisplayIdentity>& cached) {
    if (reportedUUID) {
        DisplayIdentity identity{id, *reportedUUID, {}};
        if (reportedName) {
            identity.name = *reportedName;
        } else if (cached && cached->uuid == *reportedUUID) {
            identity.name = cached->name;
        } else {
            identity.name =
                formatText(_("External Display {number}"), {{"number", std::to_string(id)}});
        }
        return identity;
    }
    // Without a UUID only a remembered identity for this very number can name the display;
    // it is taken whole, so a dark display keeps the name it had while it was lit.
    if (cached && cached->id == id) {
        return cached;
    }
    return std::nullopt;
}

nlohmann::json DisplayIdentity::toJson() const {
    return nlohmann::json{{"id", id}, {"uuid", uuid}, {"name", name}};
}

namespace {

std::optional<std::uint32_t> displayNumber(const nlohmann::json& value) {
    constexpr auto max = std::numeric_limits<std::uint32_t>::max();
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        if (number <= max) {
            return static_cast<std::uint32_t>(number);
        }
        return std::nullopt;
    }
    if (value.is_number_integer()) {
        const auto number = value.get<std::int64_t>();
        if (number >= 0 && number <= static_cast<std::int64_t>(max)) {
            return static_cast<std::uint32_t>(number);
        }
        return std::nullopt;
    }
    if (value.is_number_float()) {
        // A number written with a fraction or exponent is accepted only when it is exactly a
        // whole number in range (2.0, 1e3); 2.5 and -1.0 are not display numbers.
        const double number = value.get<double>();
        if (std::isfinite(number) && number >= 0 && number <= static_cast<double>(max) &&
            std::trunc(number) == number) {
            return static_cast<std::uint32_t>(number);
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<DisplayIdentity> DisplayIdentity::fromJson(const nlohmann::json& json) {
    if (!json.is_object()) {
        return std::nullopt;
    }
    const auto id = json.find("id");
    const auto uuid = json.find("uuid");
    const auto name = json.find("name");
    if (id == json.end() || uuid == json.end() || name == json.end() || !uuid->is_string() ||
        !name->is_string()) {
        return std::nullopt;
    }
    const auto number = displayNumber(*id);
    if (!number) {
        return std::nullopt;
    }
    return DisplayIdentity{*number, uuid->get<std::string>(), name->get<std::string>()};
}

std::string encodeIdentities(const std::vector<DisplayIdentity>& identities) {
    nlohmann::json array = nlohmann::json::array();
    for (const auto& identity : identities) {
        array.push_back(identity.toJson());
    }
    // Names from the X server may hold any bytes; ill-formed UTF-8 is written as U+FFFD
    // rather than failing the whole cache.
    return array.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::optional<std::vector<DisplayIdentity>> decodeIdentities(std::string_view text) {
    const nlohmann::json json = nlohmann::json::parse(text, nullptr, false);
    if (json.is_discarded() || !json.is_array()) {
        return std::nullopt;
    }
    std::vector<DisplayIdentity> identities;
    identities.reserve(json.size());
    for (const auto& element : json) {
        auto identity = DisplayIdentity::fromJson(element);
        if (!identity) {
            return std::nullopt;
        }
        identities.push_back(std::move(*identity));
    }
    return identities;
}

} // namespace orvane
