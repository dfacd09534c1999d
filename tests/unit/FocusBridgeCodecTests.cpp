/*
 * Pins down the text format of the shared Focus documents through the static functions of
 * FocusBridge alone, so no folder or poster is involved. Encoding is compared byte for byte with
 * one compact form. Decoding is looser about member order, letter case and unknown members, yet
 * answers wrong types, missing or repeated members and invalid text with DecodingError.
 */
#include "OrvaneCore/FocusBridge.hpp"
#include "OrvaneCore/StrictJson.hpp"

#include <gtest/gtest.h>

#include <chrono>

namespace orvane {
namespace {

const std::string presetText = "0F8FAD5B-D9CB-469F-A165-70867728950E";
// Relies on presetText being defined above it, since constants in one source file are initialised
// in the order they appear.
const Uuid preset = *Uuid::parse(presetText);

TEST(FocusBridgeCodec, NamesAndTimestamps) {
    EXPECT_EQ(FocusBridge::groupID(), "ORVANETEAM.io.orvane.Orvane");
    EXPECT_EQ(FocusBridge::notificationName(), "io.orvane.Orvane.focusSelectionChanged");
    using namespace std::chrono;
    // 978307200 is the start of 2001 in Unix seconds and maps to 0. One day and 500 ms later gives
    // 86400 + 0.5 = 86400.5, so fractions of a second are kept.
    EXPECT_EQ(FocusBridge::timestamp(system_clock::time_point(seconds(978307200))), 0.0);
    EXPECT_DOUBLE_EQ(
        FocusBridge::timestamp(system_clock::time_point(seconds(978307200 + 86400) + 500ms)),
        86400.5);
}

TEST(FocusBridgeCodec, DocumentsAreCompactWithUpperCaseUuids) {
    EXPECT_EQ(FocusBridge::encodeEntries({}), "[]");
    EXPECT_EQ(FocusBridge::encodeEntries({{preset, "Work \"A\""}}),
              "[{\"id\":\"" + presetText + "\",\"name\":\"Work \\\"A\\\"\"}]");
    EXPECT_EQ(FocusBridge::encodeSelection({std::nullopt, false, 12.25}),
              R"({"changedAt":12.25,"restorePrevious":false})");
    // The comparison after the round trip is exact, so the encoder must write enough digits to
    // restore the same double.
    const FocusBridge::Selection chosen{preset, true, 787654321.123456};
    EXPECT_EQ(FocusBridge::decodeSelection(FocusBridge::encodeSelection(chosen)), chosen);
}

TEST(FocusBridgeCodec, ReadersAcceptAnyOrderEitherCaseNullAndUnknownMembers) {
    const std::string lower = "0f8fad5b-d9cb-469f-a165-70867728950e";
    const auto entries = FocusBridge::decodeEntries("[ {\"name\": \"Home\", \"id\": \"" + lower +
                                                    "\", \"icon\": {\"x\": [1]}} ]");
    EXPECT_EQ(entries, (std::vector<FocusBridge::Entry>{{preset, "Home"}}));

    EXPECT_EQ(FocusBridge::decodeSelection(
                  R"({"presetID": null, "changedAt": 3, "restorePrevious": true, "x": 1})"),
              (FocusBridge::Selection{std::nullopt, true, 3.0}));
    EXPECT_EQ(FocusBridge::decodeSelection(R"({"changedAt": -1.5e3, "restorePrevious": false,
                                               "presetID": ")" +
                                           lower + "\"}"),
              (FocusBridge::Selection{preset, false, -1500.0}));
}

TEST(FocusBridgeCodec, MalformedDocumentsAreDecodingErrors) {
    // Some of these are valid JSON with the wrong shape, others break at a lower level: 1e999 is
    // beyond the range of a double, and the bytes C0 AF are an overlong form that UTF-8 forbids.
    // The latter sit in an unknown member, so ignored members must still be well formed.
    const std::vector<std::string> selections = {
        "",
        "{",
        "[]",
        "null",
        R"({"changedAt": 1})",
        R"({"restorePrevious": true})",
        R"({"restorePrevious": 1, "changedAt": 1})",
        R"({"restorePrevious": "true", "changedAt": 1})",
        R"({"restorePrevious": true, "changedAt": "1"})",
        R"({"restorePrevious": true, "changedAt": 1e999})",
        R"({"restorePrevious": true, "changedAt": 1, "presetID": "not a uuid"})",
        R"({"restorePrevious": true, "changedAt": 1, "presetID": 7})",
        R"({"restorePrevious": true, "changedAt": 1, "changedAt": 2})",
        "{\"restorePrevious\": true, \"changedAt\": 1, \"x\": \"\xc0\xaf\"}",
    };
    for (const auto& text : selections) {
        SCOPED_TRACE(text);
        EXPECT_THROW(FocusBridge::decodeSelection(text), DecodingError);
    }
    const std::vector<std::string> catalogues = {
        "",
        "{}",
        "[1]",
        R"([{"id": ")" + presetText + "\"}]",
        R"([{"name": "Home"}])",
        R"([{"id": 5, "name": "Home"}])",
        R"([{"id": ")" + presetText + R"(", "name": null}])",
        R"([{"id": ")" + presetText.substr(1) + R"(", "name": "Home"}])",
        R"([{"id": ")" + presetText + R"(", "name": "Home", "name": "Away"}])",
    };
    for (const auto& text : catalogues) {
        SCOPED_TRACE(text);
        try {
            FocusBridge::decodeEntries(text);
            ADD_FAILURE() << "accepted";
        } catch (const DecodingError& error) {
            // Searching backwards from position 0 can only match at the very start, so a result of
            // 0 means that the message begins with this sentence. What follows it is left open.
            EXPECT_EQ(
                error.message().rfind("The Focus catalogue is not in the expected format: ", 0), 0u)
                << error.message();
        }
    }
}

} // namespace
} // namespace orvane
