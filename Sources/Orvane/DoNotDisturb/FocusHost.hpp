#pragma once

#include "Orvane/DoNotDisturb/FocusFilterConfiguration.hpp"
#include "Orvane/DoNotDisturb/FocusHostPorts.hpp"
#include "Orvane/DoNotDisturb/FocusSettingsContent.hpp"
#include "OrvaneCore/ErrorLog.hpp"
#include "OrvaneCore/FocusBridge.hpp"

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orvane {

// Runs the Focus filter for the desktop's Do Not Disturb, as an operating system runs a Focus
// filter for its Focus: it keeps the filter's configuration, asks the filter for its choices
// and its summary, and runs the filter's `perform` when Do Not Disturb turns on (with the
// configured preset and restore option) or off (without a preset, same restore option). It
// knows the filter only as a program to run; the application then takes the selection the
// filter recorded, as it does for any other run of the filter.
//
// The filter runs beside the event loop, never holding it: one run at a time, in the order
// asked, so that a `perform` for "off" never overtakes the one for "on" before it.
//
// Failures never stop it: each is written to the error log and shown in Focus Settings.
class FocusHost {
public:
    struct Ports {
        FocusFilterProgram& filter;
        const FocusFilterConfigurationFile& configuration;
        // The selection the filter recorded last (none: never); raises when it cannot be read.
        std::function<std::optional<FocusBridge::Selection>()> lastSelection;
        FocusSettingsWindow& window;
        ErrorLog& log;
    };

    // `source` is the Do Not Disturb followed; none when the desktop offers none.
    FocusHost(Ports ports, DoNotDisturb* source);
    FocusHost(const FocusHost&) = delete;
    FocusHost& operator=(const FocusHost&) = delete;

    // Starts following Do Not Disturb. Changes made while the application was not running are
    // caught up once: when the last selection is not the one the present state asks for, the
    // filter is run for the present state. A selection that cannot be read is left alone.
    void start();

    // Opens Focus Settings (or brings it to the front) once the filter has said what it offers.
    void showSettings();
    // The user's choice in Focus Settings. Stored; while Do Not Disturb is on the filter runs
    // again with it, as a Focus that is on follows its edited filter.
    void choose(const FocusFilterConfiguration& configuration);

    // The preset Do Not Disturb turns on; none when none is chosen or the settings cannot be
    // read.
    std::optional<Uuid> chosenPreset() const;

    // Whether a run of the filter is going or waiting.
    bool filterBusy() const noexcept { return running_ || !queue_.empty(); }

private:
    using Arguments = std::vector<std::string>;
    // One run of the filter: what it is given, and what follows its output or its failure.
    struct Job {
        Arguments arguments;
        std::function<void(std::string out)> succeeded;
        std::function<void(const std::string& sentence)> failed;
    };

    // The arguments of `perform` for Do Not Disturb `on` under `configuration`.
    static Arguments performArguments(bool on, const FocusFilterConfiguration& configuration);
    // The selection a run for `on` under `configuration` records (without its time).
    static bool recorded(const FocusBridge::Selection& selection, bool on,
                         const FocusFilterConfiguration& configuration);
    // Runs the filter for `on` unless the last selection already is what it asks for.
    void catchUp(bool on);
    void changed(bool on);
    void availabilityChanged();
    // Runs `perform` for `on` with the stored configuration; failures are reported.
    void perform(bool on);
    // Queues a run of the filter. A run that fails gives `failed` what it printed (or why it
    // could not run) as the sentence.
    void runFilter(Arguments arguments, std::function<void(std::string)> succeeded,
                   std::function<void(const std::string&)> failed);
    void next();
    void finished(const Job& job, const FocusFilterRun& run);
    // Gathers what Focus Settings shows now (the filter's choices and summary) and hands it
    // to `ready`.
    void loadContent(std::function<void(FocusSettingsContent)> ready);
    void report(const std::string& sentence);
    void refreshWindow();

    Ports ports_;
    DoNotDisturb* source_;
    // The state last acted on; none before start().
    std::optional<bool> on_;
    std::string problem_;
    std::deque<Job> queue_;
    bool running_ = false;
    // Gone with the host, so that a run ending later touches nothing of it.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace orvane
