#include "OrvaneCore/Translation.hpp"

#include <libintl.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace orvane {

namespace {

// Whether the environment asks for a language at all: LANGUAGE, or a messages locale (the
// first of LC_ALL, LC_MESSAGES and LANG that is set) other than C or POSIX. Setting the locale
// is a good part of a command-line run's start, and with none of these it would only give the
// English texts again.
bool languageAsked() {
    if (const char* language = std::getenv("LANGUAGE"); language != nullptr && *language != 0) {
        return true;
    }
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != 0) {
            const std::string_view locale(value);
            return locale != "C" && locale != "POSIX" && !locale.starts_with("C.");
        }
    }
    return false;
}

} // namespace

void bindTranslations(const std::filesystem::path& executable) {
    if (!languageAsked()) {
        return;
    }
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

std::string formatNumber(long value) {
    // glibc's "I" flag takes the locale's output digits, an extension ISO C++ does not know.
    char buffer[64];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat"
    const int length = std::snprintf(buffer, sizeof buffer, "%Ild", value);
#pragma GCC diagnostic pop
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof buffer) {
        return std::to_string(value);
    }
    return std::string(buffer, static_cast<std::size_t>(length));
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

std::string formatList(const std::vector<std::string>& items) {
    std::string text;
    for (std::size_t at = 0; at < items.size(); ++at) {
        if (at == 0) {
            text = items[at];
        } else {
            // TRANSLATORS: joins the last item to a list ("a, b and c").
            const char* pattern = at + 1 == items.size() ? _("{list} and {item}")
                                                         // TRANSLATORS: joins an inner item.
                                                         : _("{list}, {item}");
            text = formatText(pattern, {{"list", text}, {"item", items[at]}});
        }
    }
    return text;
}

} // namespace orvane
