#include "Trial.hpp"

#include "OrvaneCore/PresetRepository.hpp"
#include "support/ControllerRig.hpp"
#include "support/TrayRig.hpp"
#include "support/tray/TrayClient.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <thread>

// The tray application, holding one display switched off by a preset, while command-line runs
// (--list, --test-cycle and --recover-saved-display on the display the cycle test switches off)
// work on the same user defaults without pause for a minute, and the file is read all the
// while: every read must be a whole document with every key, and hold the entry of the
// display the tray application switched off for as long as that display is dark.

namespace orvane::trials {
namespace {

using namespace std::chrono_literals;

TEST(ConcurrencyTrial, TrayAndCommandLineRunsOnTheSameDefaultsLoseNothing) {
    test::TrayRig rig;
    test::TrayClient client(rig);
    client.startWatcher();
    const std::string uuid1 = rig.displayUUID("DUMMY1");
    const std::string uuid2 = rig.displayUUID("DUMMY2");
    ASSERT_FALSE(uuid1.empty() || uuid2.empty());
    std::filesystem::create_directories(presetsFile(rig.home.path()).parent_path());
    test::writeBytes(presetsFile(rig.home.path()),
                     PresetRepository::encode({{test::disconnecting("Trial", {uuid2})}}));

    rig.startOrvane();
    const QString item = client.trayItemOf(rig.orvane->pid(), 15s);
    ASSERT_FALSE(item.isEmpty());
    std::optional<int> preset;
    ASSERT_TRUE(test::eventually([&] {
        preset = client.enabledItem(item, {QStringLiteral("Trial")});
        return preset.has_value();
    }));
    client.click(item, *preset);
    ASSERT_TRUE(test::eventually([&] { return !rig.lit("DUMMY2"); }, 15s));
    ASSERT_TRUE(test::eventually([&] {
        const auto record = rig.recoveryRecord();
        return std::find(record.begin(), record.end(), uuid2) != record.end();
    }));
    const auto document = nlohmann::json::parse(test::readBytes(rig.defaultsFile()));
    // The recovery runs bring back DUMMY1 while the cycle test has it off: the two change the
    // same entry of the record, beside the tray application's entry for DUMMY2.
    std::string number1;
    for (const auto& identity :
         nlohmann::json::parse(document.at("displayIdentities").get<std::string>())) {
        if (identity.at("uuid") == uuid1) {
            number1 = std::to_string(identity.at("id").get<long long>());
        }
    }
    ASSERT_FALSE(number1.empty());
    std::set<std::string> keys;
    for (const auto& [key, value] : document.items()) {
        keys.insert(key);
    }

    const char* secondsText = std::getenv("ORVANE_TRIAL_SECONDS");
    const auto length = std::chrono::seconds(secondsText ? std::atoi(secondsText) : 60);
    const auto end = std::chrono::steady_clock::now() + length;
    int heldReads = 0;
    std::atomic<int> commandRuns{0}, crashes{0}, reads{0}, partial{0}, lostKeys{0}, lostEntries{0};
    std::mutex failuresLock;
    std::vector<std::string> failures;
    // Per mode: runs, and the sentences of the runs that failed with one (how often each).
    std::map<std::string, std::pair<int, std::map<std::string, int>>> byMode;
    const auto hammer = [&](std::vector<std::string> command) {
        while (std::chrono::steady_clock::now() < end) {
            const auto result = test::run(command, rig.environment());
            ++commandRuns;
            {
                std::lock_guard lock(failuresLock);
                auto& mode = byMode[command[1]];
                ++mode.first;
                if (result.exitCode == 1) {
                    ++mode.second[result.err.substr(0, result.err.find('\n'))];
                }
            }
            if (result.signal != 0 || (result.exitCode != 0 && !oneSentence(result.err))) {
                ++crashes;
                std::lock_guard lock(failuresLock);
                failures.push_back(command[1] + ": " + std::to_string(result.signal) + " " +
                                   result.err);
            }
        }
    };
    std::vector<std::thread> threads;
    threads.emplace_back(hammer, std::vector<std::string>{program("Orvane"), "--list"});
    threads.emplace_back(hammer,
                         std::vector<std::string>{program("Orvane"), "--test-cycle", uuid1});
    threads.emplace_back(hammer, std::vector<std::string>{
                                     program("Orvane"), "--recover-saved-display", number1, uuid1});
    while (std::chrono::steady_clock::now() < end) {
        ++reads;
        try {
            const auto now = nlohmann::json::parse(test::readBytes(rig.defaultsFile()));
            for (const auto& key : keys) {
                lostKeys += !now.contains(key);
            }
            const auto record = now.value("disconnectedDisplayUUIDs", std::vector<std::string>{});
            // The entry goes only once its display is back on: the clean-up of a failed cycle
            // test brings back every recorded display, the tray application's too.
            if (std::find(record.begin(), record.end(), uuid2) != record.end()) {
                ++heldReads;
            } else if (!rig.lit("DUMMY2")) {
                ++lostEntries;
            }
        } catch (const std::exception& error) {
            ++partial;
            std::lock_guard lock(failuresLock);
            failures.push_back(std::string("read: ") + error.what());
        }
        std::this_thread::sleep_for(10ms);
    }
    for (auto& thread : threads) {
        thread.join();
    }
    const bool trayAlive = !ended(rig.orvane->pid());
    for (const auto& failure : failures) {
        ADD_FAILURE() << failure;
    }
    std::string modes;
    for (const auto& [mode, counts] : byMode) {
        int failed = 0;
        for (const auto& [sentence, times] : counts.second) {
            failed += times;
            std::cout << "  " << mode << " failed " << times << " times: " << sentence << "\n";
        }
        modes += ", " + mode + " " + std::to_string(counts.first) + " (" + std::to_string(failed) +
                 " refused with a sentence)";
    }
    EXPECT_TRUE(trayAlive);
    EXPECT_EQ(crashes, 0);
    EXPECT_EQ(partial, 0);
    EXPECT_EQ(lostKeys, 0);
    EXPECT_EQ(lostEntries, 0);
    EXPECT_TRUE(rig.lit("DUMMY0") && rig.lit("DUMMY1"));
    const auto record = rig.recoveryRecord();
    EXPECT_EQ(rig.lit("DUMMY2"), std::find(record.begin(), record.end(), uuid2) == record.end());
    figures("concurrency",
            std::to_string(length.count()) + " s, " + std::to_string(commandRuns) +
                " command-line runs" + modes + ", " + std::to_string(reads) +
                " reads: " + std::to_string(crashes) + " failed runs, " + std::to_string(partial) +
                " partial documents, " + std::to_string(lostKeys) + " lost keys, " +
                std::to_string(lostEntries) + " reads without the entry of a dark display (" +
                std::to_string(heldReads) + " reads while the tray application's entry was held)" +
                (trayAlive ? "" : ", the tray application ended"));
}

} // namespace
} // namespace orvane::trials
