#pragma once

#include <string>

// The pseudo-translation "qps" that the build compiles from the sources: every text in ⟦ ⟧ and
// 40% longer. A text a user meets with unmarked parts left over escaped the catalogue.
namespace orvane::test {

inline constexpr const char* pseudoLanguage = "qps";

// What is left of `text` once every marked span is taken out, innermost first (a translated
// pattern holds translated pieces): empty, or only white space, when everything came through
// the catalogue. Values put into a pattern (a name, a path) go with the span that holds them.
std::string unmarkedParts(const std::string& text);

} // namespace orvane::test
