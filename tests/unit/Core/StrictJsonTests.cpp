/*
 * Checks json::parseStrict, which takes a text and the name of its document. Accepted input must
 * equal what the ordinary parser yields; refused input must throw a DecodingError whose single
 * sentence starts with that document name and gives the reason.
 */
#include "OrvaneCore/StrictJson.hpp"

#include <gtest/gtest.h>

namespace orvane {
namespace {

TEST(StrictJson, AcceptsOneDocumentInAnyLayout) {
    const auto value =
        json::parseStrict(" {\"b\" : [1, 2.5, \"\\u00e9\\/\"], \"a\":{}}\n", "The file");
    EXPECT_EQ(value, nlohmann::json::parse(R"({"a": {}, "b": [1, 2.5, "é/"]})"));
    // Exactly maximumDepth open arrays is the deepest nesting accepted; the next test adds one
    // more level and is refused.
    const std::string nested =
        std::string(json::maximumDepth, '[') + std::string(json::maximumDepth, ']');
    EXPECT_NO_THROW(json::parseStrict(nested, "The file"));
}

TEST(StrictJson, RefusesBadInputWithOneSentenceNamingTheDocument) {
    // The 100000 brackets are also unclosed, but the depth limit must be reported, so parsing has
    // to stop there and not run on to the end of the text. 1e400 is well-formed but exceeds the
    // range of a double.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", "it is empty"},
        {"{\"a\": 1", "not valid JSON"},
        {"{\"a\": 1} x", "not valid JSON"},
        {"{\"a\": \"\xc3\"}", "not valid JSON"},         // truncated UTF-8 sequence
        {"{\"a\": \"\xed\xa0\x80\"}", "not valid JSON"}, // encoded surrogate
        {"{\"a\": \"\\ud800\"}", "not valid JSON"},      // lone surrogate escape
        {"{\"a\": 1e400}", "not valid JSON"},
        {"{\"a\": NaN}", "not valid JSON"},
        {"// note\n{}", "not valid JSON"},
        {"{\"a\": 1, \"a\": 1}", "member “a” twice"},
        {"[{\"x\": {\"a\": 1, \"b\": 2, \"a\": 3}}]", "member “a” twice"},
        {std::string(json::maximumDepth + 1, '[') + std::string(json::maximumDepth + 1, ']'),
         "more than 64 levels"},
        {std::string(100000, '['), "more than 64 levels"},
    };
    for (const auto& [text, reason] : cases) {
        // Cut short so that a failure does not print 100000 brackets.
        SCOPED_TRACE(text.substr(0, 40));
        try {
            json::parseStrict(text, "The Do Not Disturb selection file");
            ADD_FAILURE() << "accepted";
        } catch (const DecodingError& error) {
            const std::string message = error.message();
            // rfind with position 0 can match only at the start, so this tests for a prefix.
            EXPECT_EQ(message.rfind(
                          "The Do Not Disturb selection file is not in the expected format: ", 0),
                      0u)
                << message;
            EXPECT_NE(message.find(reason), std::string::npos) << message;
            EXPECT_EQ(message.back(), '.');
        }
    }
}

TEST(StrictJson, SameMemberNameInDifferentObjectsIsFine) {
    // Repeated names are tracked for each object separately; nesting or a sibling starts anew.
    EXPECT_NO_THROW(json::parseStrict(R"({"a": {"a": 1}, "b": [{"a": 1}, {"a": 2}]})", "The file"));
}

} // namespace
} // namespace orvane
