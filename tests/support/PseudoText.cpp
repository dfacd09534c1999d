#include "support/PseudoText.hpp"

#include <algorithm>
#include <cctype>

namespace orvane::test {

std::string unmarkedParts(const std::string& text) {
    static const std::string open = "⟦";
    static const std::string close = "⟧";
    std::string rest = text;
    for (;;) {
        const auto end = rest.find(close);
        if (end == std::string::npos) {
            break;
        }
        const auto begin = rest.rfind(open, end);
        if (begin == std::string::npos) {
            break;
        }
        rest.erase(begin, end + close.size() - begin);
    }
    const bool blank = std::all_of(rest.begin(), rest.end(),
                                   [](unsigned char c) { return std::isspace(c) != 0; });
    return blank ? std::string() : rest;
}

} // namespace orvane::test
