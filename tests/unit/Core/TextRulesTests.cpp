/*
 * Checks the text functions that name handling rests on: trimming, counting user-perceived
 * characters, comparing names, finding a name in a colon-separated list, and ordering names for
 * display. The cases are tables of input and expected result. Many pair precomposed with
 * decomposed text, or contain bytes that are not valid UTF-8, because such input must give a
 * stable answer and not an error.
 */
#include "OrvaneCore/TextRules.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace orvane {
namespace {

using namespace TextRules;

std::string repeated(const std::string& piece, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) {
        text += piece;
    }
    return text;
}

TEST(TextRules, TrimsTheWhitespaceAndNewlineSetFromBothEndsOnly) {
    struct Case {
        std::string input;
        std::string expected;
    };
    // Ill-formed bytes end the trimming like letters do. E2 80 is the beginning of U+2028, but
    // without its third byte it is no line separator, so only the space after it goes.
    const std::vector<Case> cases = {
        {"  Work  ", "Work"},
        {"\tWork\n", "Work"},
        {"\r\n\v\fWork\x0B", "Work"},
        {"\u2028Work", "Work"},
        {"Work\u2028", "Work"},
        {"\u2029Work\u0085", "Work"},
        {"\u00A0Work\u3000", "Work"},
        {"\u2003\u202F\u205FWork\u1680", "Work"},
        {"Home  Office", "Home  Office"},
        {" a\u2028b ", "a\u2028b"},
        {"\u3000\u3000\u3000", ""},
        {"\u00A0", ""},
        {" \t\n\u2028", ""},
        {"", ""},
        // Not in the set: zero-width space (Cf), information separator, ideographic full stop.
        {"\u200BWork\u200B", "\u200BWork\u200B"},
        {"\x1FWork", "\x1FWork"},
        {"Work\u3002", "Work\u3002"},
        // Ill-formed bytes are kept, never taken for whitespace, never dropped.
        {" \xFF ", "\xFF"},
        {"\xE2\x80 ", "\xE2\x80"},
        {" a\xC3", "a\xC3"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(trimmed(c.input), c.expected) << '"' << c.input << '"';
    }
}

TEST(TextRules, CountsExtendedGraphemeClusters) {
    struct Case {
        std::string input;
        std::size_t expected;
    };
    // Regional indicators pair up, so four of them are two flags. Each byte of an ill-formed
    // sequence counts as one: a, E2, 80 and b give 4. That literal is split because b is a hex
    // digit and would otherwise be read as part of the \x80 escape.
    const std::vector<Case> cases = {
        {"", 0},
        {"Work", 4},
        {"Caf\u00E9", 4},
        {"Cafe\u0301", 4},
        {"\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466", 1}, // family (ZWJ)
        {"\U0001F1EB\U0001F1F7\U0001F1E9\U0001F1EA", 2},                   // two flags
        {"\U0001F44D\U0001F3FD", 1},                                       // skin tone
        {"\u1112\u1161\u11AB", 1},                                         // conjoining jamo
        {"\r\n", 1},
        {"e\u0301\u0302\u0323", 1},
        {repeated("e\u0301", 40), 40},
        {repeated("\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466", 41), 41},
        {"\xFF\xFE", 2},
        {"a\xE2\x80"
         "b",
         4},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(characterCount(c.input), c.expected) << '"' << c.input << '"';
    }
}

TEST(TextRules, SameNameFoldsCaseAndCanonicalEquivalenceOnly) {
    struct Case {
        std::string a;
        std::string b;
        bool expected;
    };
    // Full case folding may change the length: the sharp s becomes ss, so both spellings of that
    // word fold to strasse. Ill-formed bytes are compared as they are. If they were replaced by
    // U+FFFD, FF and FE would become the same name.
    const std::vector<Case> cases = {
        {"Work", "Work", true},
        {"Work", "work", true},
        {"Work", "WORK", true},
        {"Caf\u00E9", "CAFE\u0301", true},                   // precomposed against decomposed
        {"\u00C5ngstr\u00F6m", "\u212Bngstro\u0308m", true}, // angstrom sign is canonically Å
        {"Stra\u00DFe", "STRASSE", true},                    // full case folding
        {"\u1F80", "\u1F08\u0345", true},         // folding yields a mark that must be reordered
        {"e\u0323\u0301", "E\u0301\u0323", true}, // marks in another canonical order
        {"\uFF37ork", "Work", false},             // width is not folded
        {"Cafe", "Caf\u00E9", false},             // diacritics are not folded
        {"Home Office", "HomeOffice", false},     // inner spaces are not folded
        {"Home  Office", "Home Office", false},
        {"Work ", "Work", false},   // callers trim first
        {"\uFB01le", "file", true}, // full folding of the ligature
        {"\xFF", "\xFE", false},
        {"a\xFF", "A\xFF", true},
        {"\xFF", "\uFFFD", false},
        {"", "", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sameName(c.a, c.b), c.expected) << '"' << c.a << "\" / \"" << c.b << '"';
        // The comparison must not depend on which name comes first.
        EXPECT_EQ(sameName(c.b, c.a), c.expected) << '"' << c.b << "\" / \"" << c.a << '"';
    }
}

TEST(TextRules, ListsNameFindsOneOfTheColonSeparatedNamesWhole) {
    struct Case {
        std::string list;
        std::string name;
        bool expected;
    };
    // Case is ignored, and the empty entries that extra colons produce are skipped. Only a whole
    // entry matches, so neither GNOME-Flashback nor swayfx counts as its prefix.
    const std::vector<Case> cases = {
        {"GNOME", "GNOME", true},
        {"ubuntu:GNOME", "GNOME", true},
        {"KDE", "kde", true},
        {"sway", "sway", true},
        {"GNOME-Flashback:GNOME", "GNOME", true},
        {"GNOME-Flashback", "GNOME", false}, // a name is matched whole, not as a prefix
        {"XFCE", "GNOME", false},
        {"", "GNOME", false},
        {"::GNOME:", "GNOME", true},
        {"swayfx", "sway", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(listsName(c.list, c.name), c.expected) << '"' << c.list << "\" / " << c.name;
    }
}

TEST(TextRules, PresentationOrderIsCaseSensitiveCodePointOrderOfComposedForms) {
    struct Case {
        std::string before;
        std::string after;
    };
    // Capitals sort before small letters: Z is 0x5A and a is 0x61, so Zebra precedes apple.
    // U+1F600 must follow U+FF5E; by UTF-16 units it would come first, since its leading surrogate
    // is D83D. In the last pair both accents compose to the same letter, and a before b decides.
    const std::vector<Case> ordered = {
        {"Apple", "apple"},
        {"Zebra", "apple"},
        {"DELL U2720Q", "Dell U2720Q"},
        {"Display", "Display 2"},
        {"", "A"},
        {"f", "\u00E9"},          // é is U+00E9, after every ASCII letter
        {"f", "e\u0301"},         // … also when written decomposed
        {"\uFF5E", "\U0001F600"}, // code points, not UTF-16 units
        {"\u00E9a", "e\u0301b"},
    };
    for (const auto& c : ordered) {
        EXPECT_LT(comparePresentation(c.before, c.after), 0) << c.before << " / " << c.after;
        EXPECT_GT(comparePresentation(c.after, c.before), 0) << c.after << " / " << c.before;
        // presentsBefore must agree with the sign of comparePresentation, as it is the form handed
        // to std::sort.
        EXPECT_TRUE(presentsBefore(c.before, c.after));
        EXPECT_FALSE(presentsBefore(c.after, c.before));
    }
    // Canonically equal texts compare as 0 even though their bytes differ.
    const std::vector<Case> equal = {
        {"Caf\u00E9", "Cafe\u0301"},
        {"\u212B", "\u00C5"},
        {"e\u0323\u0301", "e\u0301\u0323"},
        {"Work", "Work"},
    };
    for (const auto& c : equal) {
        EXPECT_EQ(comparePresentation(c.before, c.after), 0) << c.before << " / " << c.after;
        EXPECT_EQ(comparePresentation(c.after, c.before), 0) << c.after << " / " << c.before;
    }
}

TEST(TextRules, IllFormedUtf8IsOrderedConsistentlyWithoutFailing) {
    // The length is passed explicitly because the string starts with a NUL, at which a plain C
    // string would end.
    std::vector<std::string> names = {"\xFF", "b", "\xC3",     "A\xE2\x80",          "a",
                                      "\xFE", "A", "\xC0\xAF", std::string("\0x", 2)};
    for (const auto& a : names) {
        EXPECT_EQ(comparePresentation(a, a), 0);
        for (const auto& b : names) {
            // Demands the exact negation and not just the opposite sign, so the results must be
            // symmetric values such as -1 and 1.
            EXPECT_EQ(comparePresentation(a, b), -comparePresentation(b, a));
            // Holds for this list because no two of its entries are canonically equal; elsewhere,
            // distinct bytes may well compare equal.
            if (a != b) {
                EXPECT_NE(comparePresentation(a, b), 0) << "distinct byte strings compare equal";
            }
        }
    }
    // std::sort requires a strict weak ordering; an inconsistent answer for ill-formed names would
    // be undefined behaviour, not merely a wrong order.
    std::sort(names.begin(), names.end(), presentsBefore);
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end(), presentsBefore));
    // A name sorts before a longer one that begins with it, even if the rest is ill-formed.
    EXPECT_LT(comparePresentation("A", "A\xE2\x80"), 0);
    EXPECT_LT(comparePresentation("\xC3", "\xFF"), 0);
}

} // namespace
} // namespace orvane
