#pragma once

#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The user's language, through GNU gettext (the C library's libintl): one catalogue, "orvane",
// for the command line, the logic and the windows alike. The English texts in the code are the
// catalogue's keys, and what is shown when no translation is there.
namespace orvane {

inline constexpr const char* textDomain = "orvane";

// Takes the language from the environment (LANGUAGE, LC_ALL, LC_MESSAGES, LANG) for messages
// only, so that numbers the program parses or prints stay as they are, and binds the catalogue
// in `share/locale` beside the folder of `executable`: /usr/share/locale for /usr/bin/Orvane,
// and the build tree's share/locale for a build run where it was built.
void bindTranslations(const std::filesystem::path& executable);

// Marks a text kept in a constant for the catalogue; it is translated where it is shown, with _.
constexpr const char* N_(const char* text) {
    return text;
}

// The translation of `text`, or `text` itself.
const char* _(const char* text);

// The translation for `count` of a text with a singular and a plural form, by the rules of the
// language (English: the singular for 1, otherwise the plural).
const char* plural(const char* singular, const char* pluralText, unsigned long count);

// `value` in the digits of the user's locale (LC_CTYPE's alternative digits: Persian, Arabic…),
// without grouping, as screen sizes and counts are written: "1920", or "۱۹۲۰" in fa_IR.
std::string formatNumber(long value);

// `pattern` with each "{name}" replaced by the argument of that name, so that a translation
// may put a sentence's parts in its own order. A name with no argument stays as it is.
std::string
formatText(std::string_view pattern,
           std::initializer_list<std::pair<std::string_view, std::string_view>> arguments);

// `items` as the language joins a list: "a", "a and b", "a, b and c".
std::string formatList(const std::vector<std::string>& items);

} // namespace orvane
