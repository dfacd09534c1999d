#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvane {

// A 128-bit UUID. Text form: 36 characters, 8-4-4-4-12 hexadecimal groups, upper case.
class Uuid {
public:
    Uuid() = default;
    explicit Uuid(const std::array<std::uint8_t, 16>& bytes) : bytes_(bytes) {}

    // A fresh random (version 4) UUID.
    static Uuid random();
    // Parses the hyphenated form in either case; anything else gives no value.
    static std::optional<Uuid> parse(std::string_view text);

    // Upper-case hyphenated text.
    std::string string() const;
    const std::array<std::uint8_t, 16>& bytes() const { return bytes_; }

    friend auto operator<=>(const Uuid&, const Uuid&) = default;

private:
    std::array<std::uint8_t, 16> bytes_{};
};

} // namespace orvane
