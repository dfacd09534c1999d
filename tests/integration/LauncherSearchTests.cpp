/*
 * Stores two presets, then searches for them and applies them by id with gdbus calls to two
 * launcher interfaces of the application. Both interfaces go through one helper and differ only in
 * object path and method prefix. One test talks to an application it started itself; the other
 * lets the call start it and must end that process afterwards. Replies are compared with the exact
 * text gdbus prints, effects with the lit screens and the recovery record.
 */
#include "OrvaneCore/PresetRepository.hpp"
#include "OrvaneCore/Presets.hpp"
#include "support/Processes.hpp"
#include "support/TrayRig.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

// Presets found and applied from the GNOME overview's search and from KRunner: their D-Bus
// calls, made as the shell and KRunner make them, to the real application on a dummy Xorg,
// the screens checked with xrandr.

namespace orvane {
namespace {

using test::eventually;

class LauncherSearch : public ::testing::Test, protected test::TrayRig {
protected:
    ~LauncherSearch() override {
        // Only a positive pid may reach kill: -1, the value while nothing was activated, would
        // signal every process the user may signal, and 0 the test's own process group.
        if (activated > 0) {
            ::kill(activated, SIGKILL);
        }
    }

    // Desk switches DUMMY1 off; Sofa switches nothing off.
    void writePresets() {
        const std::string dummy1 = displayUUID("DUMMY1");
        ASSERT_FALSE(dummy1.empty()) << "Orvane lists no DUMMY1";
        desk.name = "Desk";
        desk.disconnectedDisplays = {{dummy1, "DUMMY1"}};
        sofa.name = "Sofa";
        PresetCollection collection;
        // The collection takes copies, so the ids of desk and sofa still name the stored presets
        // in later calls.
        collection.presets = {desk, sofa};
        PresetRepository::standard().write(collection);
    }

    test::Finished call(const std::string& path, const std::string& method,
                        const std::vector<std::string>& arguments) {
        std::vector<std::string> command = {
            "gdbus",         "call", "--session", "--timeout", "60", "--dest", "io.orvane.Orvane",
            "--object-path", path,   "--method",  method};
        // gdbus reads what follows the method name as its arguments in GVariant text, so an array
        // of strings is passed as "['de']" and an empty string as "''".
        command.insert(command.end(), arguments.begin(), arguments.end());
        return test::run(command, environment());
    }
    test::Finished gnome(const std::string& method, const std::vector<std::string>& arguments) {
        return call("/io/orvane/Orvane/SearchProvider", "org.gnome.Shell.SearchProvider2." + method,
                    arguments);
    }
    test::Finished krunner(const std::string& method, const std::vector<std::string>& arguments) {
        return call("/io/orvane/Orvane/KRunner", "org.kde.krunner1." + method, arguments);
    }
    bool allLit() { return lit("DUMMY0") && lit("DUMMY1") && lit("DUMMY2"); }

    DisplayPreset desk;
    DisplayPreset sofa;
    pid_t activated = -1;
};

TEST_F(LauncherSearch, TheOverviewAndKRunnerOfferAndApplyPresetsOfTheRunningApplication) {
    writePresets();
    startOrvane();
    // The call fails until the application answers on the bus, so only its exit code counts here.
    ASSERT_TRUE(eventually([&] { return gnome("GetInitialResultSet", {"['d']"}).exitCode == 0; }));
    const std::string deskID = desk.id.string();
    const std::string sofaID = sofa.id.string();

    EXPECT_EQ(gnome("GetInitialResultSet", {"['de']"}).out, "(['" + deskID + "'],)\n");
    // The "o" sits inside Sofa, so a match need not be at the start of a name.
    EXPECT_EQ(gnome("GetInitialResultSet", {"['o']"}).out, "(['" + sofaID + "'],)\n");
    // Typing on narrows what was found before.
    EXPECT_EQ(
        gnome("GetSubsearchResultSet", {"['" + deskID + "', '" + sofaID + "']", "['SOF']"}).out,
        "(['" + sofaID + "'],)\n");
    const auto metas = gnome("GetResultMetas", {"['" + deskID + "']"});
    EXPECT_NE(metas.out.find("'name': <'Apply preset Desk'>"), std::string::npos) << metas.out;
    EXPECT_NE(metas.out.find("'id': <'" + deskID + "'>"), std::string::npos) << metas.out;

    // This local hides the member of the same name, which stays -1, so the destructor kills
    // nothing in this test.
    const auto activated = gnome("ActivateResult", {deskID, "['desk']", "0"});
    EXPECT_EQ(activated.exitCode, 0) << activated.err;
    // Checked without waiting: the screens must have changed by the time the call returns.
    EXPECT_FALSE(lit("DUMMY1")) << xorg.xrandr();
    EXPECT_TRUE(lit("DUMMY0") && lit("DUMMY2"));
    EXPECT_EQ(recoveryRecord(), std::vector<std::string>{desk.disconnectedDisplays.begin()->first});

    const auto matched = krunner("Match", {"sofa"});
    EXPECT_EQ(matched.out,
              "([('" + sofaID +
                  "', 'Apply preset Sofa', 'io.orvane.Orvane', 100, 1.0, @a{sv} {})],)\n")
        << matched.err;
    // With no match the array is still typed, and gdbus prints the type because an empty array
    // does not show it.
    EXPECT_EQ(krunner("Match", {"kitchen"}).out, "(@a(sssida{sv}) [],)\n");
    // Sofa lists no display to switch off, so applying it lights DUMMY1 again and empties the
    // recovery record.
    const auto ran = krunner("Run", {sofaID, "''"});
    EXPECT_EQ(ran.exitCode, 0) << ran.err;
    EXPECT_TRUE(allLit()) << xorg.xrandr();
    EXPECT_EQ(recoveryRecord(), std::vector<std::string>{});

    // A preset deleted since the launcher found it: the controller's sentence.
    const auto gone = krunner("Run", {"1B4E28BA-2FA1-11D2-883F-0016D3CCA427", "''"});
    EXPECT_NE(gone.err.find("io.orvane.Orvane.Error: This preset was deleted."), std::string::npos)
        << gone.err;
}

TEST_F(LauncherSearch, ChoosingAResultStartsTheApplicationWhenItIsNotRunning) {
    writePresets();
    allowActivation();
    const auto ran = gnome("ActivateResult", {desk.id.string(), "['desk']", "0"});
    // Taken before the checks, so that the destructor ends the process even when one of them
    // fails.
    activated = busOwner();
    EXPECT_EQ(ran.exitCode, 0) << ran.err;
    EXPECT_GT(activated, 0) << "no application owns io.orvane.Orvane";
    EXPECT_FALSE(lit("DUMMY1")) << xorg.xrandr();
    EXPECT_TRUE(lit("DUMMY0") && lit("DUMMY2"));
}

} // namespace
} // namespace orvane
