#include "Trial.hpp"

#include "support/TrayRig.hpp"
#include "support/tray/TrayClient.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <optional>
#include <thread>

// The servers going away under the programs: the X server killed while the tray application
// runs and while a cycle test runs, the session bus killed under the tray application, a
// display unplugged in the middle of a switch and during the keep-disconnected countdown. No
// program may hang, end by a signal or leave a damaged defaults file; where the server stays,
// no display may end up dark without being in the recovery record. On KDE Plasma, its
// compositor killed under the tray application and under a cycle test that has a display off,
// then started again: the programs must carry on with the new one.

namespace orvane::trials {
namespace {

using namespace std::chrono_literals;

struct Tally {
    int runs = 0, hangs = 0, crashes = 0, damaged = 0, lostDisplays = 0, trayEnded = 0;
    std::string text(const std::string& what) const {
        return what + " " + std::to_string(runs) + " (" + std::to_string(hangs) + " hangs, " +
               std::to_string(crashes) + " crashes, " + std::to_string(damaged) +
               " damaged files, " + std::to_string(lostDisplays) + " dark and unrecorded, " +
               std::to_string(trayEnded) + " tray ended)";
    }
};

bool defaultsParse(test::TrayRig& rig) {
    try {
        return nlohmann::json::parse(test::readBytes(rig.defaultsFile())).is_object();
    } catch (const std::exception&) {
        return false;
    }
}

// Waits up to `limit` for the child to end; whether it did (otherwise it is killed).
bool endsWithin(test::Child& child, std::chrono::milliseconds limit) {
    if (test::eventually([&] { return ended(child.pid()); }, limit)) {
        return true;
    }
    child.signal(SIGKILL);
    return false;
}

// A run that ended by a signal other than the trial's own SIGKILL is a crash; one that failed
// must say why in a sentence, unless `ownSentence` is false: Qt ends the tray application with
// its own words ("The X11 connection broke …") when its X server goes.
void count(Tally& tally, const test::Finished& finished, const std::string& what,
           bool ownSentence = true) {
    if (finished.signal != 0 && finished.signal != SIGKILL) {
        ++tally.crashes;
        ADD_FAILURE() << what << " ended by signal " << finished.signal << ": " << finished.err;
    } else if (ownSentence && finished.exitCode > 0 &&
               !oneSentence(finished.err.substr(
                   finished.err.find_last_of('\n', finished.err.size() - 2) + 1))) {
        ADD_FAILURE() << what << " failed without a sentence: " << finished.err;
    }
}

// Every output lit, or recorded as switched off by Orvane.
void checkDisplays(Tally& tally, test::TrayRig& rig,
                   const std::map<std::string, std::string>& uuids) {
    const auto record = rig.recoveryRecord();
    for (const auto& [output, uuid] : uuids) {
        if (!rig.lit(output) && std::find(record.begin(), record.end(), uuid) == record.end()) {
            ++tally.lostDisplays;
            ADD_FAILURE() << output
                          << " is dark and not in the recovery record: " << rig.xorg.xrandr();
        }
    }
}

TEST(ServerTrial, ProgramsOutliveTheirServersAndNeverLeaveADisplayUnrecorded) {
    const int repeats = std::max(1, runs(100) / 20);
    Tally xTray, xCycle, bus, unplugSwitch, unplugCountdown;

    for (int i = 0; i < repeats; ++i) {
        // The X server killed under the tray application, at a different moment each time.
        {
            test::TrayRig rig;
            test::TrayClient client(rig);
            client.startWatcher();
            rig.startOrvane();
            ++xTray.runs;
            ASSERT_FALSE(client.trayItemOf(rig.orvane->pid(), 15s).isEmpty());
            std::this_thread::sleep_for(std::chrono::milliseconds(200 * i));
            rig.xorg.kill();
            if (!endsWithin(*rig.orvane, 15s)) {
                ++xTray.hangs;
                ADD_FAILURE() << "the tray application kept running without its X server";
            }
            count(xTray, rig.orvane->wait(), "the tray application", false);
            rig.orvane.reset();
            xTray.damaged += !defaultsParse(rig);
        }
        // The X server killed while a cycle test has the display switched off.
        {
            test::TrayRig rig;
            const std::string uuid = rig.displayUUID("DUMMY1");
            test::Child cycle({program("Orvane"), "--test-cycle", uuid}, rig.environment());
            ++xCycle.runs;
            std::this_thread::sleep_for(std::chrono::milliseconds(100 + 150 * i));
            rig.xorg.kill();
            if (!endsWithin(cycle, 15s)) {
                ++xCycle.hangs;
                ADD_FAILURE() << "the cycle test kept running without its X server";
            }
            count(xCycle, cycle.wait(), "the cycle test");
            xCycle.damaged += !defaultsParse(rig);
        }
        // The session bus killed under the tray application: it carries on, still switches
        // displays (from the command line's point of view, the recovery record stays true)
        // and still quits on SIGTERM.
        {
            test::TrayRig rig;
            test::TrayClient client(rig);
            client.startWatcher();
            rig.startOrvane();
            ++bus.runs;
            ASSERT_FALSE(client.trayItemOf(rig.orvane->pid(), 15s).isEmpty());
            rig.session.kill();
            std::this_thread::sleep_for(3s);
            if (ended(rig.orvane->pid())) {
                ++bus.trayEnded;
            }
            const auto uuid = rig.displayUUID("DUMMY2");
            count(bus, test::run({program("Orvane"), "--test-cycle", uuid}, rig.environment()),
                  "a cycle test beside it");
            rig.orvane->signal(SIGTERM);
            if (!endsWithin(*rig.orvane, 15s)) {
                ++bus.hangs;
                ADD_FAILURE() << "the tray application did not quit without its session bus";
            }
            count(bus, rig.orvane->wait(), "the tray application");
            rig.orvane.reset();
            bus.damaged += !defaultsParse(rig);
            checkDisplays(bus, rig, {{"DUMMY2", uuid}});
        }
        // A display unplugged right after the tray application was asked to switch it off,
        // and (the next run) during the countdown of the keep-disconnected question.
        for (Tally* tally : {&unplugSwitch, &unplugCountdown}) {
            test::TrayRig rig;
            test::TrayClient client(rig);
            client.startWatcher();
            const std::map<std::string, std::string> uuids = {
                {"DUMMY0", rig.displayUUID("DUMMY0")},
                {"DUMMY1", rig.displayUUID("DUMMY1")},
                {"DUMMY2", rig.displayUUID("DUMMY2")}};
            rig.startOrvane();
            ++tally->runs;
            const QString item = client.trayItemOf(rig.orvane->pid(), 15s);
            ASSERT_FALSE(item.isEmpty());
            std::optional<int> id;
            ASSERT_TRUE(test::eventually([&] {
                id = client.enabledItem(item,
                                        {QStringLiteral("DUMMY1"), QStringLiteral("Disconnect")});
                return id.has_value();
            }));
            client.clickWithoutWaiting(item, *id);
            if (tally == &unplugSwitch) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50 * i));
            } else {
                EXPECT_TRUE(test::eventually([&] { return client.windowShown("Orvane"); }));
                std::this_thread::sleep_for(2s);
            }
            rig.xorg.rig({"unplug", "DUMMY1"});
            std::this_thread::sleep_for(3s);
            rig.xorg.rig({"replug", "DUMMY1"});
            // Past the countdown: the display is back or recorded, the application alive.
            std::this_thread::sleep_for(22s);
            if (ended(rig.orvane->pid())) {
                ++tally->trayEnded;
                ADD_FAILURE() << "the tray application ended";
            }
            checkDisplays(*tally, rig, uuids);
            rig.orvane->signal(SIGTERM);
            if (!endsWithin(*rig.orvane, 15s)) {
                ++tally->hangs;
                ADD_FAILURE() << "the tray application did not quit";
            }
            count(*tally, rig.orvane->wait(), "the tray application");
            rig.orvane.reset();
            tally->damaged += !defaultsParse(rig);
        }
    }
    figures("servers", xTray.text("X killed under the tray") + "; " +
                           xCycle.text("X killed during --test-cycle") + "; " +
                           bus.text("session bus killed") + "; " +
                           unplugSwitch.text("unplugged mid-switch") + "; " +
                           unplugCountdown.text("unplugged during the countdown"));
}

// Every output of `rig`'s KWin lit, or recorded as switched off by Orvane.
void checkKwinOutputs(Tally& tally, test::TrayRig& rig) {
    const auto record = rig.recoveryRecord();
    std::map<std::string, std::string> uuids;
    for (int i = 0; i < 3; ++i) {
        const std::string output = "Virtual-" + std::to_string(i);
        if (!rig.lit(output)) {
            const std::string uuid = rig.displayUUID(output);
            if (std::find(record.begin(), record.end(), uuid) == record.end()) {
                ++tally.lostDisplays;
                ADD_FAILURE() << output << " is dark and not in the recovery record";
            }
        }
    }
}

TEST(ServerTrial, OnKWinProgramsCarryOnWithTheCompositorStartedAgain) {
    const int repeats = std::max(1, runs(100) / 20);
    Tally kwinTray, kwinCycle;

    for (int i = 0; i < repeats; ++i) {
        // KWin killed under the tray application, at a different moment each time, then
        // started again: the application stays, and switches on the new compositor.
        {
            test::TrayRig rig;
            ASSERT_NO_THROW(rig.useKwin(3));
            test::TrayClient client(rig);
            client.startWatcher();
            rig.startOrvane();
            ++kwinTray.runs;
            const QString item = client.trayItemOf(rig.orvane->pid(), 15s);
            ASSERT_FALSE(item.isEmpty());
            std::this_thread::sleep_for(std::chrono::milliseconds(200 * i));
            rig.kwin->killCompositor();
            // The menu asks the displays again while the compositor is gone.
            client.openMenu(item);
            rig.kwin->stop();
            ASSERT_NO_THROW(rig.kwin->start());
            std::optional<int> id;
            const bool offered = test::eventually(
                [&] {
                    id = client.enabledItem(
                        item, {QStringLiteral("Virtual-1"), QStringLiteral("Disconnect")});
                    return id.has_value();
                },
                15s);
            if (ended(rig.orvane->pid())) {
                ++kwinTray.trayEnded;
                ADD_FAILURE() << "the tray application ended with its compositor";
            } else if (!offered) {
                ADD_FAILURE() << "the menu never offered Virtual-1 of the new compositor";
            } else {
                client.clickWithoutWaiting(item, *id);
                if (!test::eventually([&] { return !rig.lit("Virtual-1"); }, 15s)) {
                    ADD_FAILURE() << "the tray application did not switch on the new compositor";
                }
                // Return on the keep-disconnected question: the output comes back, and the
                // application takes its quit request again.
                EXPECT_TRUE(test::eventually([&] { return client.windowShown("Orvane"); }));
                test::run({"xdotool", "key", "Return"}, {{"DISPLAY", rig.xorg.display()}});
                if (!test::eventually([&] { return rig.lit("Virtual-1"); }, 15s)) {
                    ADD_FAILURE() << "Virtual-1 did not come back on the new compositor";
                }
            }
            checkKwinOutputs(kwinTray, rig);
            rig.orvane->signal(SIGTERM);
            if (!endsWithin(*rig.orvane, 15s)) {
                ++kwinTray.hangs;
                ADD_FAILURE() << "the tray application did not quit";
            }
            count(kwinTray, rig.orvane->wait(), "the tray application");
            rig.orvane.reset();
            kwinTray.damaged += !defaultsParse(rig);
        }
        // KWin killed while a cycle test has the display switched off: the cycle test ends,
        // with a sentence, and leaves its files whole. (A new compositor lights every output
        // itself.)
        {
            test::TrayRig rig;
            ASSERT_NO_THROW(rig.useKwin(3));
            const std::string uuid = rig.displayUUID("Virtual-1");
            test::Child cycle({program("Orvane"), "--test-cycle", uuid}, rig.environment());
            ++kwinCycle.runs;
            test::eventually([&] { return !rig.lit("Virtual-1"); }, 5s);
            std::this_thread::sleep_for(std::chrono::milliseconds(50 * i));
            rig.kwin->killCompositor();
            if (!endsWithin(cycle, 15s)) {
                ++kwinCycle.hangs;
                ADD_FAILURE() << "the cycle test kept running without its compositor";
            }
            count(kwinCycle, cycle.wait(), "the cycle test");
            kwinCycle.damaged += !defaultsParse(rig);
            rig.kwin->stop();
            ASSERT_NO_THROW(rig.kwin->start());
            checkKwinOutputs(kwinCycle, rig);
        }
    }
    figures("servers on KWin", kwinTray.text("KWin killed under the tray and started again") +
                                   "; " + kwinCycle.text("KWin killed during --test-cycle"));
}

} // namespace
} // namespace orvane::trials
