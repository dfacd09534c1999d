#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::TextRules {

// All texts are UTF-8. Every function accepts any bytes: an ill-formed sequence is never an
// error; each of its bytes counts as a character of its own that is not whitespace and equals
// no valid character (in the presentation order it sits between U+D7FF and U+E000).

// Removes whitespace and line breaks from both ends: category Zs, tab, U+000A to U+000D,
// U+0085, U+2028 and U+2029. Everything between the first and last kept byte stays as it is.
std::string trimmed(const std::string& text);

// `parts` joined with `separator` between each two.
std::string joined(const std::vector<std::string>& parts, std::string_view separator);

// `word` as one word of a shell's command line: as it is where a shell reads it back unchanged,
// otherwise in single quotes (a quote inside written '\'').
std::string shellWord(const std::string& word);

// The number of user-perceived characters (extended grapheme clusters).
std::size_t characterCount(const std::string& text);

// True when the texts are the same name: equal after full case folding, with canonically
// equivalent spellings matching. Width, diacritics and inner spaces are not folded.
bool sameName(const std::string& a, const std::string& b);

// True when `name` is one of the colon-separated names of `list`, as XDG_CURRENT_DESKTOP lists
// the names a desktop answers to ("ubuntu:GNOME"), compared as sameName compares.
bool listsName(const std::string& list, const std::string& name);

// True when `part` occurs in `text` as sameName compares: case folded, canonically equivalent
// spellings matching. An empty `part` occurs in every text.
bool containsName(const std::string& text, const std::string& part);

// The presentation order of names: case-sensitive code-point order of the composed (NFC)
// forms, so canonically equivalent texts compare equal. Negative, zero or positive, like
// strcmp.
int comparePresentation(const std::string& a, const std::string& b);

// `comparePresentation(a, b) < 0`, for sorting.
inline bool presentsBefore(const std::string& a, const std::string& b) {
    return comparePresentation(a, b) < 0;
}

} // namespace orvane::TextRules
