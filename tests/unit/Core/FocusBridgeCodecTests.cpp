/*
 * Pins down the text that FocusBridge hands to other processes: the notification and group names,
 * the timestamp scale, and the JSON for the preset list and the current selection. Encoder output
 * is compared character for character. The decoders are then given loosely written but valid
 * documents, and after those broken ones, which have to end in a DecodingError. The tests share
 * one preset id and otherwise keep no state between them.
 */
#include "OrvaneCore/FocusBridge.hpp"
#include "OrvaneCore/StrictJson.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>

namespace orvane {
namespace {

const std::string presetText = "0F8FAD5B-D9CB-469F-A165-70867728950E";
// Objects in one file are initialised in order of definition, so presetText must stay above this
// line. The parse result is dereferenced unchecked, so the text must remain a valid UUID.
const Uuid preset = *Uuid::parse(presetText);

// Whether `name` is a D-Bus name of `minimum` or more dot-separated elements, each a letter or
// '_' followed by letters, digits or '_' (an interface name; a member name has one element).
bool isDBusName(const std::string& name, std::size_t minimum) {
    // D-Bus limits a name to 255 bytes.
    if (name.empty() || name.size() > 255) {
        return false;
    }
    std::size_t elements = 0;
    std::size_t start = 0;
    // The `<=` gives a trailing dot one more pass: "io.orvane." has 10 characters, start reaches
    // 10, and the empty element found there refuses the name. With `<` it would be accepted.
    while (start <= name.size()) {
        // Without another dot, find returns npos, which min cuts down to the end of the name.
        const auto end = std::min(name.find('.', start), name.size());
        const std::string element = name.substr(start, end - start);
        // The cast matters because std::isdigit has undefined behaviour for a negative char.
        if (element.empty() || std::isdigit(static_cast<unsigned char>(element[0]))) {
            return false;
        }
        for (const char c : element) {
            if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') {
                return false;
            }
        }
        ++elements;
        start = end + 1;
    }
    return elements >= minimum;
}

TEST(FocusBridgeCodec, NamesAndTimestamps) {
    // The notification goes out as a D-Bus signal: the interface before the last dot, the
    // member after it. A name the bus refuses would be dropped without a word.
    const std::string& notification = FocusBridge::notificationName();
    const auto split = notification.rfind('.');
    ASSERT_NE(split, std::string::npos) << notification;
    EXPECT_TRUE(isDBusName(notification.substr(0, split), 2)) << notification;
    EXPECT_EQ(notification.substr(split + 1), "focusSelectionChanged");
    // The group names one folder inside the data home.
    const std::string& group = FocusBridge::groupID();
    EXPECT_FALSE(group.empty());
    // A path equals its own filename only when it has no separator. "." and ".." pass that check
    // too, so they are excluded separately.
    EXPECT_EQ(std::filesystem::path(group).filename().string(), group);
    EXPECT_NE(group, ".");
    EXPECT_NE(group, "..");
    // Tries the helper itself: a hyphen, too few elements, a leading digit, an empty element and a
    // trailing dot.
    for (const char* bad : {"io.orvane-app", "io", "io.1orvane", "io..orvane", "io.orvane."}) {
        EXPECT_FALSE(isDBusName(bad, 2)) << bad;
    }
    using namespace std::chrono;
    // Timestamps count from 978307200 s after the system clock's epoch. One day and 500 ms later
    // therefore gives 86400.5.
    EXPECT_EQ(FocusBridge::timestamp(system_clock::time_point(seconds(978307200))), 0.0);
    EXPECT_DOUBLE_EQ(
        FocusBridge::timestamp(system_clock::time_point(seconds(978307200 + 86400) + 500ms)),
        86400.5);
}

TEST(FocusBridgeCodec, DocumentsAreCompactWithUpperCaseUuids) {
    EXPECT_EQ(FocusBridge::encodeEntries({}), "[]");
    EXPECT_EQ(FocusBridge::encodeEntries({{preset, "Work \"A\""}}),
              "[{\"id\":\"" + presetText + "\",\"name\":\"Work \\\"A\\\"\"}]");
    // A selection without a preset leaves the presetID key out instead of writing null.
    EXPECT_EQ(FocusBridge::encodeSelection({std::nullopt, false, 12.25}),
              R"({"changedAt":12.25,"restorePrevious":false})");
    // The round trip is compared with ==, so the encoder has to write enough digits for the double
    // to read back as the same value.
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
    // Both changedAt and restorePrevious are required and neither is converted from another type.
    // 1e999 is beyond the range of a double, a repeated key is refused, and the bytes c0 af are
    // not valid UTF-8, which matters even in an unknown member.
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
    // Each entry needs both an id and a name. substr(1) drops the first digit, leaving 35 of the
    // 36 characters of a UUID.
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
            // rfind with position 0 can match only at the start, so a result of 0 means that the
            // message begins with this prefix. The detail after it is left open.
            EXPECT_EQ(error.message().rfind(
                          "The Do Not Disturb presets file is not in the expected format: ", 0),
                      0u)
                << error.message();
        }
    }
}

} // namespace
} // namespace orvane
