/*
 * Moves UUIDs between raw bytes and text through libuuid, copying in and out of its uuid_t so that
 * callers only handle std types.
 */
#include "OrvaneCore/Uuid.hpp"

#include <uuid/uuid.h>

namespace orvane {

Uuid Uuid::random() {
    uuid_t raw;
    uuid_generate_random(raw);
    std::array<std::uint8_t, 16> bytes{};
    std::copy(std::begin(raw), std::end(raw), bytes.begin());
    return Uuid(bytes);
}

std::optional<Uuid> Uuid::parse(std::string_view text) {
    // uuid_parse reads a NUL-terminated string of exactly 36 characters.
    if (text.size() != 36) {
        return std::nullopt;
    }
    const std::string copy(text);
    uuid_t raw;
    if (uuid_parse(copy.c_str(), raw) != 0) {
        return std::nullopt;
    }
    std::array<std::uint8_t, 16> bytes{};
    std::copy(std::begin(raw), std::end(raw), bytes.begin());
    return Uuid(bytes);
}

std::string Uuid::string() const {
    uuid_t raw;
    std::copy(bytes_.begin(), bytes_.end(), std::begin(raw));
    // Room for 36 characters and the NUL that uuid_unparse_upper appends; the returned string
    // leaves the NUL out.
    char text[37];
    uuid_unparse_upper(raw, text);
    return std::string(text, 36);
}

} // namespace orvane
