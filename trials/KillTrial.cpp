#include "Trial.hpp"

#include "OrvaneCore/PresetRepository.hpp"
#include "support/ControllerRig.hpp"
#include "support/TrayRig.hpp"
#include "support/tray/TrayClient.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <csignal>
#include <random>
#include <thread>

// The tray application killed with SIGKILL at a random moment of a switch (a display
// disconnected from the menu, a preset applied, every display reconnected), then started again
// (or, in a quarter of the runs, `--recover-saved-display` run for each recorded display): every
// display must come back lit where it was, and the presets file and user defaults must still
// parse and hold every key they held. Once with the dummy Xorg's outputs, once with KDE Plasma's
// compositor headless giving the displays (where their order of priority must come back too).

namespace orvane::trials {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class KillTrial : public ::testing::Test, protected test::TrayRig {
protected:
    void trial(bool onKwin);

    void startTray() {
        startOrvane();
        item = client.trayItemOf(orvane->pid(), 15s);
        ASSERT_FALSE(item.isEmpty())
            << "the tray application (" << orvane->pid() << ") showed no icon; registered: "
            << client.registeredItems().join(QStringLiteral(" ")).toStdString();
    }
    // Clicks the menu item at `path` (waiting until it is enabled) and returns at once.
    void clickAt(const std::vector<QString>& path) {
        std::optional<int> id;
        ASSERT_TRUE(test::eventually(
            [&] {
                id = client.enabledItem(item, path);
                return id.has_value();
            },
            15s))
            << path.back().toStdString() << " is not in the menu or not enabled";
        client.clickWithoutWaiting(item, *id);
    }
    std::string output(int index) const {
        return (kwin ? "Virtual-" : "DUMMY") + std::to_string(index);
    }
    std::map<std::string, std::string> places() {
        std::map<std::string, std::string> result;
        if (kwin) {
            for (const auto& listed : kwin->outputs()) {
                result[listed.connector] = listed.active
                                               ? std::to_string(listed.pixelsWide) + "x" +
                                                     std::to_string(listed.pixelsHigh) + "+" +
                                                     std::to_string(listed.origin->x) + "+" +
                                                     std::to_string(listed.origin->y) +
                                                     " priority " + std::to_string(listed.priority)
                                               : "";
            }
            return result;
        }
        for (int i = 0; i < 3; ++i) {
            result[output(i)] = xorg.geometry(output(i));
        }
        return result;
    }
    // Lights what a failed run left dark, for the next run.
    void relight(const std::map<std::string, std::string>& original) {
        for (const auto& [name, place] : original) {
            if (kwin) {
                if (!lit(name)) {
                    kwin->switchOn(name);
                }
            } else if (xorg.geometry(name) != place) {
                const auto size = place.substr(0, place.find('+'));
                const auto x = place.substr(place.find('+') + 1);
                xorg.rig({"light", name, size, x.substr(0, x.find('+')), "0"});
            }
        }
    }
    // The keys of the defaults file; none when it does not parse as a JSON object.
    std::optional<std::set<std::string>> defaultsKeys() {
        try {
            const auto document = nlohmann::json::parse(test::readBytes(defaultsFile()));
            if (!document.is_object()) {
                return std::nullopt;
            }
            std::set<std::string> keys;
            for (const auto& [key, value] : document.items()) {
                keys.insert(key);
            }
            return keys;
        } catch (const std::exception&) {
            return std::nullopt;
        }
    }
    std::optional<PresetCollection> presetsOnDisk() {
        try {
            return PresetRepository::decode(test::readBytes(presetsFile(home.path())));
        } catch (const std::exception&) {
            return std::nullopt;
        }
    }
    // The display number each recorded UUID was last listed under.
    std::map<std::string, std::string> recordedNumbers() {
        std::map<std::string, std::string> numbers;
        try {
            const auto document = nlohmann::json::parse(test::readBytes(defaultsFile()));
            for (const auto& identity :
                 nlohmann::json::parse(document.value("displayIdentities", std::string("[]")))) {
                numbers[identity.at("uuid").get<std::string>()] =
                    std::to_string(identity.at("id").get<long long>());
            }
        } catch (const std::exception&) {
        }
        return numbers;
    }
    void stopTray() {
        if (!orvane) {
            return;
        }
        orvane->signal(SIGKILL);
        orvane->wait();
        orvane.reset();
    }

    test::TrayClient client{*this};
    QString item;
};

TEST_F(KillTrial, EveryDisplayComesBackAndEveryFileParsesAfterAKillAtAnyMomentOfASwitch) {
    trial(false);
}

TEST_F(KillTrial, OnKWinEveryDisplayComesBackAndEveryFileParsesAfterAKillAtAnyMomentOfASwitch) {
    trial(true);
}

void KillTrial::trial(bool onKwin) {
    if (onKwin) {
        ASSERT_NO_THROW(useKwin(3));
    }
    client.startWatcher();
    const auto original = places();
    const std::string uuid2 = displayUUID(output(2));
    ASSERT_FALSE(uuid2.empty());
    fs::create_directories(presetsFile(home.path()).parent_path());
    const PresetCollection presets{{test::disconnecting("Trial", {uuid2})}};
    test::writeBytes(presetsFile(home.path()), PresetRepository::encode(presets));
    startTray();
    ASSERT_TRUE(test::eventually([&] { return defaultsKeys() && defaultsKeys()->size() >= 3; }))
        << "the defaults never held the display names and identities";
    const std::set<std::string> keys = *defaultsKeys();

    const int count = runs(100);
    std::mt19937 random(std::random_device{}());
    // Kills fall anywhere in a switch: in half the runs within its first 60 ms, where the
    // application sends the change to the server and records it, in the other half within
    // 2.5 s, by which time each switch is over (changed and verified). In microseconds.
    std::uniform_int_distribution<int> early(0, 60'000);
    std::uniform_int_distribution<int> anywhere(0, 2'500'000);
    int restored = 0, intact = 0, byCommandLine = 0, lateKills = 0, killedAfterChange = 0;
    for (int run = 0; run < count; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        if (!orvane) {
            startTray();
        }
        const int action = run % 3;
        if (action == 2) {
            // Something dark to reconnect: the preset, applied and left alone.
            clickAt({QStringLiteral("Trial")});
            ASSERT_TRUE(test::eventually([&] { return !lit(output(2)); }, 15s));
            std::this_thread::sleep_for(1500ms);
        }
        const std::vector<std::vector<QString>> paths = {
            {QString::fromStdString(output(1)), QStringLiteral("Disconnect")},
            {QStringLiteral("Trial")},
            {QStringLiteral("Reconnect All Displays")}};
        const int delay = run % 2 == 0 ? early(random) : anywhere(random);
        clickAt(paths[action]);
        std::this_thread::sleep_for(std::chrono::microseconds(delay));
        if (ended(orvane->pid())) {
            ++lateKills;
        }
        stopTray();
        // Whether the switch had reached the server when the application was killed.
        const bool changed = action == 2 ? lit(output(2)) : !lit(output(action == 0 ? 1 : 2));
        killedAfterChange += changed;

        if (run % 4 == 3) {
            ++byCommandLine;
            const auto numbers = recordedNumbers();
            for (const auto& uuid : recoveryRecord()) {
                const auto number = numbers.find(uuid);
                test::run({program("Orvane"), "--recover-saved-display",
                           number == numbers.end() ? "0" : number->second, uuid},
                          environment());
            }
        } else {
            startTray();
        }
        const bool back = test::eventually([&] { return places() == original; }, 15s);
        restored += back;
        if (!back) {
            std::string seen;
            for (const auto& [name, place] : places()) {
                seen += " " + name + " " + (place.empty() ? "dark" : place) + ";";
            }
            ADD_FAILURE() << "action " << action << ", killed after " << delay << " µs:" << seen;
            stopTray();
            relight(original);
        }
        const auto keysAfter = defaultsKeys();
        bool whole = keysAfter &&
                     std::includes(keysAfter->begin(), keysAfter->end(), keys.begin(), keys.end());
        whole = whole && presetsOnDisk() == presets;
        intact += whole;
        if (!whole) {
            ADD_FAILURE() << "files damaged after action " << action << ", killed after " << delay
                          << " µs:\n"
                          << test::readBytes(defaultsFile());
        }
    }
    stopTray();
    figures(onKwin ? "kill on KWin" : "kill",
            "restored " + std::to_string(restored) + "/" + std::to_string(count) +
                ", files intact " + std::to_string(intact) + "/" + std::to_string(count) + " (" +
                std::to_string(byCommandLine) + " recovered from the command line, " +
                std::to_string(count - killedAfterChange) +
                " killed before the switch reached the server, " + std::to_string(lateKills) +
                " already ended)");
}

} // namespace
} // namespace orvane::trials
