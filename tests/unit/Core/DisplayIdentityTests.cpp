/*
 * Checks the rules by which a display gets its number, UUID and name from what is reported now and
 * what was remembered, and the JSON form in which identities are kept. Resolving is tested with a
 * table of inputs, encoding by round trips, and decoding by texts that are accepted or refused as
 * a whole. A refusal is an empty optional, not an exception, and an empty list is a result of its
 * own.
 */
#include "OrvaneCore/DisplayIdentity.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace orvane {
namespace {

const std::string uuidA = "0F8FAD5B-D9CB-469F-A165-70867728950E";
const std::string uuidB = "7C9E6679-7425-40DE-944B-E07FC1F90AE7";

// A reported UUID decides: the result then has the current number, and the name is the reported
// one, else the cached one if the cached UUID is equal, else "External Display" with the number.
// Without a UUID the cache is returned, but only if it was stored for the same number.
TEST(DisplayIdentity, ResolvesFromWhatWasReportedAndRemembered) {
    struct Case {
        const char* what;
        std::uint32_t id;
        std::optional<std::string> reportedUUID;
        std::optional<std::string> reportedName;
        std::optional<DisplayIdentity> cached;
        std::optional<DisplayIdentity> expected;
    };
    // In the second case display 7 reports uuidA and no name, and the cache holds uuidA under
    // number 3, so the result is 7 with the remembered name. In the third the number fits but the
    // UUID does not, so the name is not carried over.
    const std::vector<Case> cases = {
        {"uuid and name reported: the cache plays no part", 5, uuidA, "DELL U2720Q",
         DisplayIdentity{5, uuidA, "Old Name"}, DisplayIdentity{5, uuidA, "DELL U2720Q"}},
        {"uuid only, cache with the same uuid: remembered name", 7, uuidA, std::nullopt,
         DisplayIdentity{3, uuidA, "LG UltraFine"}, DisplayIdentity{7, uuidA, "LG UltraFine"}},
        {"uuid only, cache with another uuid: generic name", 2, uuidA, std::nullopt,
         DisplayIdentity{2, uuidB, "LG UltraFine"},
         DisplayIdentity{2, uuidA, "External Display 2"}},
        {"uuid only, no cache: generic name", 4294967295u, uuidA, std::nullopt, std::nullopt,
         DisplayIdentity{4294967295u, uuidA, "External Display 4294967295"}},
        {"uuid comparison is exact: lower case does not match", 2, uuidA, std::nullopt,
         DisplayIdentity{2, "0f8fad5b-d9cb-469f-a165-70867728950e", "LG UltraFine"},
         DisplayIdentity{2, uuidA, "External Display 2"}},
        {"empty reported name is still a reported name", 9, uuidA, "",
         DisplayIdentity{9, uuidA, "LG UltraFine"}, DisplayIdentity{9, uuidA, ""}},
        {"no uuid, cache for this number: returned whole despite a reported name", 6, std::nullopt,
         "Something Else", DisplayIdentity{6, uuidB, "Studio Display"},
         DisplayIdentity{6, uuidB, "Studio Display"}},
        {"no uuid, cache for another number: nothing", 6, std::nullopt, "Studio Display",
         DisplayIdentity{7, uuidB, "Studio Display"}, std::nullopt},
        {"no uuid, no cache: nothing", 6, std::nullopt, "Studio Display", std::nullopt,
         std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DisplayIdentity::resolve(c.id, c.reportedUUID, c.reportedName, c.cached),
                  c.expected)
            << c.what;
    }
}

TEST(DisplayIdentity, EqualityNeedsAllThreeFields) {
    const DisplayIdentity base{1, uuidA, "A"};
    EXPECT_EQ(base, (DisplayIdentity{1, uuidA, "A"}));
    EXPECT_NE(base, (DisplayIdentity{2, uuidA, "A"}));
    EXPECT_NE(base, (DisplayIdentity{1, uuidB, "A"}));
    EXPECT_NE(base, (DisplayIdentity{1, uuidA, "B"}));
}

TEST(DisplayIdentity, EncodesExactlyTheThreeKeys) {
    // 4294967295 is the largest unsigned 32-bit number, so a signed conversion on the way would
    // show; the quotes in the name test the escaping.
    const DisplayIdentity identity{4294967295u, uuidA, "Caf\u00E9 \"Wide\""};
    const nlohmann::json json = identity.toJson();
    EXPECT_EQ(json, nlohmann::json::parse(R"({"id":4294967295,"uuid":")" + uuidA +
                                          R"(","name":"Café \"Wide\""})"));
    EXPECT_EQ(json.size(), 3u);
    EXPECT_EQ(DisplayIdentity::fromJson(json), identity);
}

TEST(DisplayIdentity, DecodesStrictly) {
    struct Case {
        const char* text;
        std::optional<DisplayIdentity> expected;
    };
    const DisplayIdentity zero{0, "U", "N"};
    // A number counts by its value, not its spelling: 2.0 and 1e3 are whole and in range. Several
    // refusals sit where a plain cast would go wrong: 18446744073709551615 would wrap to
    // 4294967295, and 1.5 would be cut to 1. Unknown keys are ignored; a missing or mistyped one
    // refuses the object.
    const std::vector<Case> cases = {
        {R"({"id":0,"uuid":"U","name":"N"})", zero},
        {R"({"name":"N","uuid":"U","id":0,"extra":[1,2],"builtIn":true})", zero},
        {R"({"id":4294967295,"uuid":"U","name":"N"})", DisplayIdentity{4294967295u, "U", "N"}},
        {R"({"id":2.0,"uuid":"U","name":"N"})", DisplayIdentity{2, "U", "N"}},
        {R"({"id":1e3,"uuid":"U","name":"N"})", DisplayIdentity{1000, "U", "N"}},
        {R"({"id":0,"uuid":"U"})", std::nullopt},
        {R"({"id":0,"name":"N"})", std::nullopt},
        {R"({"uuid":"U","name":"N"})", std::nullopt},
        {R"({"id":4294967296,"uuid":"U","name":"N"})", std::nullopt},
        {R"({"id":18446744073709551615,"uuid":"U","name":"N"})", std::nullopt},
        {R"({"id":-1,"uuid":"U","name":"N"})", std::nullopt},
        {R"({"id":-0.5,"uuid":"U","name":"N"})", std::nullopt},
        {R"({"id":1.5,"uuid":"U","name":"N"})", std::nullopt},
        {R"({"id":4294967296.0,"uuid":"U","name":"N"})", std::nullopt},
        {R"({"id":1e300,"uuid":"U","name":"N"})", std::nullopt},
        {R"({"id":"1","uuid":"U","name":"N"})", std::nullopt},
        {R"({"id":null,"uuid":"U","name":"N"})", std::nullopt},
        {R"({"id":true,"uuid":"U","name":"N"})", std::nullopt},
        {R"({"id":0,"uuid":5,"name":"N"})", std::nullopt},
        {R"({"id":0,"uuid":"U","name":null})", std::nullopt},
        {R"({"id":0,"uuid":"U","name":["N"]})", std::nullopt},
        {R"([0,"U","N"])", std::nullopt},
        {R"("id")", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DisplayIdentity::fromJson(nlohmann::json::parse(c.text)), c.expected) << c.text;
    }
}

TEST(DisplayIdentity, IdentityArraysRoundTripAndFailAsAWhole) {
    const std::vector<DisplayIdentity> identities = {{1, uuidA, "Left"}, {2, uuidB, "Right"}};
    EXPECT_EQ(decodeIdentities(encodeIdentities(identities)), identities);
    EXPECT_EQ(decodeIdentities(encodeIdentities({})), std::vector<DisplayIdentity>{});
    EXPECT_EQ(decodeIdentities("[]"), std::vector<DisplayIdentity>{});

    // One bad element refuses the whole list, so the good entry before the one without a name is
    // not returned alone. Broken text gives the same empty optional, and so does an object where
    // an array is needed.
    for (const char* bad :
         {"", "not json", "{}", R"({"id":1,"uuid":"U","name":"N"})",
          R"([{"id":1,"uuid":"U","name":"N"},{"id":2,"uuid":"V"}])",
          R"([{"id":1,"uuid":"U","name":"N"}, 3])", R"([{"id":1,"uuid":"U","name":"N"})"}) {
        EXPECT_EQ(decodeIdentities(bad), std::nullopt) << bad;
    }
}

// The byte 0xFF cannot occur in UTF-8, and nlohmann's dump throws on it by default, so the encoder
// has to replace it; it comes back as U+FFFD.
TEST(DisplayIdentity, EncodingSurvivesNamesThatAreNotUtf8) {
    // Names come from the X server and may be any bytes; the cache must still be written.
    const std::string text = encodeIdentities({{3, uuidA, "Bad\xFFName"}});
    const auto decoded = decodeIdentities(text);
    ASSERT_TRUE(decoded);
    ASSERT_EQ(decoded->size(), 1u);
    EXPECT_EQ((*decoded)[0].id, 3u);
    EXPECT_EQ((*decoded)[0].name, "Bad\uFFFDName");
}

} // namespace
} // namespace orvane
