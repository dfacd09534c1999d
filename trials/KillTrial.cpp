#include "Trial.hpp"

#include "OrvaneCore/PresetRepository.hpp"
#include "Platform/Display/ConnectorNumbers.hpp"
#include "support/ControllerRig.hpp"
#include "support/ListedDisplays.hpp"
#include "support/TrayRig.hpp"
#include "support/WlrootsRig.hpp"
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
// parse and hold every key they held. On the dummy Xorg's RandR, on KDE Plasma's compositor
// headless (where the outputs' order of priority must come back too) and on the wlroots test
// compositor (the menus still on the dummy Xorg).

namespace orvane::trials {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

enum class Server { x11, kwin, wlroots };

class KillTrial : public ::testing::TestWithParam<Server>, protected test::TrayRig {
protected:
    // The displays come from the dummy Xorg, from KWin's virtual outputs, or from the wlroots
    // test compositor: heads of three models, so that the menu names them as the X11 rig's
    // connectors are named.
    void SetUp() override {
        if (GetParam() == Server::kwin) {
            ASSERT_NO_THROW(useKwin(3));
            outputs = {"Virtual-0", "Virtual-1", "Virtual-2"};
            labels = outputs;
            return;
        }
        if (GetParam() != Server::wlroots) {
            return;
        }
        // The rig points this process at the compositor alone; the trial's own clients keep
        // the tray rig's display and buses.
        std::map<std::string, std::optional<std::string>> saved;
        for (const char* name : {"DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "WAYLAND_DISPLAY"}) {
            const char* value = std::getenv(name);
            saved[name] = value != nullptr ? std::optional<std::string>(value) : std::nullopt;
        }
        try {
            wlroots = std::make_unique<test::WlrootsRig>(
                test::WlrootsRig::Compositor::test,
                std::vector<std::string>{"--output", "1920x1080:ACM:Left:S0", "--output",
                                         "1280x1024:ACM:Middle:S1", "--output",
                                         "1680x1050:ACM:Right:S2"});
        } catch (const std::exception& error) {
            FAIL() << error.what();
        }
        for (const auto& [name, value] : saved) {
            if (value) {
                setenv(name.c_str(), value->c_str(), 1);
            } else {
                unsetenv(name.c_str());
            }
        }
        waylandDisplay = wlroots->socket();
        outputs = {"HEADLESS-1", "HEADLESS-2", "HEADLESS-3"};
        labels = {"Left", "Middle", "Right"};
    }
    std::string placeOf(const std::string& output) {
        if (kwin) {
            for (const auto& listed : kwin->outputs()) {
                if (listed.connector == output && listed.active) {
                    return std::to_string(listed.pixelsWide) + "x" +
                           std::to_string(listed.pixelsHigh) + "+" +
                           std::to_string(listed.origin->x) + "+" +
                           std::to_string(listed.origin->y) + " priority " +
                           std::to_string(listed.priority);
                }
            }
            return "";
        }
        return wlroots ? wlroots->placement(output) : xorg.geometry(output);
    }
    bool isLit(const std::string& output) {
        return wlroots ? !placeOf(output).empty() : lit(output);
    }
    // Lights what a failed run left dark, for the next run.
    void relight(const std::map<std::string, std::string>& original) {
        for (const auto& [output, place] : original) {
            if (kwin) {
                if (!lit(output)) {
                    kwin->switchOn(output);
                }
            } else if (!wlroots && xorg.geometry(output) != place) {
                const auto size = place.substr(0, place.find('+'));
                const auto x = place.substr(place.find('+') + 1);
                xorg.rig({"light", output, size, x.substr(0, x.find('+')), "0"});
            }
        }
    }
    std::string uuidOf(const std::string& output) {
        if (!wlroots) {
            return displayUUID(output);
        }
        const auto listing = test::listDisplays(program("Orvane"), environment());
        const auto display =
            listing.numbered(std::to_string(connector_numbers::numberFor(output, {})));
        return display ? display->uuid : std::string();
    }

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
    std::map<std::string, std::string> places() {
        std::map<std::string, std::string> result;
        for (const auto& output : outputs) {
            result[output] = placeOf(output);
        }
        return result;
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
    std::unique_ptr<test::WlrootsRig> wlroots;
    std::vector<std::string> outputs = {"DUMMY0", "DUMMY1", "DUMMY2"};
    // How the menu names each display.
    std::vector<std::string> labels = outputs;
};

TEST_P(KillTrial, EveryDisplayComesBackAndEveryFileParsesAfterAKillAtAnyMomentOfASwitch) {
    client.startWatcher();
    const auto original = places();
    const std::string uuid2 = uuidOf(outputs[2]);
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
            ASSERT_TRUE(test::eventually([&] { return !isLit(outputs[2]); }, 15s));
            std::this_thread::sleep_for(1500ms);
        }
        const std::vector<std::vector<QString>> paths = {
            {QString::fromStdString(labels[1]), QStringLiteral("Disconnect")},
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
        const bool changed =
            action == 2 ? isLit(outputs[2]) : !isLit(action == 0 ? outputs[1] : outputs[2]);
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
            ADD_FAILURE() << "action " << action << ", killed after " << delay << " µs: "
                          << (GetParam() == Server::x11 ? xorg.xrandr()
                                                        : testing::PrintToString(places()));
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
    figures(GetParam() == Server::kwin      ? "kill on KWin"
            : GetParam() == Server::wlroots ? "kill on wlroots"
                                            : "kill",
            "restored " + std::to_string(restored) + "/" + std::to_string(count) +
                ", files intact " + std::to_string(intact) + "/" + std::to_string(count) + " (" +
                std::to_string(byCommandLine) + " recovered from the command line, " +
                std::to_string(count - killedAfterChange) +
                " killed before the switch reached the server, " + std::to_string(lateKills) +
                " already ended)");
}

INSTANTIATE_TEST_SUITE_P(OnEachServer, KillTrial,
                         ::testing::Values(Server::x11, Server::kwin, Server::wlroots),
                         [](const auto& info) {
                             return info.param == Server::kwin      ? "KWin"
                                    : info.param == Server::wlroots ? "Wlroots"
                                                                    : "X11";
                         });

} // namespace
} // namespace orvane::trials
