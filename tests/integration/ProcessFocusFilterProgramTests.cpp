#include "Platform/Qt/ProcessFocusFilterProgram.hpp"

#include "OrvaneCore/Errors.hpp"
#include "support/Processes.hpp"
#include "support/TemporaryFiles.hpp"

#include <gtest/gtest.h>

#include <filesystem>

namespace orvane {
namespace {

using namespace std::chrono_literals;

TEST(ProcessFocusFilterProgram, RunsTheFilterWithItsArgumentsAsGivenAndSaysWhyItCouldNot) {
    test::TemporaryHome home;
    ProcessFocusFilterProgram filter(test::binaryDir() + "/Sources/OrvaneFocus");
    // Handed over as one argument each, never through a shell.
    const auto summary = filter.run({"summary", "$(touch injected); *"});
    EXPECT_EQ(summary.exitCode, 1);
    EXPECT_EQ(summary.out, "");
    EXPECT_EQ(summary.err, "Select an existing Orvane preset.\n");
    EXPECT_FALSE(std::filesystem::exists("injected"));
    const auto normal = filter.run({"summary"});
    EXPECT_EQ(normal.exitCode, 0);
    EXPECT_EQ(normal.out, "Normal display setup\n");
    EXPECT_EQ(filter.run({"perform", "--restore-previous"}).exitCode, 2);

    const auto missing = home.path() / "OrvaneFocus";
    try {
        ProcessFocusFilterProgram(missing).run({"suggested"});
        ADD_FAILURE() << "a missing program ran";
    } catch (const Error& error) {
        EXPECT_EQ(
            std::string(error.what())
                .rfind("Orvane could not run the Focus filter “" + missing.string() + "”: ", 0),
            0u)
            << error.what();
    }

    // One that hangs is ended after the limit.
    const auto hanging = home.path() / "hanging";
    test::writeBytes(hanging, "#!/bin/bash\nexec sleep 30\n");
    std::filesystem::permissions(hanging, std::filesystem::perms::owner_all);
    try {
        ProcessFocusFilterProgram(hanging, 2000ms).run({});
        ADD_FAILURE() << "a hanging program was waited for";
    } catch (const Error& error) {
        EXPECT_EQ(std::string(error.what()),
                  "The Focus filter “" + hanging.string() + "” did not finish within 2 seconds.");
    }
}

} // namespace
} // namespace orvane
