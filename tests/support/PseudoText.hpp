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

// For a test whose body runs in the pseudo-translation: true in the child process that runs
// it, with the build's catalogues bound. In the test's own process it runs this program again
// with only `test` ("Suite.Name") in that language, reports the child's failures as its own and
// returns false; the test then returns.
bool inPseudoLanguage(const std::string& test);

} // namespace orvane::test
