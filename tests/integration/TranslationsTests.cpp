#include "support/Processes.hpp"
#include "support/PseudoText.hpp"
#include "support/TemporaryFiles.hpp"
#include "support/XorgDummy.hpp"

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
               "\u00AB\u202FNowhere\u202F\u00BB.\n"},
        {"fr_CA:de", "Orvane n\u2019a aucun pr\u00E9r\u00E9glage nomm\u00E9 "
                     "\u00AB\u202FNowhere\u202F\u00BB.\n"},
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

// Every sentence the command-line modes print, in the pseudo-translation: a sentence that
// escaped the catalogue, or a part of one joined on outside it, is left over unmarked. The
// listing and the cycle test's PASS lines stay English for scripts, so they are not asked for.
TEST(Translations, EveryCommandLineSentenceComesFromTheCatalogue) {
    const test::TemporaryHome home;
    const std::string uuid = "AAAAAAAA-0000-4000-8000-000000000001";
    const test::XorgDummy xorg(1);
    struct Case {
        std::vector<std::string> arguments;
        bool onX11;
        int exitCode;
    };
    const std::string orvane = test::binaryDir() + "/Sources/Orvane";
    const std::string focus = test::binaryDir() + "/Sources/OrvaneFocus";
    const Case cases[] = {
        {{orvane, "--bogus"}, false, 2},
        {{orvane, "--help"}, false, 0},
        {{orvane, "--test-cycle"}, false, 2},
        {{orvane, "--recover-saved-display", "2"}, false, 2},
        {{orvane, "--apply-preset"}, false, 2},
        {{orvane, "--apply-preset", "Nowhere"}, false, 1},
        {{orvane, "--test-cycle", uuid}, false, 1},
        {{orvane, "--recover-saved-display", "7", uuid}, false, 1},
        {{orvane, "--reconnect-all"}, false, 1},
        {{orvane, "--disconnect", "Nowhere"}, true, 1},
        {{orvane, "--disconnect", "DUMMY0"}, true, 1},
        {{orvane, "--toggle", "DUMMY0"}, true, 1},
        {{orvane, "--reconnect", "DUMMY0"}, true, 0},
        {{orvane, "--test-cycle", uuid}, true, 1},
        {{focus, "bogus"}, false, 2},
        {{focus, "perform", "--preset", "bogus"}, false, 1},
        {{focus, "summary"}, false, 0},
    };
    for (const auto& c : cases) {
        std::string shown;
        for (const auto& argument : c.arguments) {
            shown += " " + argument.substr(argument.rfind('/') + 1);
        }
        SCOPED_TRACE(shown + (c.onX11 ? " (on X11)" : ""));
        const auto finished = test::run(c.arguments, {{"HOME", home.path().string()},
                                                      {"LC_ALL", "C.UTF-8"},
                                                      {"LANGUAGE", test::pseudoLanguage},
                                                      {"DBUS_SESSION_BUS_ADDRESS", "disabled:"},
                                                      {"WAYLAND_DISPLAY", ""},
                                                      {"DISPLAY", c.onX11 ? xorg.display() : ""}});
        EXPECT_EQ(finished.exitCode, c.exitCode) << finished.err;
        EXPECT_FALSE(finished.out.empty() && finished.err.empty());
        EXPECT_EQ(test::unmarkedParts(finished.out), "") << finished.out;
        EXPECT_EQ(test::unmarkedParts(finished.err), "") << finished.err;
    }
}

} // namespace
} // namespace orvane
