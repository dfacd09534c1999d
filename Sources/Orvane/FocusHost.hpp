#pragma once

#include "Orvane/FocusFilterConfiguration.hpp"
#include "Orvane/FocusHostPorts.hpp"
#include "Orvane/FocusSettingsContent.hpp"
#include "OrvaneCore/ErrorLog.hpp"
#include "OrvaneCore/FocusBridge.hpp"

#include <functional>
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

    // The filter's summary of the configuration: "Normal display setup" or the preset's name.
    // Raises the sentence of a configuration or a filter run that failed.
    std::string summary();
    // Opens Focus Settings (or brings it to the front).
    void showSettings();
    // The user's choice in Focus Settings. Stored; while Do Not Disturb is on the filter runs
    // again with it, as a Focus that is on follows its edited filter.
    void choose(const FocusFilterConfiguration& configuration);

    // What Focus Settings shows now.
    FocusSettingsContent settingsContent();

private:
    // The arguments of `perform` for Do Not Disturb `on` under `configuration`.
    static std::vector<std::string> performArguments(bool on,
                                                     const FocusFilterConfiguration& configuration);
    // The selection a run for `on` under `configuration` records (without its time).
    static bool recorded(const FocusBridge::Selection& selection, bool on,
                         const FocusFilterConfiguration& configuration);
    void changed(bool on);
    // Runs `perform` for `on` with the stored configuration; failures are reported.
    void perform(bool on);
    // Runs the filter; a failed run raises what it printed as the sentence.
    std::string runFilter(const std::vector<std::string>& arguments);
    std::vector<FocusSettingsContent::Choice> choices();
    void report(const std::string& sentence);
    void refreshWindow();

    Ports ports_;
    DoNotDisturb* source_;
    // The state last acted on; none before start().
    std::optional<bool> on_;
    std::string problem_;
};

} // namespace orvane
