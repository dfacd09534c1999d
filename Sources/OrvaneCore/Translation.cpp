#include "OrvaneCore/Translation.hpp"

#include <libintl.h>

#include <clocale>

namespace orvane {

void bindTranslations(const std::filesystem::path& executable) {
    std::setlocale(LC_MESSAGES, "");
    // Catalogues are UTF-8, and so is every text Orvane shows, whatever the locale's charset.
    std::setlocale(LC_CTYPE, "");
    const auto folder = executable.parent_path().parent_path() / "share" / "locale";
    bindtextdomain(textDomain, folder.c_str());
    bind_textdomain_codeset(textDomain, "UTF-8");
}

const char* _(const char* text) {
    return dgettext(textDomain, text);
}

const char* plural(const char* singular, const char* pluralText, unsigned long count) {
    return dngettext(textDomain, singular, pluralText, count);
}

std::string
formatText(std::string_view pattern,
           std::initializer_list<std::pair<std::string_view, std::string_view>> arguments) {
    std::string result;
    result.reserve(pattern.size());
    std::size_t at = 0;
    while (at < pattern.size()) {
        const auto open = pattern.find('{', at);
        if (open == std::string_view::npos) {
            break;
        }
        const auto close = pattern.find('}', open + 1);
        if (close == std::string_view::npos) {
            break;
        }
        result.append(pattern.substr(at, open - at));
        const auto name = pattern.substr(open + 1, close - open - 1);
        const std::pair<std::string_view, std::string_view>* found = nullptr;
        for (const auto& argument : arguments) {
            if (argument.first == name) {
                found = &argument;
                break;
            }
        }
        if (found != nullptr) {
            result.append(found->second);
        } else {
            result.append(pattern.substr(open, close - open + 1));
        }
        at = close + 1;
    }
    result.append(pattern.substr(at));
    return result;
}

} // namespace orvane
