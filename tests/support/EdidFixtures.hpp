#pragma once

// Hand-made EDID base blocks (128 bytes, valid checksums) of monitors that do not exist, each
// with a detailed 1920×1080 timing and a range-limits descriptor. Hexadecimal, as the Xorg rig
// takes them.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::test::edid {

// EDID 1.3, maker ACM, product 0x2418, serial 0x01020304, serial text "AV24-000117",
// name "Acme View 24".
inline constexpr std::string_view acmeView24 =
    "00ffffffffffff00046d1824040302010c1f010380351e782aee91a3544c9926"
    "0f5054210800d1c00101010101010101010101010101023a801871382d40582c"
    "45000f282100001e000000ff00415632342d3030303131370a20000000fc0041"
    "636d6520566965772032340a000000fd00324b1e530f000a2020202020200089";
// The same model as acmeView24 with the next serials (0x01020305, "AV24-000118").
inline constexpr std::string_view acmeView24Twin =
    "00ffffffffffff00046d1824050302010c1f010380351e782aee91a3544c9926"
    "0f5054210800d1c00101010101010101010101010101023a801871382d40582c"
    "45000f282100001e000000ff00415632342d3030303131380a20000000fc0041"
    "636d6520566965772032340a000000fd00324b1e530f000a2020202020200087";
// EDID 1.4 of a laptop panel: maker ZEN, product 0x0A1B, no serial at all, name "Zen Panel".
inline constexpr std::string_view zenPanel =
    "00ffffffffffff0068ae1b0a000000000c1f010480351e783aee91a3544c9926"
    "0f5054210800d1c00101010101010101010101010101023a801871382d40582c"
    "45000f282100001e000000fc005a656e2050616e656c0a202020000000fd0032"
    "4b1e530f000a202020202020000000100000000000000000000000000000007a";
// EDID 1.4, maker BRL, product 0x3001, binary serial 0, serial text "BX7Q2210",
// name "Boreal 27".
inline constexpr std::string_view borealSerialTextOnly =
    "00ffffffffffff000a4c0130000000000c1f010480351e783aee91a3544c9926"
    "0f5054210800d1c00101010101010101010101010101023a801871382d40582c"
    "45000f282100001e000000ff0042583751323231300a20202020000000fc0042"
    "6f7265616c2032370a202020000000fd00324b1e530f000a202020202020002d";
// EDID 1.3, maker ORV, product 0x0001, serial 0x00C0FFEE, no name and no serial text.
inline constexpr std::string_view orvNoName =
    "00ffffffffffff003e560100eeffc0000c1f010380351e782aee91a3544c9926"
    "0f5054210800d1c00101010101010101010101010101023a801871382d40582c"
    "45000f282100001e000000fd00324b1e530f000a202020202020000000100000"
    "0000000000000000000000000000001000000000000000000000000000000017";
// orvNoName with the filler serial 0x01010101 that many models report in every unit.
inline constexpr std::string_view orvPlaceholderSerial =
    "00ffffffffffff003e560100010101010c1f010380351e782aee91a3544c9926"
    "0f5054210800d1c00101010101010101010101010101023a801871382d40582c"
    "45000f282100001e000000fd00324b1e530f000a202020202020000000100000"
    "00000000000000000000000000000010000000000000000000000000000000c0";
// EDID 1.4, maker ACM, product 0x2700, serial 7, a 13-character name "Acme Ultra 34"
// that fills its descriptor (no line feed).
inline constexpr std::string_view acmeUltra34 =
    "00ffffffffffff00046d0027070000000c1f010480351e783aee91a3544c9926"
    "0f5054210800d1c00101010101010101010101010101023a801871382d40582c"
    "45000f282100001e000000fc0041636d6520556c747261203334000000fd0032"
    "4b1e530f000a2020202020200000001000000000000000000000000000000098";

inline std::vector<std::uint8_t> bytes(std::string_view hex) {
    std::vector<std::uint8_t> result;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        result.push_back(
            static_cast<std::uint8_t>(std::stoul(std::string(hex.substr(i, 2)), nullptr, 16)));
    }
    return result;
}

} // namespace orvane::test::edid
