/*
 * Checks how the focus filter program is started as a separate process and how its outcome comes
 * back through a callback while Qt's event loop turns. One test goes through a real run, a program
 * that does not exist, one that hangs past its limit, and a runner destroyed in mid-run. The
 * callback fills an optional, and the waiting loops turn events until it holds a value. A
 * QCoreApplication must therefore exist before the first run.
 */
#include "Platform/Qt/ProcessFocusFilterProgram.hpp"

#include "support/Processes.hpp"
#include "support/TemporaryFiles.hpp"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <filesystem>
#include <optional>

namespace orvane {
namespace {

using namespace std::chrono_literals;

// Runs `program` with `arguments`, turning the event loop until it has ended.
FocusFilterRun ran(ProcessFocusFilterProgram& program, const std::vector<std::string>& arguments) {
    std::optional<FocusFilterRun> result;
    program.run(arguments, [&](FocusFilterRun run) { result = std::move(run); });
    while (!result) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    return *result;
}

TEST(ProcessFocusFilterProgram, RunsTheFilterWithItsArgumentsAsGivenAndSaysWhyItCouldNot) {
    int argc = 1;
    char name[] = "OrvaneIntegrationTests";
    char* argv[] = {name, nullptr};
    // QCoreApplication keeps references to argc and argv, so both are locals declared before it
    // and outlive it.
    const QCoreApplication application(argc, argv);
    test::TemporaryHome home;
    ProcessFocusFilterProgram filter(test::binaryDir() + "/Sources/OrvaneFocus");
    // Handed over as one argument each, never through a shell.
    const auto summary = ran(filter, {"summary", "$(touch injected); *"});
    EXPECT_EQ(summary.exitCode, 1);
    EXPECT_EQ(summary.out, "");
    EXPECT_EQ(summary.err, "Select an existing Orvane preset.\n");
    EXPECT_FALSE(std::filesystem::exists("injected"));
    const auto normal = ran(filter, {"summary"});
    EXPECT_EQ(normal.exitCode, 0);
    EXPECT_EQ(normal.out, "Normal display setup\n");
    EXPECT_EQ(ran(filter, {"perform", "--restore-previous"}).exitCode, 2);

    // Nothing is created at this path, so the start itself fails and the result carries a failure
    // text.
    const auto missing = home.path() / "OrvaneFocus";
    ProcessFocusFilterProgram absent(missing);
    const auto notRun = ran(absent, {"suggested"});
    ASSERT_TRUE(notRun.failure);
    // rfind with position 0 matches only at the start, so the reason after the colon is left open.
    EXPECT_EQ(notRun.failure->rfind(
                  "Orvane could not run the Do Not Disturb filter “" + missing.string() + "”: ", 0),
              0u)
        << *notRun.failure;

    // One that hangs is ended after the limit; meanwhile the loop turns.
    const auto hanging = home.path() / "hanging";
    // exec replaces the shell with sleep, so the process to be ended is the sleep itself and no
    // child of a shell is left behind.
    test::writeBytes(hanging, "#!/bin/bash\nexec sleep 30\n");
    std::filesystem::permissions(hanging, std::filesystem::perms::owner_all);
    ProcessFocusFilterProgram stuck(hanging, 2000ms);
    std::optional<FocusFilterRun> result;
    QElapsedTimer elapsed;
    elapsed.start();
    stuck.run({}, [&](FocusFilterRun run) { result = std::move(run); });
    // One second lies well below the limit of two, so a run() that blocked until the limit would
    // fail here.
    EXPECT_LT(elapsed.elapsed(), 1000) << "run() waited for the program";
    int turns = 0;
    while (!result) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        ++turns;
    }
    // A loop that blocked for the whole run would finish in a pass or two.
    EXPECT_GT(turns, 10) << "the loop did not turn while the program ran";
    EXPECT_EQ(result->failure, "The Do Not Disturb filter “" + hanging.string() +
                                   "” did not finish within 2 seconds.");

    // Destroyed while one runs: it is ended and not reported.
    bool reported = false;
    {
        ProcessFocusFilterProgram dropped(hanging);
        dropped.run({}, [&](FocusFilterRun) { reported = true; });
    }
    // Turns the loop once more, so that a report still queued would show; `reported` outlives the
    // block because the callback refers to it.
    QCoreApplication::processEvents();
    EXPECT_FALSE(reported);
}

} // namespace
} // namespace orvane
