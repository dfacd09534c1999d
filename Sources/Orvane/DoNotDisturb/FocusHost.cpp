/*
 * Turns changes of the desktop's Do Not Disturb into queued runs of a filter program, and fills
 * the settings window from that program's output. start() and its two watches lead through
 * catchUp() or changed() to perform(); perform() and loadContent() both queue jobs with
 * runFilter(). next() starts one job at a time, and finished() passes its output or an error
 * sentence to the job's callbacks, which update the window. Shared between these steps are on_,
 * the state last acted on, and problem_, the last reported failure still standing.
 */
#include "Orvane/DoNotDisturb/FocusHost.hpp"

#include "OrvaneCore/Errors.hpp"
#include "OrvaneCore/Translation.hpp"
#include "OrvaneFocus/FocusFilter.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <exception>

namespace orvane {

namespace {

// N_ marks these texts for translation without translating them; _() looks them up where they are
// used.
const char* const deletedChoice = N_("The preset chosen for Do Not Disturb was deleted. Choose "
                                     "another, or “Normal display setup”.");
const char* const deletedName = N_("Deleted preset");

const char* const noSource = N_("Orvane found no Do Not Disturb setting to follow on this "
                                "desktop; Do Not Disturb works only through “OrvaneFocus "
                                "perform”.");
// TRANSLATORS: {source} names the desktop's setting, as "GNOME’s notification setting
// “show-banners”" or "the notification server’s “Inhibited” property".
const char* const followed = N_("Do Not Disturb is followed through {source}.");
// TRANSLATORS: {source} names the desktop's setting, as "GNOME’s notification setting
// “show-banners”" or "the notification server’s “Inhibited” property".
const char* const followedOnceThere = N_("Do Not Disturb will be followed through {source} as "
                                         "soon as it appears; until then nothing is followed.");

std::string withoutFinalNewline(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
        text.pop_back();
    }
    return text;
}

// The choices in what the filter's "suggested" printed.
std::vector<FocusSettingsContent::Choice> parseChoices(const std::string& listed) {
    // The normal setup comes first and has no id, so a configuration without a preset matches it
    // in loadContent().
    std::vector<FocusSettingsContent::Choice> result = {
        {std::nullopt, _(OrvaneFocusFilter::normalSetup)}};
    const auto unreadable = [] {
        return Error(
            _("The Do Not Disturb filter listed its presets in a form Orvane cannot read."));
    };
    // With exceptions turned off, malformed text gives a discarded value, which is no array and so
    // ends in the same error as a wrong shape.
    const auto list = nlohmann::json::parse(listed, nullptr, false);
    if (!list.is_array()) {
        throw unreadable();
    }
    for (const auto& entity : list) {
        // contains() has to come before the index: on a const object, operator[] with a missing
        // key is undefined behaviour.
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

} // namespace

FocusHost::FocusHost(Ports ports, DoNotDisturb* source)
    : ports_(std::move(ports)), source_(source) {}

void FocusHost::start() {
    if (source_ == nullptr) {
        return;
    }
    // Catching up before the watches are set gives on_ a value, so a first notice that merely
    // repeats the state is ignored by changed().
    if (source_->available()) {
        catchUp(source_->isOn());
    }
    source_->watchAvailability([this] { availabilityChanged(); });
    source_->watch([this](bool now) { changed(now); });
}

void FocusHost::availabilityChanged() {
    // A source that appears late (a notification server started after the application) is
    // caught up like one found at the start.
    if (source_->available() && !on_) {
        catchUp(source_->isOn());
    }
    refreshWindow();
}

void FocusHost::catchUp(bool on) {
    // Set before anything below can fail, so later notices are compared with this state even if
    // the catch-up did not work.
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
            // With no selection recorded yet, off counts as already done and runs nothing, while
            // on runs the filter.
            const bool current = last ? recorded(*last, on, configuration) : !on;
            if (!current) {
                perform(on);
            }
        } catch (const std::exception& failure) {
            report(failure.what());
        }
    }
}

std::optional<Uuid> FocusHost::chosenPreset() const {
    try {
        return ports_.configuration.read().presetID;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

void FocusHost::showSettings() {
    loadContent([this](const FocusSettingsContent& content) { ports_.window.show(content); });
}

void FocusHost::choose(const FocusFilterConfiguration& configuration) {
    try {
        ports_.configuration.write(configuration);
        problem_.clear();
        // An empty on_ does not equal true, so before any state is known the choice is only
        // stored. The early return skips the refresh below because perform() refreshes the window
        // itself, whether it succeeds or fails.
        if (on_ == true) {
            perform(true);
            return;
        }
    } catch (const std::exception& failure) {
        report(failure.what());
    }
    refreshWindow();
}

void FocusHost::loadContent(std::function<void(FocusSettingsContent)> ready) {
    struct Loading {
        FocusSettingsContent content;
        std::optional<Uuid> chosen;
        bool listed = false;
        std::string problem;
    };
    // Shared by the callbacks of both runs, which may come after this function has returned.
    const auto loading = std::make_shared<Loading>();
    FocusSettingsContent& content = loading->content;
    content.source = source_ == nullptr
                         ? _(noSource)
                         : formatText(_(source_->available() ? followed : followedOnceThere),
                                      {{"source", source_->description()}});
    // Stays as the only choice if the filter's list cannot be fetched or parsed.
    content.choices = {{std::nullopt, _(OrvaneFocusFilter::normalSetup)}};
    FocusFilterConfiguration configuration;
    try {
        configuration = ports_.configuration.read();
    } catch (const std::exception& failure) {
        content.editable = false;
        content.problem = failure.what();
        // With unreadable settings no filter run is queued, and `ready` is called before this
        // function returns.
        ready(content);
        return;
    }
    content.restorePrevious = configuration.restorePrevious;
    loading->chosen = configuration.presetID;
    const auto note = [loading](const std::string& sentence) {
        // Both runs can fail; the sentence of the earlier one is kept.
        if (loading->problem.empty()) {
            loading->problem = sentence;
        }
    };
    // Queued ahead of "summary", so its callback has already stored the choices or a problem when
    // `done` runs. Only the second run calls `done`, on success and on failure alike, so `ready`
    // is called once per load.
    runFilter(
        {"suggested"},
        [loading, note](const std::string& listed) {
            try {
                loading->content.choices = parseChoices(listed);
                loading->listed = true;
            } catch (const std::exception& failure) {
                note(failure.what());
            }
        },
        note);
    const auto done = [this, loading, ready = std::move(ready)] {
        FocusSettingsContent& shown = loading->content;
        const auto found =
            std::find_if(shown.choices.begin(), shown.choices.end(),
                         [&](const auto& choice) { return choice.presetID == loading->chosen; });
        if (found != shown.choices.end()) {
            // `listed` separates a deleted preset from a list that could not be fetched, where
            // nothing is known about the preset. With two presets listed and neither chosen, the
            // choices are 0 to 2 and the deleted entry becomes 3.
            shown.chosen = static_cast<std::size_t>(found - shown.choices.begin());
        } else if (loading->listed) {
            // The chosen preset was deleted since: the window says so rather than show
            // "Normal display setup" as if it were the choice.
            shown.choices.push_back({loading->chosen, _(deletedName)});
            shown.chosen = shown.choices.size() - 1;
            shown.summary.clear();
            // Replaces a sentence noted from the summary run, which was asked about the deleted
            // preset.
            loading->problem = _(deletedChoice);
        }
        // A problem met during this load takes precedence over the one kept from an earlier run or
        // save.
        shown.problem = loading->problem.empty() ? problem_ : loading->problem;
        ready(shown);
    };
    Arguments summary = {"summary"};
    if (configuration.presetID) {
        summary.push_back(configuration.presetID->string());
    }
    runFilter(
        std::move(summary),
        [loading, done](std::string said) {
            loading->content.summary = std::move(said);
            done();
        },
        [note, done](const std::string& sentence) {
            note(sentence);
            done();
        });
}

FocusHost::Arguments FocusHost::performArguments(bool on,
                                                 const FocusFilterConfiguration& configuration) {
    Arguments arguments = {"perform"};
    // With preset P and restore on, on gives "perform --preset P --restore-previous true" and off
    // gives "perform --restore-previous true".
    if (on && configuration.presetID) {
        arguments.insert(arguments.end(), {"--preset", configuration.presetID->string()});
    }
    arguments.insert(arguments.end(),
                     {"--restore-previous", configuration.restorePrevious ? "true" : "false"});
    return arguments;
}

bool FocusHost::recorded(const FocusBridge::Selection& selection, bool on,
                         const FocusFilterConfiguration& configuration) {
    // Has to mirror performArguments(): if the two disagreed on when a preset applies, catchUp()
    // would repeat a finished run or skip a needed one.
    const auto preset = on ? configuration.presetID : std::nullopt;
    return selection.presetID == preset &&
           selection.restorePrevious == configuration.restorePrevious;
}

void FocusHost::changed(bool on) {
    if (!on_) {
        catchUp(on);
        return;
    }
    // Sources repeat themselves (a setting written again with its value): only a change of
    // state runs the filter.
    if (on_ == on) {
        return;
    }
    // Recorded before the run, so a failed run is not tried again when the source repeats the same
    // state.
    on_ = on;
    perform(on);
}

void FocusHost::perform(bool on) {
    Arguments arguments;
    try {
        // The configuration is read when the run is queued; a choice stored later does not alter
        // arguments already waiting.
        arguments = performArguments(on, ports_.configuration.read());
    } catch (const std::exception& failure) {
        report(failure.what());
        refreshWindow();
        return;
    }
    runFilter(
        std::move(arguments),
        [this](const std::string&) {
            problem_.clear();
            refreshWindow();
        },
        [this](const std::string& sentence) {
            report(sentence);
            refreshWindow();
        });
}

void FocusHost::runFilter(Arguments arguments, std::function<void(std::string)> succeeded,
                          std::function<void(const std::string&)> failed) {
    queue_.push_back({std::move(arguments), std::move(succeeded), std::move(failed)});
    next();
}

void FocusHost::next() {
    if (running_ || queue_.empty()) {
        return;
    }
    running_ = true;
    // Moved out of the queue and shared with the callback, so the job outlives its queue entry
    // until its run has been handled.
    auto job = std::make_shared<Job>(std::move(queue_.front()));
    queue_.pop_front();
    // The weak pointer expires with the host, so it is checked before any member is touched.
    ports_.filter.run(job->arguments,
                      [this, job, alive = std::weak_ptr<bool>(alive_)](const FocusFilterRun& run) {
                          if (alive.expired()) {
                              return;
                          }
                          // Cleared before the job's callbacks, because they may queue further
                          // runs, as a window refresh does. If such a call already started the
                          // next job, the next() below finds running_ set and does nothing.
                          running_ = false;
                          finished(*job, run);
                          next();
                      });
}

void FocusHost::finished(const Job& job, const FocusFilterRun& run) {
    // Checked first: when the run itself failed, its sentence is used and the exit code is not
    // looked at.
    if (run.failure) {
        job.failed(*run.failure);
        return;
    }
    if (run.exitCode != 0) {
        // What the filter wrote to its error output becomes the sentence shown to the user; output
        // of nothing but line ends counts as no reason given.
        const std::string said = withoutFinalNewline(run.err);
        job.failed(said.empty()
                       ? formatText(_("The Do Not Disturb filter ended with exit code {code} and "
                                      "gave no reason."),
                                    {{"code", std::to_string(run.exitCode)}})
                       : said);
        return;
    }
    job.succeeded(withoutFinalNewline(run.out));
}

void FocusHost::report(const std::string& sentence) {
    // Stays for later window loads until a `perform` run succeeds or a new choice is stored.
    problem_ = sentence;
    ports_.log.error(sentence);
}

void FocusHost::refreshWindow() {
    if (ports_.window.isOpen()) {
        loadContent([this](const FocusSettingsContent& content) {
            // Asked again because the window may have been closed while the filter runs were under
            // way.
            if (ports_.window.isOpen()) {
                ports_.window.update(content);
            }
        });
    }
}

} // namespace orvane
