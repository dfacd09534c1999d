/*
 * Pins the text form of the presets collection in both directions: the exact output of encode,
 * what decode tolerates, and what it must refuse with a DecodingError. Valid collections are also
 * encoded and decoded again and must come back equal. The last test covers the optional
 * applyWhenAttached set, which is written only for a preset that has one.
 */
#include "OrvaneCore/PresetRepository.hpp"
#include "OrvaneCore/StrictJson.hpp"

#include <gtest/gtest.h>

namespace orvane {
namespace {

// The parse result is dereferenced unchecked while the constants are initialised, so both literals
// must stay well-formed UUIDs.
const Uuid first = *Uuid::parse("0F8FAD5B-D9CB-469F-A165-70867728950E");
const Uuid second = *Uuid::parse("7C9E6679-7425-40DE-944B-E07FC1F90AE7");

TEST(PresetRepositoryCodec, WritesPrettyPrintedSortedDocumentsWithUpperCaseUuids) {
    // Even an empty collection gives a whole document, ending in a newline.
    EXPECT_EQ(PresetRepository::encode({}), "{\n  \"presets\": []\n}\n");
    PresetCollection collection;
    // B is given before A, yet the text must list A first. The presets themselves keep the
    // collection's order: 7C9E… stays ahead of 0F8F…, so they are not sorted by id.
    collection.presets.push_back({second, "Home", {{"B-DISPLAY", "Right"}, {"A-DISPLAY", "Left"}}});
    collection.presets.push_back({first, "Work", {}});
    EXPECT_EQ(PresetRepository::encode(collection), R"({
  "presets": [
    {
      "disconnectedDisplays": {
        "A-DISPLAY": "Left",
        "B-DISPLAY": "Right"
      },
      "id": "7C9E6679-7425-40DE-944B-E07FC1F90AE7",
      "name": "Home"
    },
    {
      "disconnectedDisplays": {},
      "id": "0F8FAD5B-D9CB-469F-A165-70867728950E",
      "name": "Work"
    }
  ]
}
)");
    EXPECT_EQ(PresetRepository::decode(PresetRepository::encode(collection)), collection);
}

TEST(PresetRepositoryCodec, ReadsAnyLayoutEitherCaseAndIgnoresUnknownMembers) {
    const auto collection = PresetRepository::decode(
        R"({"version": 2, "presets": [{"name": " Work ", "extra": [1, {"a": null}],
            "id": "0f8fad5b-d9cb-469f-a165-70867728950e",
            "disconnectedDisplays": {"X": "Tür \u00e9"}}]})");
    ASSERT_EQ(collection.presets.size(), 1u);
    EXPECT_EQ(collection.presets[0], (DisplayPreset{first, " Work ", {{"X", "Tür é"}}}));
}

TEST(PresetRepositoryCodec, RefusesEveryMalformedDocument) {
    const std::string id = R"("id": "0F8FAD5B-D9CB-469F-A165-70867728950E")";
    // The "\xe2\x82" entry is an ordinary literal because raw strings would not turn the escapes
    // into bytes; it starts a three-byte UTF-8 sequence and lacks the last byte. In the final
    // entry the brackets balance and an unknown member is otherwise ignored, so the 100 levels of
    // nesting are what gets it refused.
    const std::vector<std::string> documents = {
        "",
        "{}",
        "[]",
        R"({"presets": {}})",
        R"({"presets": [1]})",
        R"({"presets": [{"name": "A", "disconnectedDisplays": {}}]})",
        R"({"presets": [{)" + id + R"(, "disconnectedDisplays": {}}]})",
        R"({"presets": [{)" + id + R"(, "name": "A"}]})",
        R"({"presets": [{)" + id + R"(, "name": 5, "disconnectedDisplays": {}}]})",
        R"({"presets": [{)" + id + R"(, "name": "A", "disconnectedDisplays": []}]})",
        R"({"presets": [{)" + id + R"(, "name": "A", "disconnectedDisplays": {"X": 1}}]})",
        R"({"presets": [{"id": "0F8FAD5B", "name": "A", "disconnectedDisplays": {}}]})",
        R"({"presets": [{"id": 7, "name": "A", "disconnectedDisplays": {}}]})",
        R"({"presets": [{)" + id + R"(, "name": "A", "name": "B", "disconnectedDisplays": {}}]})",
        R"({"presets": [], "presets": []})",
        "{\"presets\": [{" + id + ", \"name\": \"\xe2\x82\", \"disconnectedDisplays\": {}}]}",
        R"({"presets": []} trailing)",
        R"({"presets": [], "x": )" + std::string(100, '[') + std::string(100, ']') + "}",
    };
    for (const auto& text : documents) {
        SCOPED_TRACE(text);
        try {
            PresetRepository::decode(text);
            ADD_FAILURE() << "accepted";
        } catch (const DecodingError& error) {
            // Searching backwards from position 0 can only match at the very start, so this is a
            // prefix test; the detail after the prefix is left open.
            EXPECT_EQ(error.message().rfind("The presets file is not in the expected format: ", 0),
                      0u)
                << error.message();
        }
    }
}

} // namespace
} // namespace orvane

namespace orvane {
namespace {

TEST(PresetRepositoryCodec, TheScreensThatApplyAPresetAreStoredOnlyWhereSet) {
    PresetCollection collection;
    collection.presets.push_back(
        {first, "Dock", {{"C", "Right"}}, std::set<std::string>{"B", "A"}});
    collection.presets.push_back({second, "Work", {}});
    const std::string text = PresetRepository::encode(collection);
    // The raw string includes line breaks and indentation, so this checks the layout as well as
    // the sorting of B and A.
    EXPECT_NE(text.find(R"("applyWhenAttached": [
        "A",
        "B"
      ],)"),
              std::string::npos)
        << text;
    // The first and last occurrence being the same means the member appears once: "Work", which
    // has no set, must not write it.
    EXPECT_EQ(text.find("applyWhenAttached"), text.rfind("applyWhenAttached")) << text;
    EXPECT_EQ(PresetRepository::decode(text), collection);

    // These members already make a complete preset, so each refusal below comes from the added
    // member alone: a string, an object, and an array holding a number.
    const std::string id = R"("id": "0F8FAD5B-D9CB-469F-A165-70867728950E", "name": "A", )"
                           R"("disconnectedDisplays": {})";
    for (const std::string member : {R"("applyWhenAttached": "A")", R"("applyWhenAttached": {})",
                                     R"("applyWhenAttached": ["A", 1])"}) {
        SCOPED_TRACE(member);
        EXPECT_THROW(PresetRepository::decode(R"({"presets": [{)" + id + ", " + member + "}]}"),
                     DecodingError);
    }
}

} // namespace
} // namespace orvane
