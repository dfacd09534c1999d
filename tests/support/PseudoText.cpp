/*
 * Finds text that escaped the translation catalogue, and runs a test body under the
 * pseudo-language by starting the test program again. The LANGUAGE variable tells parent and child
 * apart: the child finds it already set and starts no further process.
 */
#include "support/PseudoText.hpp"

#include "OrvaneCore/Translation.hpp"
#include "support/Processes.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>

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
        // Going back from the first closing mark finds the innermost pair: “⟦a ⟦b⟧ c⟧” loses “⟦b⟧”
        // first and the outer span in the next round. A mark without a partner ends the loop and
        // stays in the result.
        const auto begin = rest.rfind(open, end);
        if (begin == std::string::npos) {
            break;
        }
        rest.erase(begin, end + close.size() - begin);
    }
    const bool blank =
        std::all_of(rest.begin(), rest.end(), [](unsigned char c) { return std::isspace(c) != 0; });
    return blank ? std::string() : rest;
}

bool inPseudoLanguage(const std::string& test) {
    const char* language = std::getenv("LANGUAGE");
    if (language != nullptr && std::string(language) == pseudoLanguage) {
        // The catalogues are found beside the executables the build made.
        bindTranslations(binaryDir() + "/Sources/Orvane");
        return true;
    }
    std::error_code unreadable;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", unreadable);
    const auto child = run({self.string(), "--gtest_filter=" + test},
                           {{"LANGUAGE", pseudoLanguage}, {"LC_ALL", "C.UTF-8"}});
    EXPECT_EQ(child.exitCode, 0) << child.out << child.err;
    // The exit code alone is not enough, as a filter that matches no test can also end with 0.
    EXPECT_NE(child.out.find("[  PASSED  ] 1 test."), std::string::npos) << child.out;
    return false;
}

} // namespace orvane::test
