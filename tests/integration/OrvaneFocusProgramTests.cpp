/*
 * Runs the filter program as a separate process and checks its exit code, its two output streams
 * and the files it leaves. Each test gets its own temporary home and private bus, so a catalogue
 * or selection from one test cannot reach the next. Presets go in through FocusBridge's publish
 * and come back as the program's text. A selection goes the other way, written by the program's
 * perform mode and read back through a FocusBridge on the same folder. Tests that need a broken
 * setting change the fixture's environment before the first run.
 */
#include "OrvaneCore/FocusBridge.hpp"

#include "support/PrivateBus.hpp"
#include "support/Processes.hpp"
#include "support/TemporaryFiles.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>

namespace orvane {
namespace {

// Both are compared verbatim with printed JSON, so their upper-case spelling matters.
const std::string work = "0F8FAD5B-D9CB-469F-A165-70867728950E";
const std::string home = "7C9E6679-7425-40DE-944B-E07FC1F90AE7";
const std::string containerSentence =
    "The Do Not Disturb shared folder is unavailable. Set HOME to your home folder.\n";

// The real executable in a fresh home whose data folder is elsewhere, on a private bus.
class OrvaneFocusProgram : public ::testing::Test {
protected:
    // Members are initialised in declaration order, and the later ones read the earlier: data
    // needs folder, shared needs data, and environment needs folder, data and bus.
    test::TemporaryHome folder;
    test::PrivateBus bus; // throws, failing the test, when dbus-daemon cannot start
    std::filesystem::path data = folder.path() / "data";
    std::filesystem::path shared = data / "io.orvane.Orvane";
    std::map<std::string, std::string> environment = {
        {"HOME", folder.path().string()},
        {"XDG_DATA_HOME", data.string()},
        {"DBUS_SESSION_BUS_ADDRESS", bus.address()},
    };

    // The environment is read at each call, so a test's change to it takes effect from the next
    // run.
    test::Finished run(std::vector<std::string> arguments) const {
        arguments.insert(arguments.begin(), test::binaryDir() + "/Sources/OrvaneFocus");
        return test::run(arguments, environment);
    }
    // Both streams must match in full, trailing newline included, so an unexpected warning on
    // stderr fails a run that exits with 0.
    void expectRun(const std::vector<std::string>& arguments, int exitCode, const std::string& out,
                   const std::string& err) const {
        const test::Finished finished = run(arguments);
        const auto label = ::testing::PrintToString(arguments);
        EXPECT_EQ(finished.exitCode, exitCode) << label << ": " << finished.err;
        EXPECT_EQ(finished.out, out) << label;
        EXPECT_EQ(finished.err, err) << label;
    }
};

// The filter program finds the catalogue an earlier version left in the app-group folder, and
// moves it to the folder it now shares with the application.
TEST_F(OrvaneFocusProgram, TakesOverTheCatalogueOfTheEarlierFolder) {
    const auto earlier = data / "ORVANETEAM.io.orvane.Orvane" / "Orvane";
    std::filesystem::create_directories(earlier);
    const std::string catalogue = R"([{"id":")" + work + R"(","name":"Work"}])";
    test::writeBytes(earlier / "catalogue.json", catalogue);
    expectRun({"suggested"}, 0, catalogue + "\n", "");
    EXPECT_EQ(test::readBytes(shared / "catalogue.json"), catalogue);
    // The whole app-group folder must be gone, not just the catalogue within it.
    EXPECT_FALSE(std::filesystem::exists(data / "ORVANETEAM.io.orvane.Orvane"));
}

TEST_F(OrvaneFocusProgram, ListsResolvesAndSummarisesThePublishedPresets) {
    // Nothing is published yet: the list is empty rather than an error, and this first run already
    // creates the shared folder, open to its owner alone.
    expectRun({"suggested"}, 0, "[]\n", "");
    EXPECT_TRUE(std::filesystem::is_directory(shared));
    EXPECT_EQ(test::permissions(shared), 0700u);
    // With XDG_DATA_HOME set, nothing may land under the home's default data folder.
    EXPECT_FALSE(std::filesystem::exists(folder.path() / ".local"));

    PresetCollection collection;
    collection.presets.push_back({*Uuid::parse(work), "Work", {}});
    collection.presets.push_back({*Uuid::parse(home), "Zu Hause – ü", {}});
    FocusBridge(shared, nullptr).publish(collection);
    const std::string both = R"([{"id":")" + work + R"(","name":"Work"},{"id":")" + home +
                             R"(","name":"Zu Hause – ü"}])" + "\n";
    expectRun({"suggested"}, 0, both, "");
    // Asked for home, nonsense, work, the program answers work, home: catalogue order, with the
    // malformed identifier silently dropped.
    expectRun({"entities", home, "nonsense", work}, 0, both, "");
    expectRun({"summary"}, 0, "Normal display setup\n", "");
    expectRun({"summary", home}, 0, "Zu Hause – ü\n", "");
    // A well-formed UUID that no published preset has exits with 1, while the surplus argument
    // below is a usage error and exits with 2.
    expectRun({"summary", "A3BB189E-8BF9-3888-9912-ACE4E6543002"}, 1, "",
              "Select an existing Orvane preset.\n");
    expectRun({"suggested", "extra"}, 2, "",
              "Usage: OrvaneFocus suggested | entities UUID… | summary [UUID] | perform "
              "[--preset UUID] [--restore-previous true|false]\n");
    EXPECT_FALSE(std::filesystem::exists(shared / "selection.json"));
}

TEST_F(OrvaneFocusProgram, PerformWritesTheSelectionAndSignalsItOnTheSessionBus) {
    // The listener must report ready before the first perform, because the bus does not keep
    // signals for later subscribers.
    test::Child listener({test::binaryDir() + "/tests/OrvaneFocusListener", bus.address(), "2"},
                         environment);
    const auto heard = [&](const std::string& text) {
        return test::printsWithin(listener, text, 20000);
    };
    ASSERT_TRUE(heard("ready\n"));
    const FocusBridge reader(shared, nullptr);

    // Taken on either side of the run, the two times bracket the changedAt that the program
    // writes.
    const double before = FocusBridge::timestamp(std::chrono::system_clock::now());
    // No catalogue was published in this test, so perform accepts a well-formed UUID without
    // requiring a known preset.
    expectRun({"perform", "--preset", work, "--restore-previous", "false"}, 0, "", "");
    const double after = FocusBridge::timestamp(std::chrono::system_clock::now());
    ASSERT_TRUE(heard("\n1:"));
    auto selection = reader.selection();
    ASSERT_TRUE(selection);
    EXPECT_EQ(selection->presetID, Uuid::parse(work));
    EXPECT_FALSE(selection->restorePrevious);
    EXPECT_GE(selection->changedAt, before);
    EXPECT_LE(selection->changedAt, after);

    // Refused: the file stays as it was.
    const std::string written = test::readBytes(shared / "selection.json");
    // A preset's name is not accepted in place of its UUID.
    expectRun({"perform", "--preset", "Work"}, 1, "", "Select an existing Orvane preset.\n");
    expectRun({"perform", "--restore-previous", "no"}, 2, "",
              "Usage: OrvaneFocus suggested | entities UUID… | summary [UUID] | perform "
              "[--preset UUID] [--restore-previous true|false]\n");
    EXPECT_EQ(test::readBytes(shared / "selection.json"), written);

    // Without arguments: no preset, and the screens come back afterwards.
    expectRun({"perform"}, 0, "", "");
    ASSERT_TRUE(heard("\n2:"));
    const std::string document = test::readBytes(shared / "selection.json");
    // Without a preset the key is left out of the document altogether, not written as null.
    EXPECT_EQ(document.find("presetID"), std::string::npos) << document;
    selection = reader.selection();
    ASSERT_TRUE(selection);
    EXPECT_TRUE(selection->restorePrevious);
    EXPECT_EQ(listener.wait().exitCode, 0);
}

TEST_F(OrvaneFocusProgram, WithoutAHomeEveryModeButTheBareSummaryFailsWithTheSentence) {
    environment["HOME"] = "";
    environment["XDG_DATA_HOME"] = "";
    for (const auto& arguments : std::vector<std::vector<std::string>>{
             {"suggested"}, {"entities", work}, {"summary", work}, {"perform"}}) {
        // The summary of a given preset needs the catalogue and so the folder; the bare summary
        // below needs neither.
        expectRun(arguments, 1, "", containerSentence);
    }
    expectRun({"summary"}, 0, "Normal display setup\n", "");
    EXPECT_TRUE(test::folderEntries(folder.path()).empty());
}

TEST_F(OrvaneFocusProgram, WithoutABusPerformStillRecordsTheSelection) {
    // No socket exists at this path, so the signal cannot be sent, yet perform must exit with 0
    // and print nothing.
    environment["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=" + (folder.path() / "no-bus").string();
    expectRun({"perform", "--preset", home}, 0, "", "");
    const auto selection = FocusBridge(shared, nullptr).selection();
    ASSERT_TRUE(selection);
    EXPECT_EQ(selection->presetID, Uuid::parse(home));
}

} // namespace
} // namespace orvane
