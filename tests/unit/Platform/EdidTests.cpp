/*
 * Feeds hex fixtures of monitor EDID blocks to Edid::parse, whole, cut short or with bytes
 * altered, and compares the fields that come back. A wrong checksum only clears a flag, while a
 * wrong header or too few bytes give no result at all. The later tests check hasSerial and
 * identity, which decide from the serials whether two monitors of one model can be told apart.
 */
#include "Platform/Display/Edid.hpp"

#include "support/EdidFixtures.hpp"

#include <gtest/gtest.h>

namespace orvane {
namespace {

namespace fx = test::edid;

struct EdidCase {
    const char* fixture;
    std::string_view hex;
    Edid expected;
};

TEST(Edid, ReadsMakerProductSerialsAndNameOfRealBlocks) {
    // The expected values run maker, product, serial number, name, serial text, checksum flag. A
    // block may carry its serial as a number, as text, as both or as neither; what it lacks reads
    // as 0 or an empty string.
    const EdidCase cases[] = {
        {"acmeView24",
         fx::acmeView24,
         {"ACM", 0x2418, 0x01020304, "Acme View 24", "AV24-000117", true}},
        {"zenPanel", fx::zenPanel, {"ZEN", 0x0A1B, 0, "Zen Panel", "", true}},
        {"borealSerialTextOnly",
         fx::borealSerialTextOnly,
         {"BRL", 0x3001, 0, "Boreal 27", "BX7Q2210", true}},
        {"orvNoName", fx::orvNoName, {"ORV", 0x0001, 0x00C0FFEE, "", "", true}},
        {"acmeUltra34", fx::acmeUltra34, {"ACM", 0x2700, 7, "Acme Ultra 34", "", true}},
    };
    for (const EdidCase& c : cases) {
        SCOPED_TRACE(c.fixture);
        const auto parsed = Edid::parse(fx::bytes(c.hex));
        ASSERT_TRUE(parsed.has_value());
        EXPECT_EQ(*parsed, c.expected);
    }
}

TEST(Edid, SurvivesTruncatedAndCorruptBlocks) {
    const auto full = fx::bytes(fx::acmeView24);

    // A flipped byte breaks the checksum; the intact fields are still read.
    auto flipped = full;
    flipped[40] ^= 0x55;
    const auto corrupt = Edid::parse(flipped);
    ASSERT_TRUE(corrupt);
    EXPECT_FALSE(corrupt->checksumValid);
    EXPECT_EQ(corrupt->monitorName, "Acme View 24");

    // Cut inside the name descriptor: the serial text before it survives, the name does not.
    const auto cutName = Edid::parse(std::span(full).first(100));
    // Bytes 95 to 99 still hold the first five letters of the name, but a descriptor that is not
    // whole gives no text rather than a part of it.
    ASSERT_TRUE(cutName);
    EXPECT_EQ(cutName->serialText, "AV24-000117");
    EXPECT_EQ(cutName->monitorName, "");
    EXPECT_FALSE(cutName->checksumValid);

    // Just the header, maker, product and serial.
    const auto minimal = Edid::parse(std::span(full).first(18));
    ASSERT_TRUE(minimal);
    EXPECT_EQ(minimal->manufacturer, "ACM");
    EXPECT_EQ(minimal->serialNumber, 0x01020304u);
    EXPECT_EQ(minimal->product, 0x2418);
    EXPECT_EQ(minimal->monitorName, "");

    // Eighteen bytes are the least that parses; one fewer gives no result, although the serial
    // number already ends at byte 15.
    EXPECT_FALSE(Edid::parse(std::span(full).first(17)));
    EXPECT_FALSE(Edid::parse({}));
    auto badHeader = full;
    badHeader[0] = 0x01;
    EXPECT_FALSE(Edid::parse(badHeader));
}

TEST(Edid, KeepsControlBytesOutOfNames) {
    auto bytes = fx::bytes(fx::zenPanel);
    // The name descriptor is the second one (offset 72); its text starts at 77.
    ASSERT_EQ(bytes[75], 0xFC);
    bytes[77] = 0x09; // tab
    bytes[78] = 0xE9; // not ASCII
    const auto parsed = Edid::parse(bytes);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->monitorName, "??n Panel");
}

TEST(Edid, IdentityTellsUnitsApartOnlyBySerials) {
    const auto one = *Edid::parse(fx::bytes(fx::acmeView24));
    const auto twin = *Edid::parse(fx::bytes(fx::acmeView24Twin));
    EXPECT_NE(one.identity(), twin.identity());
    EXPECT_TRUE(one.hasSerial());
    EXPECT_TRUE(Edid::parse(fx::bytes(fx::borealSerialTextOnly))->hasSerial());
    EXPECT_FALSE(Edid::parse(fx::bytes(fx::zenPanel))->hasSerial());

    // The same unit with another name descriptor is the same monitor.
    auto renamed = fx::bytes(fx::acmeView24);
    // Byte 95 is the first letter of the name. Changing it also breaks the checksum, so neither
    // may enter into the identity.
    renamed[95] = 'X';
    EXPECT_EQ(Edid::parse(renamed)->identity(), one.identity());
}

TEST(Edid, PlaceholderSerialsIdentifyNoUnit) {
    struct Case {
        std::uint32_t number;
        const char* text;
        bool identifies;
    };
    // Without text, 0, 0x01010101 and 0xFFFFFFFF count as no serial, while the close neighbour
    // 0x01010100 is a real one. A serial text such as AV24-000117 identifies the unit even beside
    // a placeholder number.
    const Case cases[] = {
        {0, "", false},
        {0x01010101, "", false},
        {0xFFFFFFFF, "", false},
        {0x00000001, "", true},
        {0x01020304, "", true},
        {0x01010100, "", true},
        {0x01010101, "AV24-000117", true},
        {0, "10000000", true},
        {0xC0FFEE, "0000", true},
    };
    for (const auto& c : cases) {
        Edid edid;
        edid.serialNumber = c.number;
        edid.serialText = c.text;
        EXPECT_EQ(edid.hasSerial(), c.identifies) << std::hex << c.number << " \"" << c.text << '"';
    }
    EXPECT_FALSE(Edid::parse(fx::bytes(fx::orvPlaceholderSerial))->hasSerial());
}

} // namespace
} // namespace orvane
