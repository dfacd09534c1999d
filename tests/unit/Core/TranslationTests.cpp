#include "OrvaneCore/Translation.hpp"

#include <gtest/gtest.h>

#include <string>

namespace orvane {
namespace {

TEST(Translation, FormatPutsEachArgumentWhereTheTextNamesIt) {
    struct Case {
        std::string pattern;
        std::string expected;
    };
    const Case cases[] = {
        {"\u201C{name}\u201D is connected.", "\u201CDesk\u201D is connected."},
        // A translation may reorder the parts and use one twice.
        {"{count} \u00D7 {name}: {name}", "3 \u00D7 Desk: Desk"},
        // An argument's own braces are never read as placeholders.
        {"{text}!", "{name}!"},
        // A name without an argument, and braces that close nothing, stay as they are.
        {"{other} {name", "{other} {name"},
        {"", ""},
        {"no placeholders", "no placeholders"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(formatText(c.pattern, {{"name", "Desk"}, {"count", "3"}, {"text", "{name}"}}),
                  c.expected)
            << c.pattern;
    }
}

TEST(Translation, WithoutACatalogueTheEnglishFormForTheCountIsChosen) {
    // Nothing is bound in this process: the English texts are the catalogue.
    for (const unsigned long count : {0ul, 1ul, 2ul, 21ul}) {
        EXPECT_EQ(std::string(plural("{count} second", "{count} seconds", count)),
                  count == 1 ? "{count} second" : "{count} seconds")
            << count;
    }
    EXPECT_EQ(std::string(_("Every display is connected.")), "Every display is connected.");
}

} // namespace
} // namespace orvane
