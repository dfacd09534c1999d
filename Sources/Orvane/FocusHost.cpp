/*
 * Turns changes of Do Not Disturb into runs of the Focus filter's program and builds what Focus
 * Settings shows from further runs of it. start() compares the present state with the last
 * recorded selection, catches up through perform() when they differ, and then hands later reports
 * to changed(). Runs go through runFilter(), which turns a nonzero exit code into an exception.
 * on_ holds the state last acted on, and problem_ the last reported failure, which stays visible
 * until a later success clears it.
 */
#include "Orvane/FocusHost.hpp"

#include "OrvaneCore/Errors.hpp"
#include "OrvaneFocus/FocusFilter.hpp"

#include <nlohmann/json.hpp>

#include <exception>

namespace orvane {

namespace {

const char* const noSource = "Orvane found no Do Not Disturb setting to follow on this desktop; "
                             "Focus works only through “OrvaneFocus perform”.";

// Strips the whole run of trailing line breaks, so "Work\r\n" becomes "Work". Text made of line
// breaks alone becomes empty, which runFilter() takes as a program that gave no reason.
std::string withoutFinalNewline(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
        text.pop_back();
    }
    return text;
}

} // namespace

// Nothing runs before start(). The ports are references and the source is a plain pointer, so what
// they refer to must outlive the host.
FocusHost::FocusHost(Ports ports, DoNotDisturb* source)
    : ports_(std::move(ports)), source_(source) {}

// Without a source on_ stays empty, so choose() stores the configuration but does not run the
// filter.
void FocusHost::start() {
    if (source_ == nullptr) {
        return;
    }
    const bool on = source_->isOn();
    // Set before watching begins, so a first report that repeats this state is ignored by
    // changed().
    on_ = on;
    std::optional<FocusBridge::Selection> last;
    bool readable = true;
    try {
        last = ports_.lastSelection();
    } catch (const std::exception&) {
        // The application reports a damaged selection on its own checks; replacing it here
        // would hide what the user may want to see in it.
        readable = false;
    }
    if (readable) {
        try {
            const auto configuration = ports_.configuration.read();
            // With no selection recorded, the filter counts as having run for "off": a first start
            // with Do Not Disturb off runs nothing, one with it on runs perform.
            const bool current = last ? recorded(*last, on, configuration) : !on;
            if (!current) {
                perform(on);
            }
        } catch (const std::exception& failure) {
            report(failure.what());
        }
    }
    source_->watch([this](bool now) { changed(now); });
}

// Failures are left to the caller; settingsContent() turns them into the window's problem
// sentence.
std::string FocusHost::summary() {
    const auto configuration = ports_.configuration.read();
    std::vector<std::string> arguments = {"summary"};
    if (configuration.presetID) {
        arguments.push_back(configuration.presetID->string());
    }
    return runFilter(arguments);
}

void FocusHost::showSettings() {
    ports_.window.show(settingsContent());
}

// The write comes first because perform() reads the configuration back from storage. When the
// write fails, the filter is not run and the problem is reported.
void FocusHost::choose(const FocusFilterConfiguration& configuration) {
    try {
        ports_.configuration.write(configuration);
        problem_.clear();
        if (on_ == true) {
            perform(true);
        }
    } catch (const std::exception& failure) {
        report(failure.what());
    }
    refreshWindow();
}

FocusSettingsContent FocusHost::settingsContent() {
    FocusSettingsContent content;
    content.source = source_ != nullptr
                         ? "Do Not Disturb is followed through " + source_->description() + "."
                         : noSource;
    // Set before the filter is asked, so that index 0 is valid even when its list cannot be had.
    content.choices = {{std::nullopt, OrvaneFocusFilter::normalSetup}};
    std::string problem;
    // Keeps the first failure: when both the list and the summary fail, the window shows the
    // sentence about the list.
    const auto note = [&](const std::exception& failure) {
        if (problem.empty()) {
            problem = failure.what();
        }
    };
    FocusFilterConfiguration configuration;
    try {
        configuration = ports_.configuration.read();
    } catch (const std::exception& failure) {
        // Without a configuration there is nothing to match or summarise, so the content goes out
        // locked and the filter is not run.
        content.editable = false;
        content.problem = failure.what();
        return content;
    }
    content.restorePrevious = configuration.restorePrevious;
    try {
        content.choices = choices();
    } catch (const std::exception& failure) {
        note(failure);
    }
    // The normal setup has no preset ID and so matches a configuration without one. A configured
    // preset missing from the list leaves chosen at 0.
    for (std::size_t i = 0; i < content.choices.size(); ++i) {
        if (content.choices[i].presetID == configuration.presetID) {
            content.chosen = i;
        }
    }
    try {
        content.summary = summary();
    } catch (const std::exception& failure) {
        note(failure);
    }
    // A failure met while building the content goes before the stored one, but is neither logged
    // nor kept in problem_.
    content.problem = problem.empty() ? problem_ : problem;
    return content;
}

// With preset P and restoring enabled, "on" gives perform --preset P --restore-previous true, and
// "off" gives perform --restore-previous true.
std::vector<std::string>
FocusHost::performArguments(bool on, const FocusFilterConfiguration& configuration) {
    std::vector<std::string> arguments = {"perform"};
    if (on && configuration.presetID) {
        arguments.insert(arguments.end(), {"--preset", configuration.presetID->string()});
    }
    arguments.insert(arguments.end(),
                     {"--restore-previous", configuration.restorePrevious ? "true" : "false"});
    return arguments;
}

bool FocusHost::recorded(const FocusBridge::Selection& selection, bool on,
                         const FocusFilterConfiguration& configuration) {
    // "Off" expects a selection without a preset: if P was recorded and Do Not Disturb has since
    // been turned off, the result is false and start() runs the filter.
    const auto preset = on ? configuration.presetID : std::nullopt;
    return selection.presetID == preset &&
           selection.restorePrevious == configuration.restorePrevious;
}

void FocusHost::changed(bool on) {
    // Sources repeat themselves (a setting written again with its value): only a change of
    // state runs the filter.
    if (on_ == on) {
        return;
    }
    // Stored before the run, so a failed run is not repeated when the source reports the same
    // state again.
    on_ = on;
    perform(on);
}

void FocusHost::perform(bool on) {
    try {
        runFilter(performArguments(on, ports_.configuration.read()));
        problem_.clear();
    } catch (const std::exception& failure) {
        report(failure.what());
    }
    refreshWindow();
}

// On success the error output is ignored. Exit code 3 with empty error output raises "The Focus
// filter ended with exit code 3 and gave no reason."
std::string FocusHost::runFilter(const std::vector<std::string>& arguments) {
    const FocusFilterRun run = ports_.filter.run(arguments);
    if (run.exitCode != 0) {
        const std::string said = withoutFinalNewline(run.err);
        throw Error(said.empty() ? "The Focus filter ended with exit code " +
                                       std::to_string(run.exitCode) + " and gave no reason."
                                 : said);
    }
    return withoutFinalNewline(run.out);
}

std::vector<FocusSettingsContent::Choice> FocusHost::choices() {
    const std::string listed = runFilter({"suggested"});
    std::vector<FocusSettingsContent::Choice> result = {
        {std::nullopt, OrvaneFocusFilter::normalSetup}};
    const auto unreadable = [] {
        return Error("The Focus filter listed its presets in a form Orvane cannot read.");
    };
    // With exceptions turned off, invalid JSON gives a discarded value, which is not an array and
    // so fails the next check.
    const auto list = nlohmann::json::parse(listed, nullptr, false);
    if (!list.is_array()) {
        throw unreadable();
    }
    for (const auto& entity : list) {
        // The order of the tests matters: looking up a key that a constant JSON object lacks is
        // undefined behaviour. One malformed entry rejects the whole list.
        const auto id = entity.is_object() && entity.contains("id") && entity["id"].is_string()
                            ? Uuid::parse(entity["id"].get<std::string>())
                            : std::nullopt;
        if (!id || !entity.contains("name") || !entity["name"].is_string()) {
            throw unreadable();
        }
        result.push_back({id, entity["name"].get<std::string>()});
    }
    return result;
}

void FocusHost::report(const std::string& sentence) {
    problem_ = sentence;
    ports_.log.error(sentence);
}

// Building the content runs the filter for its list and its summary, so it is skipped while the
// window is closed.
void FocusHost::refreshWindow() {
    if (ports_.window.isOpen()) {
        ports_.window.update(settingsContent());
    }
}

} // namespace orvane
