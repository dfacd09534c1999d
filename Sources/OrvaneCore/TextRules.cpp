#include "OrvaneCore/TextRules.hpp"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <stdexcept>

namespace orvane::TextRules {
namespace {

bool isWhitespaceOrNewline(UChar32 c) {
    if (c < 0) {
        return false; // an ill-formed sequence
    }
    if (c == 0x09 || (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029) {
        return true;
    }
    return u_charType(c) == U_SPACE_SEPARATOR;
}

// Decodes UTF-8. Each byte of an ill-formed sequence becomes the lone surrogate U+DC00 + byte
// (all such bytes are 0x80 or above, so the result is U+DC80…U+DCFF): it stays a character of
// its own that no valid text contains, so two different ill-formed texts never compare equal
// and the order of texts follows their bytes there.
icu::UnicodeString decode(const std::string& text) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    icu::UnicodeString result;
    int32_t offset = 0;
    while (offset < length) {
        const int32_t start = offset;
        UChar32 c = 0;
        U8_NEXT(bytes, offset, length, c);
        if (c >= 0) {
            result.append(c);
        } else {
            for (int32_t i = start; i < offset; ++i) {
                result.append(static_cast<char16_t>(0xDC00 + bytes[i]));
            }
        }
    }
    return result;
}

const icu::Normalizer2& normalizer(bool composed) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* instance = composed ? icu::Normalizer2::getNFCInstance(status)
                                                : icu::Normalizer2::getNFDInstance(status);
    if (U_FAILURE(status) || instance == nullptr) {
        throw std::runtime_error("The Unicode normalisation data could not be loaded.");
    }
    return *instance;
}

icu::UnicodeString normalized(const icu::UnicodeString& text, bool composed) {
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString result = normalizer(composed).normalize(text, status);
    if (U_FAILURE(status)) {
        throw std::runtime_error("A text could not be normalised.");
    }
    return result;
}

// The canonical caseless form: NFD(foldCase(NFD(text))). Folding can reorder or produce
// combining marks, so the text is decomposed again afterwards.
icu::UnicodeString caselessKey(const std::string& text) {
    icu::UnicodeString key = normalized(decode(text), false);
    key.foldCase(U_FOLD_CASE_DEFAULT);
    return normalized(key, false);
}

} // namespace

std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
    std::string text;
    for (const auto& part : parts) {
        if (!text.empty()) {
            text += separator;
        }
        text += part;
    }
    return text;
}

std::string shellWord(const std::string& word) {
    const bool plain = !word.empty() && std::all_of(word.begin(), word.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               std::string_view("/._-+=:@").find(c) != std::string_view::npos;
    });
    if (plain) {
        return word;
    }
    std::string quoted = "'";
    for (const char c : word) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

std::string trimmed(const std::string& text) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    int32_t first = -1;
    int32_t end = 0;
    int32_t offset = 0;
    while (offset < length) {
        const int32_t start = offset;
        UChar32 c = 0;
        U8_NEXT(bytes, offset, length, c);
        if (!isWhitespaceOrNewline(c)) {
            if (first < 0) {
                first = start;
            }
            end = offset;
        }
    }
    if (first < 0) {
        return {};
    }
    return text.substr(static_cast<std::size_t>(first), static_cast<std::size_t>(end - first));
}

std::size_t characterCount(const std::string& text) {
    const icu::UnicodeString unicode = decode(text);
    if (unicode.isEmpty()) {
        return 0;
    }
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> breaks(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status) || !breaks) {
        throw std::runtime_error("The Unicode character boundary data could not be loaded.");
    }
    breaks->setText(unicode);
    std::size_t count = 0;
    breaks->first();
    while (breaks->next() != icu::BreakIterator::DONE) {
        ++count;
    }
    return count;
}

bool sameName(const std::string& a, const std::string& b) {
    return caselessKey(a) == caselessKey(b);
}

bool listsName(const std::string& list, const std::string& name) {
    std::size_t begin = 0;
    while (begin <= list.size()) {
        const std::size_t end = std::min(list.find(':', begin), list.size());
        if (sameName(list.substr(begin, end - begin), name)) {
            return true;
        }
        begin = end + 1;
    }
    return false;
}

bool containsName(const std::string& text, const std::string& part) {
    return caselessKey(text).indexOf(caselessKey(part)) >= 0;
}

int comparePresentation(const std::string& a, const std::string& b) {
    // ASCII is its own normal form and its bytes are its code points: most names need no ICU,
    // and a listing of them need not load its normalisation data.
    const auto ascii = [](const std::string& text) {
        return std::all_of(text.begin(), text.end(),
                           [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    };
    if (ascii(a) && ascii(b)) {
        const int order = a.compare(b);
        return order < 0 ? -1 : (order > 0 ? 1 : 0);
    }
    const icu::UnicodeString left = normalized(decode(a), true);
    const icu::UnicodeString right = normalized(decode(b), true);
    const int8_t order = left.compareCodePointOrder(right);
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

} // namespace orvane::TextRules
