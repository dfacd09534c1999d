/*
 * Drives a FocusHost from a scripted Do Not Disturb switch and checks which filter commands it
 * runs, what it logs and what its settings window is given. A report from the switch makes the
 * host read the configuration file and run the filter; the filter records the selection in the
 * shared folder through the FocusBridge, where the tests read it back. Runs finish inside the call
 * unless a test holds them, which makes queueing visible. The last tests take the configuration
 * file alone: its exact bytes, its defaults and its refusals.
 */
#include "Orvane/DoNotDisturb/FocusHost.hpp"

#include "OrvaneCore/Errors.hpp"
#include "OrvaneFocus/FocusCommandLine.hpp"

#include "support/RecordingPorts.hpp"
#include "support/TemporaryFiles.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>

namespace orvane {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Arguments = std::vector<std::string>;

// Kept in upper case because the tests compare the bytes of the written configuration file, and
// the filter's arguments, with these very strings.
const std::string desk = "16FD2706-8BAF-433B-82EB-8C7FADA847DA";
const std::string sofa = "7C9E6679-7425-40DE-944B-E07FC1F90AE7";
// Left out of the collection the fixture publishes, so it stands for a preset that was deleted.
const std::string gone = "A3BB189E-8BF9-3888-9912-ACE4E6543002";

// The real filter's command line on a real shared folder, run in this process: what the host
// sends and what the filter records are both visible.
class InProcessFilter : public FocusFilterProgram {
public:
    // Only a reference is kept, so the bridge has to outlive the filter.
    explicit InProcessFilter(const FocusBridge& bridge) : bridge_(bridge) {}
    // Runs at once, or, while `holding`, when the test calls `release`.
    void run(const Arguments& arguments, std::function<void(FocusFilterRun)> finished) override {
        // Recorded when the host asks, before the outcome is known: held and failing runs are
        // listed too.
        runs.push_back(arguments);
        // The arguments are copied and the callback moved in because a held body runs after this
        // call has returned. `failure` is read through `this`, so its value counts at the time the
        // body runs, not when the run was asked for.
        auto body = [this, arguments, finished = std::move(finished)] {
            std::ostringstream out;
            std::ostringstream err;
            // The command line expects the program's name first, as in argv; `runs` keeps the
            // arguments without it.
            Arguments all = {"OrvaneFocus"};
            all.insert(all.end(), arguments.begin(), arguments.end());
            const FocusCommandLineContext context{out, err, bridge_,
                                                  [] { return std::chrono::system_clock::now(); }};
            if (failure) {
                // The exit code is 0 here, so the host has to look at the failure itself and not
                // only at the code.
                finished({0, "", "", failure});
                return;
            }
            const int code = runFocusCommandLine(all, context);
            finished({code, out.str(), err.str(), std::nullopt});
        };
        if (holding) {
            held.push_back(std::move(body));
        } else {
            body();
        }
    }
    // Ends the oldest run still going.
    void release() {
        // Needs at least one held run. The body is taken out of the list before it is called,
        // because its callback can make the host start the next run, which appends to `held` while
        // this one is still executing.
        auto body = std::move(held.front());
        held.erase(held.begin());
        body();
    }
    // Only the runs that record a selection.
    std::vector<Arguments> performs() const {
        // Drops the queries made for the settings window, `suggested` and `summary`, so that tests
        // about recording don't depend on whether the window was shown.
        std::vector<Arguments> result;
        for (const auto& run : runs) {
            if (run.front() == "perform") {
                result.push_back(run);
            }
        }
        return result;
    }
    std::vector<Arguments> runs;
    bool holding = false;
    std::vector<std::function<void()>> held;
    // Why every run fails without the filter running, as when it could not start.
    std::optional<std::string> failure;

private:
    const FocusBridge& bridge_;
};

// A switch that speaks only when a test makes it. Registering a callback reports nothing by
// itself, so a host has to ask isOn() to learn the state at launch. Calling `report` directly
// leaves `on` as it was. Each callback is empty until the host registers it, and calling an empty
// one throws.
class ScriptedDoNotDisturb : public DoNotDisturb {
public:
    std::string description() const override { return "the test’s switch"; }
    bool available() const override { return present; }
    bool isOn() const override { return on; }
    void watch(std::function<void(bool)> changed) override { report = std::move(changed); }
    void watchAvailability(std::function<void()> changed) override {
        availability = std::move(changed);
    }
    // The source's server appears (or goes) with Do Not Disturb `now`.
    void appear(bool now) {
        // Both fields are set before the callbacks, so a host that asks available() or isOn() from
        // inside one sees the new state. The host hears of the same state twice, first by
        // availability and then by report, and must act on it once.
        present = true;
        on = now;
        availability();
        report(now);
    }
    bool present = true;
    bool on = false;
    std::function<void(bool)> report;
    std::function<void()> availability;
};

// Keeps the content from show() and update() in one list, so `shown.back()` is what the user would
// see now. Nothing sets `open` back to false: once shown, the window stays open for later hosts in
// the same test.
class RecordingWindow : public FocusSettingsWindow {
public:
    void show(const FocusSettingsContent& content) override {
        open = true;
        shown.push_back(content);
    }
    bool isOpen() const override { return open; }
    void update(const FocusSettingsContent& content) override { shown.push_back(content); }
    bool open = false;
    std::vector<FocusSettingsContent> shown;
};

class FocusHostTest : public ::testing::Test {
protected:
    // The order of publishing fixes the indexes the tests expect in the choice list: 0 is the
    // normal setup, 1 is Desk and 2 is Sofa.
    FocusHostTest() {
        PresetCollection collection;
        collection.presets = {{*Uuid::parse(desk), "Desk", {}}, {*Uuid::parse(sofa), "Sofa", {}}};
        bridge.publish(collection);
    }

    FocusHost& host(bool withSource = true) {
        // emplace destroys an earlier host before building the new one, so a loop gets a fresh
        // host on the same ports, and a reference returned before is no longer valid.
        // Configuration, switch, window and log carry over between hosts.
        host_.emplace(FocusHost::Ports{filter, configuration, [&] { return bridge.selection(); },
                                       window, log},
                      withSource ? &dnd : nullptr);
        return *host_;
    }
    void configure(std::optional<std::string> preset, bool restore) {
        configuration.write({preset ? Uuid::parse(*preset) : std::nullopt, restore});
    }
    void recordSelection(std::optional<std::string> preset, bool restore) {
        // Written straight to the bridge, so an earlier selection exists without a run being
        // recorded in the filter.
        bridge.select({preset ? Uuid::parse(*preset) : std::nullopt, restore, 1});
    }
    // Turning on without a preset has no `--preset` and so gives the same command line as `off`;
    // tests use `off` for both.
    static Arguments on(const std::string& preset, const std::string& restore) {
        return {"perform", "--preset", preset, "--restore-previous", restore};
    }
    static Arguments off(const std::string& restore) {
        return {"perform", "--restore-previous", restore};
    }

    // The order of these members matters. They are destroyed in reverse, so the host goes first
    // while its ports still exist, the filter goes before the bridge it refers to, and the folder
    // goes last.
    test::TemporaryHome folder;
    FocusBridge bridge{folder.path() / "shared", nullptr};
    InProcessFilter filter{bridge};
    FocusFilterConfigurationFile configuration{folder.path() / "config/focus-filter.json"};
    ScriptedDoNotDisturb dnd;
    RecordingWindow window;
    test::RecordingErrorLog log;
    std::optional<FocusHost> host_;
};

// At launch the host compares the recorded selection with what the switch and the configuration
// ask for now. While on, a different preset or restore option calls for a run; while off, only a
// selection that still names a preset does. With no selection recorded, off is already right and
// nothing runs.
TEST_F(FocusHostTest, AtLaunchTheFilterRunsOnceWhenTheLastSelectionIsNotWhatDoNotDisturbAsksFor) {
    struct Case {
        const char* label;
        bool on;
        std::optional<std::string> configured;
        bool restore;
        // The selection file: none, or the preset (empty for none) and restore option.
        std::optional<std::pair<std::string, bool>> last;
        std::vector<Arguments> performs;
    };
    const std::vector<Case> cases = {
        {"off, never selected", false, desk, true, std::nullopt, {}},
        {"on, never selected", true, desk, true, std::nullopt, {on(desk, "true")}},
        {"on, already selected", true, desk, true, std::pair{desk, true}, {}},
        {"on, another preset chosen since",
         true,
         sofa,
         true,
         std::pair{desk, true},
         {on(sofa, "true")}},
        {"on, restore option changed since",
         true,
         desk,
         false,
         std::pair{desk, true},
         {on(desk, "false")}},
        {"ended while not running", false, desk, true, std::pair{desk, true}, {off("true")}},
        {"off, already ended", false, desk, false, std::pair{"", false}, {}},
        {"on without a preset, already selected",
         true,
         std::nullopt,
         true,
         std::pair{"", true},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        filter.runs.clear();
        // Takes away what the previous case recorded. Removing a file that doesn't exist is no
        // error, so the first pass is fine too.
        std::filesystem::remove(folder.path() / "shared/selection.json");
        configure(c.configured, c.restore);
        if (c.last) {
            recordSelection(c.last->first.empty() ? std::nullopt : std::optional(c.last->first),
                            c.last->second);
        }
        // Set before start(), since the switch doesn't call back on its own to tell the state at
        // launch.
        dnd.on = c.on;
        host().start();
        EXPECT_EQ(filter.performs(), c.performs);
        const auto after = bridge.selection();
        if (!c.performs.empty()) {
            ASSERT_TRUE(after.has_value());
            // `configured` is dereferenced only when the case is on and expects a run. A new case
            // of that kind without a preset would need another check here.
            EXPECT_EQ(after->presetID, c.on ? Uuid::parse(*c.configured) : std::nullopt);
            EXPECT_EQ(after->restorePrevious, c.restore);
        }
        EXPECT_THAT(log.entries, IsEmpty());
        EXPECT_TRUE(dnd.report) << "Do Not Disturb is not followed after the launch";
    }
}

TEST_F(FocusHostTest, ASelectionThatCannotBeReadIsLeftForTheApplicationToReport) {
    configure(desk, true);
    const auto file = folder.path() / "shared/selection.json";
    std::filesystem::create_directories(file.parent_path());
    // The preset is a number instead of a string, so the host can't tell what was selected last.
    // It runs nothing, although Do Not Disturb is on, and leaves the bytes alone.
    test::writeBytes(file, R"({"presetID": 7})");
    dnd.on = true;
    host().start();
    EXPECT_THAT(filter.runs, IsEmpty());
    EXPECT_EQ(test::readBytes(file), R"({"presetID": 7})");
    // Later changes are followed as usual.
    dnd.report(false);
    dnd.report(true);
    // The switch was on at launch, so the report of off counts as a change even though the launch
    // itself ran nothing.
    EXPECT_THAT(filter.performs(), ElementsAre(off("true"), on(desk, "true")));
}

TEST_F(FocusHostTest, OnRunsTheFilterWithThePresetOffWithoutItAndRepeatsAreIgnored) {
    configure(sofa, false);
    host().start();
    // Of the five reports the first, third and fifth change the state, which gives three runs.
    for (bool state : {true, true, false, false, true}) {
        dnd.report(state);
    }
    EXPECT_EQ(filter.performs(),
              (std::vector<Arguments>{on(sofa, "false"), off("false"), on(sofa, "false")}));
    const auto last = bridge.selection();
    ASSERT_TRUE(last.has_value());
    EXPECT_EQ(last->presetID, Uuid::parse(sofa));
    EXPECT_FALSE(last->restorePrevious);

    // No file yet: no preset, restore on.
    std::filesystem::remove(*configuration.file());
    dnd.report(false);
    dnd.report(true);
    // With the defaults, turning on names no preset and restores, which is the command line
    // `off("true")` builds.
    EXPECT_EQ(filter.performs().back(), off("true"));
}

TEST_F(FocusHostTest, ADamagedSettingsFileIsSaidAndNeverReplaced) {
    const auto file = *configuration.file();
    std::filesystem::create_directories(file.parent_path());
    // In order: no JSON at all, not an object, a preset that is no UUID, a missing restore option,
    // and a restore option of the wrong type. `presetID` may be absent, but `restorePrevious` may
    // not.
    const std::vector<std::string> damaged = {
        "", "[]", R"({"presetID": "Desk", "restorePrevious": true})",
        R"({"presetID": ")" + desk + R"("})", R"({"restorePrevious": "yes"})"};
    for (const auto& bytes : damaged) {
        SCOPED_TRACE(bytes);
        test::writeBytes(file, bytes);
        log.entries.clear();
        filter.runs.clear();
        // Starting while off keeps the two readings apart: one at launch, one at the report below.
        // Each logs the problem, hence two entries.
        dnd.on = false;
        auto& h = host();
        h.start();
        dnd.report(true);
        // Nothing is run on a guess.
        EXPECT_THAT(filter.runs, IsEmpty());
        // Said at launch and again when Do Not Disturb turned on.
        ASSERT_EQ(log.entries.size(), 2u);
        EXPECT_EQ(log.entries.back(), log.entries.front());
        // rfind with position 0 only matches at the start, so this checks the opening of the
        // sentence and leaves open the detail after the colon, which depends on the damage.
        EXPECT_EQ(log.entries.front().rfind("The Do Not Disturb settings file “" + file.string() +
                                                "” is not in the expected format: ",
                                            0),
                  0u)
            << log.entries.front();

        h.showSettings();
        ASSERT_FALSE(window.shown.empty());
        EXPECT_FALSE(window.shown.back().editable);
        EXPECT_EQ(window.shown.back().problem, log.entries.front());

        // A choice is refused; the window keeps saying why.
        h.choose({Uuid::parse(desk), true});
        EXPECT_EQ(window.shown.back().problem, log.entries.front());
        // The log gets a sentence about the refused saving, while the window keeps the one about
        // reading, which tells the user what is wrong with the file.
        EXPECT_EQ(log.entries.back(),
                  "Orvane cannot save the Do Not Disturb settings because “" + file.string() +
                      "” cannot be read as a Do Not Disturb settings file; repair or remove it.");
        EXPECT_EQ(test::readBytes(file), bytes);
        EXPECT_THAT(filter.runs, IsEmpty());
    }
}

TEST_F(FocusHostTest, FocusSettingsOffersThePresetsAndStoresTheChoice) {
    auto& h = host();
    h.start();
    h.showSettings();
    ASSERT_EQ(window.shown.size(), 1u);
    // A copy, because later updates append to `shown` and could move its elements, leaving a
    // reference dangling.
    const FocusSettingsContent first = window.shown.back();
    using Choice = FocusSettingsContent::Choice;
    // The choice without a preset comes first, so `chosen` is 0 when nothing is configured and a
    // preset's index is its published position plus one.
    EXPECT_EQ(first.choices, (std::vector<Choice>{{std::nullopt, "Normal display setup"},
                                                  {Uuid::parse(desk), "Desk"},
                                                  {Uuid::parse(sofa), "Sofa"}}));
    EXPECT_EQ(first.chosen, 0u);
    EXPECT_TRUE(first.restorePrevious) << "the restore option defaults to on";
    EXPECT_EQ(first.summary, "Normal display setup");
    EXPECT_EQ(first.source, "Do Not Disturb is followed through the test’s switch.");
    EXPECT_TRUE(first.editable);
    EXPECT_EQ(first.problem, "");

    // Chosen while Do Not Disturb is off: stored, nothing run.
    h.choose({Uuid::parse(sofa), false});
    EXPECT_THAT(filter.performs(), IsEmpty());
    EXPECT_EQ(configuration.read(), (FocusFilterConfiguration{Uuid::parse(sofa), false}));
    EXPECT_EQ(window.shown.back().chosen, 2u);
    EXPECT_EQ(window.shown.back().summary, "Sofa");
    EXPECT_FALSE(window.shown.back().restorePrevious);

    // Chosen while it is on: the Focus follows its edited filter at once.
    dnd.report(true);
    h.choose({Uuid::parse(desk), false});
    // The first run comes from the report and the second from the choice alone, with no further
    // report from the switch.
    EXPECT_EQ(filter.performs(), (std::vector<Arguments>{on(sofa, "false"), on(desk, "false")}));
    EXPECT_EQ(bridge.selection()->presetID, Uuid::parse(desk));
}

TEST_F(FocusHostTest, FailuresOfTheFilterAreLoggedShownAndClearedByTheNextSuccess) {
    // A preset deleted since it was chosen: the filter's summary fails, the choice list is
    // still offered.
    configure(gone, true);
    auto& h = host();
    h.start();
    h.showSettings();
    using Choice = FocusSettingsContent::Choice;
    // Nothing has run or failed to record yet: the switch is off, and the problem comes from
    // preparing the window.
    EXPECT_EQ(window.shown.back().problem, "The preset chosen for Do Not Disturb was deleted. "
                                           "Choose another, or “Normal display setup”.");
    EXPECT_EQ(window.shown.back().summary, "");
    EXPECT_EQ(window.shown.back().choices,
              (std::vector<Choice>{{std::nullopt, "Normal display setup"},
                                   {Uuid::parse(desk), "Desk"},
                                   {Uuid::parse(sofa), "Sofa"},
                                   {Uuid::parse(gone), "Deleted preset"}}));
    // The missing preset is added after the published ones, at index 3, so the window can show it
    // as chosen instead of falling back to index 0.
    EXPECT_EQ(window.shown.back().chosen, 3u) << "shown as the choice, not as the normal setup";
    EXPECT_EQ(h.chosenPreset(), Uuid::parse(gone));

    // The filter cannot record anything: the shared folder is gone.
    FocusBridge broken(std::nullopt, nullptr);
    InProcessFilter failing(broken);
    // The old host goes before the new one takes over the same switch and window.
    host_.reset();
    host_.emplace(
        FocusHost::Ports{failing, configuration, [] { return std::nullopt; }, window, log}, &dnd);
    host_->start();
    dnd.report(true);
    const std::string sentence =
        "The Do Not Disturb shared folder is unavailable. Set HOME to your home folder.";
    EXPECT_THAT(log.entries, ElementsAre(sentence));
    // The first host opened the window and it is still open, so this host has to update it without
    // showSettings() being called.
    EXPECT_EQ(window.shown.back().problem, sentence) << "the open window is brought up to date";

    // Do Not Disturb is on, so the choice is stored and run at once. The stored choice of no
    // preset is also what the next host reads.
    host_->choose({std::nullopt, true});
    EXPECT_EQ(log.entries.size(), 2u) << "running again with the new choice fails again";

    // The same host with a filter that works again.
    host_.reset();
    dnd.on = false;
    host().start();
    dnd.report(true);
    // The launch runs nothing, as the switch is off and the shared folder has no selection. The
    // successful run comes from the report, and it clears the sentence left in the open window.
    EXPECT_EQ(window.shown.back().problem, "");
    EXPECT_EQ(bridge.selection()->presetID, std::nullopt);
}

TEST_F(FocusHostTest, TheFilterRunsWithoutHoldingTheCallerOneRunAtATimeInTheOrderAsked) {
    configure(desk, true);
    auto& h = host();
    h.start();
    // Set after start(), so from here each run waits for its own release(). The tests below step
    // through four: on, off, `suggested` and `summary`.
    filter.holding = true;
    dnd.report(true);
    dnd.report(false);
    h.showSettings();
    // Everything above returned while the first run was still going.
    EXPECT_THAT(filter.runs, ElementsAre(on(desk, "true")));
    EXPECT_TRUE(h.filterBusy());
    EXPECT_THAT(window.shown, IsEmpty());

    filter.release();
    EXPECT_EQ(bridge.selection()->presetID, Uuid::parse(desk));
    // Finishing the first run starts the second from within its callback. Had both been started at
    // once, the older one could have finished last and left Desk selected after Do Not Disturb
    // ended.
    EXPECT_THAT(filter.runs, ElementsAre(on(desk, "true"), off("true")));
    filter.release();
    EXPECT_EQ(bridge.selection()->presetID, std::nullopt) << "the end of Do Not Disturb won";
    // Ends `suggested`, which only starts the `summary` run. The window needs the answers of both,
    // so it opens on the fourth release.
    filter.release();
    EXPECT_THAT(window.shown, IsEmpty()) << "shown before the filter gave its summary";
    filter.release();
    ASSERT_EQ(window.shown.size(), 1u);
    EXPECT_EQ(window.shown.back().summary, "Desk");
    EXPECT_EQ(window.shown.back().chosen, 1u);
    EXPECT_FALSE(h.filterBusy());
    EXPECT_THAT(filter.runs, ElementsAre(on(desk, "true"), off("true"), Arguments{"suggested"},
                                         Arguments{"summary", desk}));

    // A run that could not finish is said like a filter's own failure.
    filter.holding = false;
    filter.failure = "The Do Not Disturb filter “OrvaneFocus” did not finish within 10 seconds.";
    // The last report was off, so this is a change and runs the filter again, now failing at once.
    dnd.report(true);
    EXPECT_THAT(log.entries, ElementsAre(*filter.failure));
    EXPECT_EQ(window.shown.back().problem, *filter.failure);
}

TEST_F(FocusHostTest, ASourceThatAppearsLaterIsFollowedFromThen) {
    configure(desk, true);
    // Absent when the host starts, so the host has to watch for its appearance instead of giving
    // up on it.
    dnd.present = false;
    auto& h = host();
    h.start();
    h.showSettings();
    EXPECT_THAT(filter.performs(), IsEmpty());
    EXPECT_EQ(window.shown.back().source,
              "Do Not Disturb will be followed through the test’s switch as soon as it appears; "
              "until then nothing is followed.");

    // It appears with Do Not Disturb on: caught up once, and the window says it is followed.
    dnd.appear(true);
    // One run, although appear() calls both the availability and the report callback with Do Not
    // Disturb on.
    EXPECT_THAT(filter.performs(), ElementsAre(on(desk, "true")));
    EXPECT_EQ(window.shown.back().source, "Do Not Disturb is followed through the test’s switch.");

    // Gone and back in the same state: nothing runs again; a change is followed.
    dnd.present = false;
    // Tells the host that the source went away. `on` stays true, so the return is no change, and
    // the only new run comes from the report of off.
    dnd.availability();
    dnd.appear(true);
    dnd.report(false);
    EXPECT_THAT(filter.performs(), ElementsAre(on(desk, "true"), off("true")));
}

TEST_F(FocusHostTest, WithoutADoNotDisturbSourceFocusSettingsSaysSoAndNothingRuns) {
    configure(desk, true);
    // The host gets a null pointer for the source.
    auto& h = host(false);
    h.start();
    h.showSettings();
    EXPECT_THAT(filter.performs(), IsEmpty());
    EXPECT_EQ(
        window.shown.back().source,
        "Orvane found no Do Not Disturb setting to follow on this desktop; Do Not Disturb works "
        "only through “OrvaneFocus perform”.");
    // The window's content doesn't depend on a source: the filter is still asked for the summary.
    EXPECT_EQ(window.shown.back().summary, "Desk");
    h.choose({Uuid::parse(sofa), true});
    EXPECT_THAT(filter.performs(), IsEmpty());
}

TEST(FocusFilterConfigurationFile, ReadsWhatItWritesAndTheDefaultsWithoutAFile) {
    test::TemporaryHome folder;
    const auto file = folder.path() / "a/b/focus-filter.json";
    // Neither `a` nor `b` exists yet, so the first write has to create both folders.
    const FocusFilterConfigurationFile store(file);
    EXPECT_EQ(store.read(), FocusFilterConfiguration{});
    EXPECT_FALSE(std::filesystem::exists(file.parent_path())) << "reading creates nothing";

    store.write({Uuid::parse(desk), false});
    EXPECT_EQ(test::readBytes(file), R"({"presetID":")" + desk + R"(","restorePrevious":false})");
    // Only the owner may list or enter the created folder.
    EXPECT_EQ(test::permissions(file.parent_path()), 0700u);
    store.write({std::nullopt, true});
    // Without a preset the key is left out, not written as null; the cases below show that null is
    // read the same way.
    EXPECT_EQ(test::readBytes(file), R"({"restorePrevious":true})");

    struct Case {
        std::string document;
        FocusFilterConfiguration expected;
    };
    std::string lower = desk;
    for (char& c : lower) {
        // The cast to unsigned char is needed because tolower is undefined for negative values,
        // which a plain char may hold.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    // A UUID in lower case equals its upper-case form once parsed, the order of keys doesn't
    // matter, and an unknown key such as `other` is ignored.
    for (const auto& c : std::vector<Case>{
             {R"({"presetID": null, "restorePrevious": false})", {std::nullopt, false}},
             {R"({"restorePrevious": true, "presetID": ")" + lower + R"(", "other": 1})",
              {Uuid::parse(desk), true}}}) {
        SCOPED_TRACE(c.document);
        test::writeBytes(file, c.document);
        EXPECT_EQ(store.read(), c.expected);
    }

    // With no path, reading still gives the defaults, but writing has to throw, since the choice
    // would otherwise be lost without a word.
    const FocusFilterConfigurationFile nowhere(std::nullopt);
    EXPECT_EQ(nowhere.read(), FocusFilterConfiguration{});
    try {
        nowhere.write({});
        // Reached only when write() returns; without it a store that silently did nothing would
        // pass.
        ADD_FAILURE() << "a store without a place wrote";
    } catch (const Error& error) {
        EXPECT_STREQ(error.what(), "Orvane cannot save the Do Not Disturb settings because neither "
                                   "XDG_CONFIG_HOME nor HOME is set to a folder.");
    }
}

TEST(FocusFilterConfigurationFile, StandardFileIsInTheConfigurationFolder) {
    test::TemporaryHome folder;
    // `.config` in the home folder is the XDG default, used when XDG_CONFIG_HOME is not set, so
    // this path holds only while that variable is out of play.
    EXPECT_EQ(FocusFilterConfigurationFile::standardFile(),
              folder.path() / ".config/io.orvane.Orvane/focus-filter.json");
}

} // namespace
} // namespace orvane
