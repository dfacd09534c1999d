#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace orvane {

// What a monitor tells about itself in its EDID base block, as far as the block can be read.
// Truncated or corrupt blocks give whatever part of them is intact; nothing here throws.
struct Edid {
    // Three upper-case letters of the PNP maker code, e.g. "DEL".
    std::string manufacturer;
    std::uint16_t product = 0;
    // The binary serial number; 0 when the monitor does not report one.
    std::uint32_t serialNumber = 0;
    // Text descriptors (0xFC monitor name, 0xFF serial text), without padding; empty if absent.
    std::string monitorName;
    std::string serialText;
    // The block's checksum (sum of its 128 bytes modulo 256) is zero.
    bool checksumValid = false;

    // Parses the bytes of an EDID property. No value when the blob has no valid EDID header or
    // is too short to hold the maker and product (18 bytes).
    static std::optional<Edid> parse(std::span<const std::uint8_t> bytes);

    // The maker, product and serials: the part that tells one monitor from another.
    // Two monitors of one model without serials give the same text.
    std::string identity() const;
    // The EDID says which unit this is: it has a serial text, or a binary serial that is not
    // a placeholder. Many models report 0 or the same filler in every unit (0x01010101,
    // 0xFFFFFFFF): a number whose four bytes are all equal tells no unit apart.
    bool hasSerial() const;

    friend bool operator==(const Edid&, const Edid&) = default;
};

} // namespace orvane
