/*
 * Joins the parts, adding the separator once some text precedes it, so empty parts in front leave
 * none.
 */
#include "Orvane/AppDelegateText.hpp"

namespace orvane::delegate_text {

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

} // namespace orvane::delegate_text
