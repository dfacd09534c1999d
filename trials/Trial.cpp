/*
 * Helpers shared by trials: they set run counts, print results, check messages, build commands and
 * paths, and read process state from /proc without keeping any state between calls.
 */
#include "Trial.hpp"

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>

namespace orvane::trials {

int runs(int fallback) {
    const char* text = std::getenv("ORVANE_TRIAL_RUNS");
    if (text != nullptr) {
        // atoi gives 0 for text that does not start with a number, so such a setting falls through
        // to the fallback.
        const int value = std::atoi(text);
        if (value > 0) {
            return value;
        }
    }
    return fallback;
}

void figures(const std::string& trial, const std::string& text) {
    std::cout << "trial " << trial << ": " << text << std::endl;
}

bool oneSentence(const std::string& text) {
    if (text.size() < 3 || text.back() != '\n' || text[text.size() - 2] != '.') {
        return false;
    }
    if (!(text.front() >= 'A' && text.front() <= 'Z')) {
        return false;
    }
    // The bound leaves out the final newline, so an earlier one is rejected as a control
    // character. Without the unsigned cast, UTF-8 bytes would be negative where char is signed and
    // fail too.
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        if (static_cast<unsigned char>(text[i]) < 0x20) {
            return false;
        }
    }
    return true;
}

std::vector<std::string> withoutPermissionOverride(std::vector<std::string> command) {
    std::vector<std::string> arguments{"setpriv", "--bounding-set",
                                       "-dac_override,-dac_read_search,-fowner", "--"};
    arguments.insert(arguments.end(), command.begin(), command.end());
    return arguments;
}

std::filesystem::path defaultsFile(const std::filesystem::path& home) {
    return home / ".config/io.orvane.Orvane/defaults.json";
}

std::filesystem::path presetsFile(const std::filesystem::path& home) {
    return home / ".local/share/Orvane/presets.json";
}

std::filesystem::path catalogueFile(const std::filesystem::path& home) {
    return home / ".local/share/io.orvane.Orvane/catalogue.json";
}

std::filesystem::path selectionFile(const std::filesystem::path& home) {
    return home / ".local/share/io.orvane.Orvane/selection.json";
}

bool ended(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The name in parentheses may itself contain ")", so the last one counts: in "42 (a) b) Z 1"
    // the state is two characters after it. An unreadable file gives empty text, taken as ended.
    const auto close = text.rfind(')');
    return close == std::string::npos || close + 2 >= text.size() || text[close + 2] == 'Z';
}

std::string program(const std::string& name) {
    return test::binaryDir() + "/Sources/" + name;
}

} // namespace orvane::trials
