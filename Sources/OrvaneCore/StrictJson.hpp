#pragma once

#include "OrvaneCore/Errors.hpp"

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace orvane {

// A document that is not what its reader expects: not JSON, a member missing or of the wrong
// type, a value out of range. The message is one sentence that names the document and the
// first problem found.
class DecodingError : public Error {
public:
    using Error::Error;
};

namespace json {

// Deepest nesting of arrays and objects that any of Orvane's readers accepts. Its documents
// need three levels; the limit keeps hostile input from exhausting the stack in later use.
inline constexpr int maximumDepth = 64;

// Raises DecodingError "<document> is not in the expected format: <reason>.", where
// `document` begins with a capital ("The presets file “/x/presets.json”").
[[noreturn]] void fail(std::string_view document, std::string_view reason);

// Parses `text` as exactly one RFC 8259 document (UTF-8, no comments, nothing after it) and
// refuses, with DecodingError, invalid UTF-8, numbers that do not fit a double, nesting deeper
// than maximumDepth and objects that name a member twice.
nlohmann::json parseStrict(std::string_view text, std::string_view document);

} // namespace json
} // namespace orvane
