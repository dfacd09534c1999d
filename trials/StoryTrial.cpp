#include "Trial.hpp"

#include "OrvaneCore/PresetRepository.hpp"
#include "OrvaneCore/Presets.hpp"
#include "support/DisplayRig.hpp"
#include "support/ListedDisplays.hpp"
#include "support/PrivateBus.hpp"
#include "support/RecoveryRecordFile.hpp"
#include "support/TemporaryFiles.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <csignal>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <thread>

// Stories of what users and sessions do to Orvane at once, on each of the four display servers:
// monitors switched off, cycle tests killed at a random moment, recoveries in a random order,
// two commands started together, and the tray application started, given a preset over D-Bus
// and stopped with SIGTERM or SIGKILL. After every step no monitor may be dark without being in
// the recovery record; after every step that ran to its end the lit layout must be the one the
// same set of dark monitors gave before (the layout is a function of the home and the dark set);
// every program must end in time. Each story ends with every recorded monitor recovered and the
// layout as it began. The stories come from a fixed set of seeds (ORVANE_TRIAL_RUNS stories per
// server, 6 by default), so that a run can be repeated.

namespace orvane::trials {
namespace {

using test::DisplayRig;
using test::Finished;
using namespace std::chrono_literals;

constexpr int monitors = 3;

struct Figures {
    int operations = 0;
    int stories = 0;
    int lost = 0;
    int misplaced = 0;
    int hangs = 0;
    std::vector<std::string> seen;
};

class StoryTrial : public ::testing::TestWithParam<DisplayRig::Kind> {
protected:
    void startStory() {
        rig_.reset();
        home_.emplace();
        try {
            rig_ =
                DisplayRig::start(GetParam(), monitors, {"1920x1080", "2560x1440*2", "1680x1050"});
        } catch (const std::exception& error) {
            FAIL() << error.what();
        }
        // The tray application needs a session bus; GNOME's and KDE's rigs bring theirs.
        if (GetParam() == DisplayRig::Kind::x11 || GetParam() == DisplayRig::Kind::wlroots) {
            bus_ = std::make_unique<test::PrivateBus>();
        } else {
            bus_.reset();
        }
        std::filesystem::create_directories(home_->path() / ".config/io.orvane.Orvane");
        test::writeBytes(home_->path() / ".config/io.orvane.Orvane/defaults.json",
                         R"({"hasSeenSettings": true})");
        const auto listing = test::listDisplays(orvane(), environment());
        identities_.assign(monitors, {});
        for (int index = 0; index < monitors; ++index) {
            for (const auto& display : listing.displays) {
                if (rig_->isMonitor(index, display.number, display.name)) {
                    identities_[index] = {display.number, display.uuid};
                }
            }
            ASSERT_FALSE(identities_[index].second.empty())
                << "monitor " << index << " is not listed: " << listing.describe();
        }
        // One preset per monitor, switching it off.
        PresetCollection collection;
        for (int index = 0; index < monitors; ++index) {
            DisplayPreset preset;
            preset.name = "Without " + std::to_string(index);
            preset.disconnectedDisplays = {{identities_[index].second, "Monitor"}};
            collection.presets.push_back(preset);
            presets_.push_back(preset.id.string());
        }
        PresetRepository::standard().write(collection);
        seen_.clear();
        seen_[{}] = layout();
    }

    std::map<std::string, std::string> environment() const {
        auto environment = rig_->environment();
        environment["HOME"] = home_->path().string();
        environment["XDG_CONFIG_HOME"] = (home_->path() / ".config").string();
        environment["XDG_DATA_HOME"] = (home_->path() / ".local/share").string();
        environment["QT_QPA_PLATFORM"] = "offscreen";
        if (bus_) {
            environment["DBUS_SESSION_BUS_ADDRESS"] = bus_->address();
        }
        return environment;
    }
    static std::string orvane() { return program("Orvane"); }

    std::string layout() {
        std::string text;
        for (int index = 0; index < monitors; ++index) {
            text += std::to_string(index) + ": " + rig_->placement(index) + "; ";
        }
        return text;
    }
    std::set<int> dark() {
        std::set<int> result;
        for (int index = 0; index < monitors; ++index) {
            if (rig_->placement(index).empty()) {
                result.insert(index);
            }
        }
        return result;
    }
    std::set<std::string> record() {
        std::set<std::string> uuids;
        for (const auto& uuid : test::recoveryRecordIn(home_->path().string())) {
            if (uuid.is_string()) {
                uuids.insert(uuid.get<std::string>());
            }
        }
        return uuids;
    }
    std::vector<int> recorded() {
        const auto uuids = record();
        std::vector<int> result;
        for (int index = 0; index < monitors; ++index) {
            if (uuids.count(identities_[index].second) != 0) {
                result.push_back(index);
            }
        }
        return result;
    }

    // Starts Orvane with `arguments`.
    std::unique_ptr<test::Child> start(const std::vector<std::string>& arguments) {
        std::vector<std::string> command{orvane()};
        command.insert(command.end(), arguments.begin(), arguments.end());
        ++figures_.operations;
        return std::make_unique<test::Child>(command, environment());
    }
    // Waits for `child` to end within `limit`; a child that does not is a hang, killed.
    std::optional<Finished> finish(test::Child& child, const std::string& what,
                                   std::chrono::milliseconds limit = 30s) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!ended(child.pid()) && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(10ms);
        }
        if (!ended(child.pid())) {
            ++figures_.hangs;
            note("hang: " + what);
            child.signal(SIGKILL);
            child.wait();
            return std::nullopt;
        }
        return child.wait();
    }
    // The first fault of a story comes with the steps that led to it.
    void note(const std::string& text) {
        std::string entry = story_ + ": " + text;
        if (!told_) {
            told_ = true;
            for (const std::string& step : steps_) {
                entry += "\n    after " + step;
            }
        }
        figures_.seen.push_back(entry);
    }

    // After every step: no monitor dark without being recorded; after a step that ran to its
    // end, the layout of this set of dark monitors is the one it was before.
    void check(const std::string& step, bool settled) {
        steps_.push_back(step + ": " + layout());
        const auto uuids = record();
        const std::set<int> now = dark();
        for (const int index : now) {
            if (uuids.count(identities_[index].second) == 0) {
                ++figures_.lost;
                note(step + " left monitor " + std::to_string(index) +
                     " dark and not recorded: " + layout());
            }
        }
        if (!settled) {
            return;
        }
        const std::string placed = layout();
        const auto before = seen_.find(now);
        if (before == seen_.end()) {
            seen_[now] = placed;
        } else if (before->second != placed) {
            ++figures_.misplaced;
            note(step + " gave " + placed + " where this set of dark monitors gave " +
                 before->second);
        }
    }

    // One of the lit monitors, when more than one is lit.
    std::optional<int> litOne(std::mt19937& random) {
        std::vector<int> lit;
        for (int index = 0; index < monitors; ++index) {
            if (!dark().count(index)) {
                lit.push_back(index);
            }
        }
        if (lit.size() < 2) {
            return std::nullopt;
        }
        return lit[random() % lit.size()];
    }

    void disconnect(int index) {
        auto child = start({"--disconnect", identities_[index].second});
        finish(*child, "--disconnect " + std::to_string(index));
        check("--disconnect " + std::to_string(index), true);
    }
    void recover(int index) {
        auto child =
            start({"--recover-saved-display", identities_[index].first, identities_[index].second});
        finish(*child, "--recover-saved-display " + std::to_string(index));
        check("--recover-saved-display " + std::to_string(index), true);
    }
    void killedCycle(std::mt19937& random, int index) {
        auto child = start({"--test-cycle", identities_[index].second});
        std::this_thread::sleep_for(std::chrono::milliseconds(random() % 1500));
        child->signal(SIGKILL);
        child->wait();
        check("--test-cycle " + std::to_string(index) + " killed", false);
    }
    // Two commands started together: a switch-off or cycle test of one monitor and the
    // recovery of a recorded one (or another switch-off).
    void race(std::mt19937& random, int index) {
        const auto marked = recorded();
        std::vector<std::unique_ptr<test::Child>> children;
        std::string what;
        if (random() % 2 == 0) {
            children.push_back(start({"--test-cycle", identities_[index].second}));
            what = "--test-cycle " + std::to_string(index);
        } else {
            children.push_back(start({"--disconnect", identities_[index].second}));
            what = "--disconnect " + std::to_string(index);
        }
        if (!marked.empty()) {
            const int other = marked[random() % marked.size()];
            children.push_back(start(
                {"--recover-saved-display", identities_[other].first, identities_[other].second}));
            what += " with --recover-saved-display " + std::to_string(other);
        } else {
            const int other = (index + 1) % monitors;
            children.push_back(start({"--toggle", identities_[other].second}));
            what += " with --toggle " + std::to_string(other);
        }
        for (auto& child : children) {
            finish(*child, what);
        }
        check(what, true);
    }
    // The tray application: started, a preset applied over D-Bus, then SIGTERM (it puts back
    // what it switched off and ends) or SIGKILL at a random moment.
    void tray(std::mt19937& random) {
        auto application = start({});
        const auto call = [&](const std::string& method, const std::vector<std::string>& args) {
            std::vector<std::string> command{"gdbus",
                                             "call",
                                             "--session",
                                             "--timeout",
                                             "20",
                                             "--dest",
                                             "io.orvane.Orvane",
                                             "--object-path",
                                             "/io/orvane/Orvane",
                                             "--method",
                                             "io.orvane.Orvane.Presets." + method};
            command.insert(command.end(), args.begin(), args.end());
            ++figures_.operations;
            return test::run(command, environment());
        };
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        bool up = false;
        while (!up && !ended(application->pid()) && std::chrono::steady_clock::now() < deadline) {
            up = call("SuggestedEntities", {}).exitCode == 0;
            if (!up) {
                std::this_thread::sleep_for(100ms);
            }
        }
        if (!up) {
            ++figures_.hangs;
            note("the tray application did not come up on the bus");
            application->signal(SIGKILL);
            application->wait();
            check("the tray application's start", false);
            return;
        }
        check("the tray application's launch restore", true);
        const std::string& preset = presets_[random() % presets_.size()];
        const bool killed = random() % 2 == 0;
        std::unique_ptr<test::Child> apply;
        if (killed) {
            // Killed at a random moment of the change.
            std::vector<std::string> command{"gdbus",
                                             "call",
                                             "--session",
                                             "--dest",
                                             "io.orvane.Orvane",
                                             "--object-path",
                                             "/io/orvane/Orvane",
                                             "--method",
                                             "io.orvane.Orvane.Presets.ApplyPreset",
                                             preset};
            ++figures_.operations;
            apply = std::make_unique<test::Child>(command, environment());
            std::this_thread::sleep_for(std::chrono::milliseconds(random() % 1500));
            application->signal(SIGKILL);
            application->wait();
            finish(*apply, "ApplyPreset");
            check("the tray application killed", false);
            return;
        }
        const Finished applied = call("ApplyPreset", {preset});
        check("ApplyPreset", applied.exitCode == 0);
        application->signal(SIGTERM);
        if (finish(*application, "the tray application's quit", 20s)) {
            check("the tray application's quit", true);
        } else {
            check("the tray application's quit", false);
        }
    }

    void story(std::uint32_t seed) {
        story_ = DisplayRig::name(GetParam()) + " seed " + std::to_string(seed);
        std::mt19937 random(seed);
        steps_.clear();
        told_ = false;
        ASSERT_NO_FATAL_FAILURE(startStory());
        ++figures_.stories;
        const int steps = 8 + static_cast<int>(random() % 6);
        for (int step = 0; step < steps; ++step) {
            const auto lit = litOne(random);
            const auto marked = recorded();
            switch (random() % 6) {
            case 0:
                if (lit) {
                    disconnect(*lit);
                }
                break;
            case 1:
                if (lit) {
                    killedCycle(random, *lit);
                }
                break;
            case 2:
                if (!marked.empty()) {
                    recover(marked[random() % marked.size()]);
                }
                break;
            case 3:
            case 4:
                if (lit) {
                    race(random, *lit);
                }
                break;
            default:
                tray(random);
                break;
            }
        }
        // Everything recorded comes back, in a random order, and the layout is the one the
        // story began with.
        for (int round = 0; round < monitors && !recorded().empty(); ++round) {
            auto marked = recorded();
            std::shuffle(marked.begin(), marked.end(), random);
            for (const int index : marked) {
                recover(index);
            }
        }
        if (!dark().empty() || layout() != seen_[{}]) {
            ++figures_.misplaced;
            note("the story ended with " + layout() + " instead of " + seen_[{}] +
                 " (recorded: " + std::to_string(recorded().size()) + ")");
        }
        rig_.reset();
        bus_.reset();
        home_.reset();
    }

    std::optional<test::TemporaryHome> home_;
    std::unique_ptr<DisplayRig> rig_;
    std::unique_ptr<test::PrivateBus> bus_;
    std::vector<std::pair<std::string, std::string>> identities_;
    std::vector<std::string> presets_;
    std::map<std::set<int>, std::string> seen_;
    std::string story_;
    std::vector<std::string> steps_;
    bool told_ = false;
    Figures figures_;
};

TEST_P(StoryTrial, NoDisplayIsLostOrMovedAndEveryProgramEnds) {
    const int stories = runs(6);
    const std::uint32_t base = 1000 * (static_cast<std::uint32_t>(GetParam()) + 1);
    for (int i = 0; i < stories; ++i) {
        presets_.clear();
        ASSERT_NO_FATAL_FAILURE(story(base + static_cast<std::uint32_t>(i)));
    }
    std::ostringstream line;
    line << figures_.operations << " operations in " << figures_.stories << " stories, "
         << figures_.lost << " displays lost, " << figures_.misplaced << " misplaced, "
         << figures_.hangs << " hangs";
    figures("stories " + DisplayRig::name(GetParam()), line.str());
    std::string seen;
    for (const auto& text : figures_.seen) {
        seen += text + "\n";
    }
    EXPECT_EQ(figures_.lost + figures_.misplaced + figures_.hangs, 0) << seen;
}

INSTANTIATE_TEST_SUITE_P(OnEachServer, StoryTrial,
                         ::testing::Values(DisplayRig::Kind::x11, DisplayRig::Kind::gnome,
                                           DisplayRig::Kind::kwin, DisplayRig::Kind::wlroots),
                         [](const auto& info) { return DisplayRig::name(info.param); });

} // namespace
} // namespace orvane::trials
