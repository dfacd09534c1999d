#include "support/Processes.hpp"
#include "support/TemporaryFiles.hpp"

#include <gtest/gtest.h>

#include <string>

// The real executable in the user's language, with the catalogues the build compiled into its
// share/locale: a sentence built from parts comes out whole and in the language's own order and
// quotation marks; a language without a catalogue gets the English text.

namespace orvane {
namespace {

TEST(Translations, TheCommandLineSpeaksTheLanguageOfTheEnvironment) {
    const test::TemporaryHome home;
    struct Case {
        std::string language;
        std::string err;
    };
    const Case cases[] = {
        {"de", "Orvane hat keine Voreinstellung namens \u201ENowhere\u201C.\n"},
        {"fr", "Orvane n\u2019a aucun pr\u00E9r\u00E9glage nomm\u00E9 "
               "\u00AB\u00A0Nowhere\u00A0\u00BB.\n"},
        {"fr_CA:de", "Orvane n\u2019a aucun pr\u00E9r\u00E9glage nomm\u00E9 "
                     "\u00AB\u00A0Nowhere\u00A0\u00BB.\n"},
        {"sv", "Orvane has no preset named \u201CNowhere\u201D.\n"},
        {"", "Orvane has no preset named \u201CNowhere\u201D.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        const auto finished =
            test::run({test::binaryDir() + "/Sources/Orvane", "--apply-preset", "Nowhere"},
                      {{"HOME", home.path().string()},
                       {"LC_ALL", "C.UTF-8"},
                       {"LANGUAGE", c.language},
                       {"DISPLAY", ""}});
        EXPECT_EQ(finished.exitCode, 1);
        EXPECT_EQ(finished.err, c.err);
    }

    // A usage error: the sentence, then the synopsis, both in German.
    const auto refused =
        test::run({test::binaryDir() + "/Sources/Orvane", "--bogus"},
                  {{"HOME", home.path().string()}, {"LC_ALL", "C.UTF-8"}, {"LANGUAGE", "de"}});
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_EQ(refused.err.substr(0, refused.err.find("\n        Orvane --list")),
              "Orvane kennt das Argument \u201E--bogus\u201C nicht.\nAufruf: Orvane [--settings]");
}

} // namespace
} // namespace orvane
