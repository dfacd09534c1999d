/*
 * Runs the Focus command line in process and checks the exit code, output text and error text of
 * its modes. The fixture publishes a catalogue of two presets through a FocusBridge in a temporary
 * home, and run() hands arguments to runFocusCommandLine with string streams and a fixed clock.
 * Reading modes answer from that catalogue, while perform writes selection.json and notifies the
 * poster, so the tests also look at the file and the posts. Exit code 0 means success, 1 a request
 * that cannot be met, and 2 a malformed command line, answered with the usage text.
 */
#include "OrvaneFocus/FocusCommandLine.hpp"

#include "support/RecordingPoster.hpp"
#include "support/TemporaryFiles.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>

namespace orvane {
namespace {

using namespace std::chrono;

const std::string work = "0F8FAD5B-D9CB-469F-A165-70867728950E";
const std::string home = "7C9E6679-7425-40DE-944B-E07FC1F90AE7";
const std::string gone = "A3BB189E-8BF9-3888-9912-ACE4E6543002";
const std::string usage = "Usage: OrvaneFocus suggested | entities UUID… | summary [UUID] | "
                          "perform [--preset UUID] [--restore-previous true|false]\n";
const std::string refusal = "Select an existing Orvane preset.\n";
// 2001-01-01 00:00:00 UTC plus 7.5 seconds.
const system_clock::time_point clockTime = sys_days(year(2001) / January / 1) + milliseconds(7500);

struct Outcome {
    int exitCode;
    std::string out;
    std::string err;
};

// The members are built in the order they are declared: shared needs folder, and bridge needs both
// shared and the address of poster, so they must not be reordered. The constructor body runs after
// all of them and can therefore publish through the bridge.
class FocusCommandLineTest : public ::testing::Test {
protected:
    FocusCommandLineTest() {
        PresetCollection collection;
        collection.presets.push_back({*Uuid::parse(work), "Work \"left\" – ü", {}});
        collection.presets.push_back({*Uuid::parse(home), "Home", {}});
        bridge.publish(collection);
    }

    // Takes the arguments by value because it puts a program name in front of them; the caller's
    // list stays as it was and can still serve as a failure label. Each call has new streams, so
    // an Outcome holds the text of one run only.
    Outcome run(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), "/usr/bin/OrvaneFocus");
        std::ostringstream out;
        std::ostringstream err;
        const FocusCommandLineContext context{out, err, bridge, [] { return clockTime; }};
        const int code = runFocusCommandLine(arguments, context);
        return {code, out.str(), err.str()};
    }
    // The marker for an absent file is not JSON, so it cannot be confused with a document that was
    // written.
    std::string selection() const {
        const auto file = shared / "selection.json";
        return std::filesystem::exists(file) ? test::readBytes(file) : "(none)";
    }

    test::TemporaryHome folder;
    std::filesystem::path shared = folder.path() / "shared";
    test::RecordingPoster poster{shared / "selection.json"};
    FocusBridge bridge{shared, &poster};
};

TEST_F(FocusCommandLineTest, ReadingModesPrintTheEntitiesOrTheSummary) {
    const std::string workJson = R"({"id":")" + work + R"(","name":"Work \"left\" – ü"})";
    const std::string homeJson = R"({"id":")" + home + R"(","name":"Home"})";
    struct Case {
        std::vector<std::string> arguments;
        Outcome expected;
    };
    // The catalogue order is work, then home. Asking for home and work therefore prints work
    // first, an identifier that is not in the catalogue is dropped, and a repeated one is printed
    // once.
    const std::vector<Case> cases = {
        {{"suggested"}, {0, "[" + workJson + "," + homeJson + "]\n", ""}},
        {{"entities", home, work}, {0, "[" + workJson + "," + homeJson + "]\n", ""}},
        {{"entities", gone}, {0, "[]\n", ""}},
        {{"entities", home, gone, home}, {0, "[" + homeJson + "]\n", ""}},
        {{"entities"}, {0, "[]\n", ""}},
        {{"summary"}, {0, "Normal display setup\n", ""}},
        {{"summary", home}, {0, "Home\n", ""}},
        {{"summary", work}, {0, "Work \"left\" – ü\n", ""}},
        // A preset that is gone has no name to show; the user is asked to choose again.
        {{"summary", gone}, {1, "", refusal}},
        {{"summary", "Home"}, {1, "", refusal}},
    };
    for (const auto& c : cases) {
        const Outcome result = run(c.arguments);
        const auto label = ::testing::PrintToString(c.arguments);
        EXPECT_EQ(result.exitCode, c.expected.exitCode) << label;
        EXPECT_EQ(result.out, c.expected.out) << label;
        EXPECT_EQ(result.err, c.expected.err) << label;
    }
    // Reading must have no side effects: after all the cases there is still no selection file and
    // no notification.
    EXPECT_EQ(selection(), "(none)");
    EXPECT_TRUE(poster.posted.empty());
}

TEST_F(FocusCommandLineTest, PerformRecordsTheSelectionWithRestoreOnUnlessTurnedOff) {
    // Builds the exact expected bytes. Without a preset the presetID member is left out altogether
    // rather than written as null, and 7.5 is the fixed clock's distance in seconds from the start
    // of 2001.
    const auto document = [](const std::optional<std::string>& preset, bool restore) {
        return std::string(R"({"changedAt":7.5,)") +
               (preset ? R"("presetID":")" + *preset + R"(",)" : "") + R"("restorePrevious":)" +
               (restore ? "true" : "false") + "}";
    };
    struct Case {
        std::vector<std::string> arguments;
        std::string document;
    };
    const std::vector<Case> cases = {
        {{"perform"}, document(std::nullopt, true)},
        {{"perform", "--restore-previous", "false"}, document(std::nullopt, false)},
        {{"perform", "--preset", work}, document(work, true)},
        {{"perform", "--restore-previous", "false", "--preset", home}, document(home, false)},
        {{"perform", "--preset", gone, "--restore-previous", "true"}, document(gone, true)},
    };
    for (const auto& c : cases) {
        // Emptied for each case so that the size check below counts the posts of this run alone.
        poster.posted.clear();
        const auto label = ::testing::PrintToString(c.arguments);
        const Outcome result = run(c.arguments);
        EXPECT_EQ(result.exitCode, 0) << label << result.err;
        EXPECT_EQ(result.out, "") << label;
        EXPECT_EQ(result.err, "") << label;
        EXPECT_EQ(selection(), c.document) << label;
        // This has to be an ASSERT, because the next line indexes the first post and would read
        // past the end of an empty list.
        ASSERT_EQ(poster.posted.size(), 1u) << label;
        EXPECT_EQ(poster.posted[0].second, c.document) << label;
    }
}

TEST_F(FocusCommandLineTest, FailuresAndBadUsageLeaveTheSelectionAlone) {
    // A valid selection is stored first, so that the failures below have something they could
    // damage.
    ASSERT_EQ(run({"perform", "--preset", home}).exitCode, 0);
    const std::string before = selection();
    poster.posted.clear();
    struct Case {
        std::vector<std::string> arguments;
        int exitCode;
        std::string err;
    };
    // An option value that is present but is no UUID gives the refusal and code 1. A missing,
    // repeated or unknown option, a stray argument, or a restore value other than the exact words
    // true and false gives the usage text and code 2.
    const std::vector<Case> cases = {
        {{"perform", "--preset", "Work"}, 1, refusal},
        {{"perform", "--preset", ""}, 1, refusal},
        {{"perform", "--preset", work + "0", "--restore-previous", "false"}, 1, refusal},
        {{}, 2, usage},
        {{""}, 2, usage},
        {{"help"}, 2, usage},
        {{"Suggested"}, 2, usage},
        {{"suggested", work}, 2, usage},
        {{"summary", work, home}, 2, usage},
        {{"perform", "--preset"}, 2, usage},
        {{"perform", "--restore-previous"}, 2, usage},
        {{"perform", "--restore-previous", "yes"}, 2, usage},
        {{"perform", "--restore-previous", "False"}, 2, usage},
        {{"perform", "--restore-previous=false"}, 2, usage},
        {{"perform", "--preset", work, "--preset", home}, 2, usage},
        {{"perform", "--restore-previous", "true", "--restore-previous", "false"}, 2, usage},
        {{"perform", work}, 2, usage},
        {{"perform", "--preset", work, "extra"}, 2, usage},
        {{"perform", "--bogus", "x"}, 2, usage},
    };
    for (const auto& c : cases) {
        const auto label = ::testing::PrintToString(c.arguments);
        const Outcome result = run(c.arguments);
        EXPECT_EQ(result.exitCode, c.exitCode) << label;
        EXPECT_EQ(result.out, "") << label;
        EXPECT_EQ(result.err, c.err) << label;
    }
    EXPECT_EQ(selection(), before);
    // The file comparison alone would not be enough. The clock is fixed, so a repeated --preset
    // that was wrongly accepted with home as its last value would write the same bytes as before;
    // the post would still give it away.
    EXPECT_TRUE(poster.posted.empty());
}

TEST(FocusCommandLine, WithoutAContainerEveryModeThatReadsOrWritesSaysSo) {
    std::ostringstream out;
    std::ostringstream err;
    const FocusBridge homeless(std::nullopt, nullptr);
    const FocusCommandLineContext context{out, err, homeless, [] { return clockTime; }};
    const std::vector<std::vector<std::string>> modes = {
        {"OrvaneFocus", "suggested"},
        {"OrvaneFocus", "entities", work},
        {"OrvaneFocus", "summary", work},
        {"OrvaneFocus", "perform"},
        {"OrvaneFocus", "perform", "--preset", work, "--restore-previous", "false"},
    };
    for (const auto& mode : modes) {
        // The error stream is shared by all the runs and is emptied here, so each comparison sees
        // one message. The output stream is left alone, so the check after the loop covers every
        // mode at once.
        err.str("");
        EXPECT_EQ(runFocusCommandLine(mode, context), 1) << ::testing::PrintToString(mode);
        EXPECT_EQ(
            err.str(),
            "The Do Not Disturb shared folder is unavailable. Set HOME to your home folder.\n");
    }
    EXPECT_EQ(out.str(), "");
    // The summary of a filter without a preset needs no shared folder.
    EXPECT_EQ(runFocusCommandLine({"OrvaneFocus", "summary"}, context), 0);
    EXPECT_EQ(out.str(), "Normal display setup\n");
}

} // namespace
} // namespace orvane
