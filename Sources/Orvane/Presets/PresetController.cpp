/*
 * Applies saved presets to the displays, puts earlier setups back, and keeps the preset collection
 * in step with its file and the Focus catalogue. Changes run as coroutines that suspend between
 * steps, so isBusy_ keeps a second one out and generation_ tells a running one that a wake has
 * overtaken it. A successful change made here by the user or by Focus is recorded in
 * lastConfiguration_, which the passes after a wake restore. Setters store a value and then
 * notify.
 */
#include "Orvane/Presets/PresetController.hpp"

#include "OrvaneCore/DisplayTransaction.hpp"
#include "OrvaneCore/Errors.hpp"
#include "OrvaneCore/PresetPlanner.hpp"
#include "OrvaneCore/Translation.hpp"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace orvane {
namespace {

// Not owned here: the destructor clears it when it points to the controller being destroyed.
PresetController* sharedController = nullptr;

} // namespace

std::vector<PresetScreen> presetScreens(const std::vector<Display>& displays) {
    std::vector<PresetScreen> screens;
    screens.reserve(displays.size());
    for (const auto& display : displays) {
        screens.push_back({display.uuid, display.active, display.mirrored});
    }
    return screens;
}

// A missing manager is refused with an exception, but a failed load is not: the controller is
// still made and reports the failure as its message.
PresetController::PresetController(std::unique_ptr<DisplayManager> manager, Clock& clock,
                                   PresetRepository repository, FocusBridge bridge)
    : manager_(std::move(manager)), clock_(clock), repository_(std::move(repository)),
      bridge_(std::move(bridge)) {
    if (!manager_) {
        throw std::invalid_argument("PresetController needs a display manager.");
    }
    try {
        setCollection(repository_.load());
    } catch (const Error& error) {
        // Kept so that ensureCollectionWritable() can raise it again for later attempts to save or
        // remove.
        loadError_ = std::current_exception();
        setMessage(
            formatText(_("Could not load presets: {reason}"), {{"reason", error.message()}}));
    }
    // After a failed load the collection in memory is not what the file holds, so it is not
    // published.
    if (!loadError_) {
        publishFocusCatalogue();
    }
    refreshDisplays();
}

PresetController::~PresetController() {
    if (sharedController == this) {
        sharedController = nullptr;
    }
    // The wake task may be waiting on the clock; cancelled, it ends at its next resume, and the
    // lifetime token (released with the members) keeps it from touching this object.
    wakeTask_.cancel();
}

PresetController& PresetController::shared() {
    if (sharedController == nullptr) {
        throw std::logic_error("The preset controller has not been set up.");
    }
    return *sharedController;
}

bool PresetController::hasShared() noexcept {
    return sharedController != nullptr;
}

void PresetController::setShared(PresetController* controller) noexcept {
    sharedController = controller;
}

// The value is stored before the notification, so code that runs on it reads the new one. The
// other setters keep the same order.
void PresetController::setBusy(bool busy) {
    isBusy_ = busy;
    notify(Field::isBusy);
}

// Called at the start of apply() and focusChanged(), before they touch any state.
void PresetController::refuseWhileQuitting() const {
    if (quitting_) {
        throw DisplayError(_("Orvane is quitting and makes no more display changes."));
    }
}

void PresetController::setMessage(std::optional<std::string> message) {
    message_ = std::move(message);
    notify(Field::message);
}

void PresetController::setCollection(PresetCollection collection) {
    collection_ = std::move(collection);
    notify(Field::collection);
}

void PresetController::setDisplays(std::vector<Display> displays) {
    displays_ = std::move(displays);
    notify(Field::displays);
}

void PresetController::setActivePreset(std::optional<Uuid> preset) {
    activePreset_ = preset;
    notify(Field::activePreset);
}

void PresetController::setFocusActive(bool active) {
    focusActive_ = active;
    notify(Field::focusActive);
}

// Reads the displays afresh on each call; the transactions use it to see what their steps have
// done.
std::vector<PresetScreen> PresetController::screenStates() {
    return PresetTopology::canonicalScreens(presetScreens(manager_->displays()));
}

// When the displays cannot be read, the configuration recorded before stays in place and the
// failure becomes the message.
void PresetController::recordConfiguration() {
    try {
        lastConfiguration_ = PresetTopology::states(screenStates());
    } catch (const Error& error) {
        setMessage(error.message());
    }
}

// For displays already read; unlike the overload above, it leaves errors to the caller.
void PresetController::recordConfiguration(const std::vector<Display>& displays) {
    lastConfiguration_ =
        PresetTopology::states(PresetTopology::canonicalScreens(presetScreens(displays)));
}

void PresetController::refreshDisplays() {
    try {
        auto displays = manager_->displays();
        // Set before setDisplays() notifies. After a failed read the flag is false while displays_
        // keeps its earlier list.
        displaysRead_ = true;
        setDisplays(std::move(displays));
    } catch (const Error& error) {
        displaysRead_ = false;
        setMessage(error.message());
    }
}

// A failure here becomes a message and is not raised, because save() and remove() have already
// written the presets file by then.
void PresetController::publishFocusCatalogue() {
    try {
        bridge_.publish(collection_);
    } catch (const Error& error) {
        setMessage(
            formatText(_("Presets are saved, but Do Not Disturb could not refresh: {reason}"),
                       {{"reason", error.message()}}));
    }
}

// Called for changes the user makes, before the controller becomes busy. The wake passes still to
// come are cancelled, and the Focus session and active preset are dropped before the outcome of
// the change is known.
void PresetController::manualOverride() {
    wakeTask_.cancel();
    focus_.override();
    setFocusActive(false);
    setActivePreset(std::nullopt);
}

// Requests the change, then polls until the display reports it. The UUID is taken by value because
// the coroutine still needs it after suspending, when a caller's string might be gone.
Task<void> PresetController::set(bool enabled, std::string uuid) {
    manager_->setEnabled(enabled, uuid);
    for (int check = 0; check < checkCount; ++check) {
        // Outside the try block, so the Cancelled of a stopped wait leaves the coroutine at once.
        co_await sleep(clock_, checkInterval);
        try {
            manager_->verifyEnabled(enabled, uuid);
            // Handled ahead of Error, so a display that was detached ends the polling immediately.
            co_return;
        } catch (const DisplayDetachedError&) {
            throw;
        } catch (const Error&) {
            // Not reported yet; look again after the next wait.
        }
    }
    // One last look after the final check, this time letting the error out. With a count of 3 that
    // makes at most four verifications.
    manager_->verifyEnabled(enabled, uuid);
}

// The lambda is an ordinary function that returns the task of set(). That task holds its own
// arguments, so the lambda need not outlive the call, but the controller must.
DisplayTransaction::SetStep PresetController::setStep() {
    return [this](DisplayChange change) { return set(change.enabled, std::move(change.uuid)); };
}

// Whatever can refuse the request comes first: quitting, another change, a deleted preset, a
// failed reading or plan. With fromFocus the Focus session and the wake passes are left alone.
Task<void> PresetController::apply(Uuid presetID, bool fromFocus) {
    refuseWhileQuitting();
    if (isBusy_) {
        throw PresetError(_("Another display change is in progress. Try again shortly."));
    }
    const auto found =
        std::find_if(collection_.presets.begin(), collection_.presets.end(),
                     [&](const DisplayPreset& preset) { return preset.id == presetID; });
    if (found == collection_.presets.end()) {
        throw PresetError(_("This preset was deleted. Choose another in Do Not Disturb Settings."));
    }
    // A copy: the collection may change while the change is under way.
    const DisplayPreset preset = *found;
    // This one reading serves the plan, the transaction's starting states and the count of missing
    // displays below.
    const auto screens = presetScreens(manager_->displays());
    auto changes = PresetPlanner::plan(preset, screens);
    // Nothing has changed up to here, and nothing has suspended since the busy check.
    if (!fromFocus) {
        manualOverride();
    }
    setBusy(true);
    // wakeRecovery() raises generation_, so once the two differ the transaction is told that it
    // has been overtaken.
    const std::int64_t token = generation_;
    std::exception_ptr failure;
    try {
        // Made outside the co_await: g++ 12 mishandles temporaries (such as lambdas turned
        // into std::function) in the arguments of a call inside a co_await expression.
        Task<void> transaction = DisplayTransaction::apply(
            std::move(changes), PresetTopology::states(screens), setStep(),
            [this] { return screenStates(); }, [this, token] { return generation_ != token; },
            [this] { (void)manager_->restoreOwned(); });
        co_await std::move(transaction);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // After a failure no preset can be claimed as active. Busy is released before the
        // exception goes on, or later changes would be refused.
        setActivePreset(std::nullopt);
        setBusy(false);
        refreshDisplays();
        std::rethrow_exception(failure);
    }

    recordConfiguration();
    setActivePreset(preset.id);
    // Counts displays the preset saves as disconnected that were not attached at the start. Two
    // saved with one of them attached gives 1 and the singular sentence.
    std::size_t missing = 0;
    for (const auto& [uuid, name] : preset.disconnectedDisplays) {
        const bool attached = std::any_of(screens.begin(), screens.end(),
                                          [&](const PresetScreen& s) { return s.uuid == uuid; });
        if (!attached) {
            ++missing;
        }
    }
    if (missing == 0) {
        setMessage(formatText(_("Applied {name}."), {{"name", preset.name}}));
    } else {
        setMessage(formatText(
            plural("Applied {name}. {count} saved display is not attached.",
                   "Applied {name}. {count} saved displays are not attached.",
                   static_cast<unsigned long>(missing)),
            {{"name", preset.name}, {"count", formatNumber(static_cast<long>(missing))}}));
    }
    setBusy(false);
    refreshDisplays();
}

// manualOverride() runs before the restoration, so the Focus session and active preset stay
// cleared even if restoring fails.
Task<void> PresetController::restoreSetup(DisplaySetup setup) {
    if (isBusy_) {
        throw PresetError(_("Another display change is in progress. Try again shortly."));
    }
    manualOverride();
    setBusy(true);
    const std::int64_t token = generation_;
    std::exception_ptr failure;
    try {
        Task<void> restoration = DisplayTransaction::restore(
            std::move(setup), setStep(), [this] { return screenStates(); },
            [this, token] { return generation_ != token; });
        co_await std::move(restoration);
    } catch (...) {
        failure = std::current_exception();
    }
    // Unlike the transaction in apply(), the restoration gets no step that calls restoreOwned(),
    // so it is called here while the controller is still busy.
    if (failure) {
        (void)manager_->restoreOwned();
        setBusy(false);
        refreshDisplays();
        std::rethrow_exception(failure);
    }
    recordConfiguration();
    setMessage(_("Put back the display setup from before."));
    setBusy(false);
    refreshDisplays();
}

// The stored load error is raised again so that a file that could not be loaded is not overwritten
// with the collection in memory.
void PresetController::ensureCollectionWritable() const {
    if (isBusy_) {
        throw PresetError(_("Wait for the display change to finish."));
    }
    if (loadError_) {
        std::rethrow_exception(loadError_);
    }
}

void PresetController::save(DisplayPreset preset) {
    ensureCollectionWritable();
    // Taken before the preset is moved away; the stored entry is looked up by it below.
    const Uuid id = preset.id;
    PresetCollection copy = collection_;
    copy.save(std::move(preset));
    // The changed copy reaches the file before it replaces collection_. If the rules or the write
    // fail, memory still holds the earlier collection.
    repository_.write(copy);
    setCollection(std::move(copy));
    // The name as stored: saving trims it.
    const auto saved = std::find_if(collection_.presets.begin(), collection_.presets.end(),
                                    [&](const DisplayPreset& p) { return p.id == id; });
    setMessage(formatText(_("Saved {name}."), {{"name", saved->name}}));
    publishFocusCatalogue();
}

void PresetController::remove(Uuid presetID) {
    ensureCollectionWritable();
    PresetCollection copy = collection_;
    copy.remove(presetID);
    repository_.write(copy);
    setCollection(std::move(copy));
    // The displays stay as they are; only the mark of the active preset goes.
    if (activePreset_ == presetID) {
        setActivePreset(std::nullopt);
    }
    setMessage(_("Preset deleted."));
    publishFocusCatalogue();
}

// Three cases: the same preset again updates the restore option, no preset ends the session, and
// another preset is applied. With A current, a call for A changes no display, while a call for B
// runs apply().
Task<void> PresetController::focusChanged(std::optional<Uuid> presetID, bool restoreOnExit) {
    refuseWhileQuitting();
    if (isBusy_) {
        throw PresetError(_("A display change is in progress. Do Not Disturb will retry shortly."));
    }
    if (presetID == focus_.currentPreset) {
        focus_.updateRestore(restoreOnExit);
        co_return;
    }
    if (!presetID) {
        // The Focus has ended; the restore option stored in the session decides.
        if (const auto setup = focus_.restoration()) {
            setBusy(true);
            const std::int64_t token = generation_;
            std::exception_ptr failure;
            try {
                Task<void> restoration = DisplayTransaction::restore(
                    *setup, setStep(), [this] { return screenStates(); },
                    [this, token] { return generation_ != token; });
                co_await std::move(restoration);
            } catch (...) {
                failure = std::current_exception();
            }
            if (failure) {
                // The session stays as it is, so that the next call tries again.
                (void)manager_->restoreOwned();
                setBusy(false);
                refreshDisplays();
                std::rethrow_exception(failure);
            }
            setMessage(_("Restored the display setup from before Do Not Disturb."));
            setBusy(false);
            refreshDisplays();
        }
        // Runs whether or not a setup was restored, so that a later wake brings back the displays
        // as they are at the end of the session.
        recordConfiguration();
        focus_.exited();
        setFocusActive(false);
        setActivePreset(std::nullopt);
        co_return;
    }
    const Uuid preset = *presetID;
    // Read before apply(), since afterwards it would describe the preset itself.
    const DisplaySetup original = PresetTopology::states(presetScreens(manager_->displays()));
    // If this raises, the session is not entered and its current preset stays the same, so a
    // repeated call with this preset tries again.
    co_await apply(preset, true);
    focus_.entered(preset, original, restoreOnExit);
    setFocusActive(true);
}

// Raising the generation first makes a change that is already running see itself as overtaken. The
// new task gets the raised value as its token.
void PresetController::wakeRecovery() {
    ++generation_;
    wakeTask_.cancel();
    wakeTask_ = start(wakePasses(lifetime_, this, generation_));
}

Task<void> PresetController::wakePasses(std::weak_ptr<Lifetime> lifetime,
                                        PresetController* controller, std::int64_t token) {
    // The task holds the controller weakly: everything after a wait first asks whether it still
    // exists. The destructor cancels the task, so a wait it is in then ends with Cancelled,
    // which ends the task quietly.
    //
    // A newer wake bumps the generation and replaces this task; a takeover cancels the task
    // that `wakeTask_` still holds. Either way this task counts as cancelled.
    const auto overtaken = [&lifetime, controller, token] {
        return lifetime.expired() || controller->generation_ != token ||
               controller->wakeTask_.isCancelled();
    };
    // Fetched once, so that the waits below do not reach through a controller that may have been
    // destroyed.
    Clock& clock = controller->clock_;
    // A pass that succeeds does not end the task: the next one follows after its own delay,
    // counted from the end of this pass.
    for (const auto delay : wakePassDelays) {
        co_await sleep(clock, delay);
        // A quit that has begun may still be given up; the pass runs after that.
        while (!lifetime.expired() && (controller->isBusy_ || controller->quitting_)) {
            co_await sleep(clock, busyPollInterval);
        }
        // Asked after the busy wait, during which a newer wake or a user's change may have come.
        // Nothing suspends between this check and setBusy(true), so no other change can slip in.
        if (overtaken()) {
            co_return;
        }
        controller->setBusy(true);
        std::exception_ptr failure;
        try {
            // The configuration is read anew for each pass, so a preset that Focus applied between
            // two passes is what the later pass restores.
            Task<void> restoration = DisplayTransaction::restore(
                controller->lastConfiguration_, controller->setStep(),
                [controller] { return controller->screenStates(); },
                [controller, token] {
                    return controller->generation_ != token || controller->wakeTask_.isCancelled();
                });
            co_await std::move(restoration);
        } catch (...) {
            failure = std::current_exception();
        }
        if (lifetime.expired()) {
            co_return;
        }
        // Released before asking whether the pass was overtaken; otherwise the task of a newer
        // wake would keep polling a controller that stays busy.
        controller->setBusy(false);
        controller->refreshDisplays();
        if (!failure) {
            continue;
        }
        // Raised again only to sort it by type. Cancelled ends the task without a message, while
        // an Error becomes the message and leaves the remaining passes to try again.
        try {
            std::rethrow_exception(failure);
        } catch (const Cancelled&) {
            co_return;
        } catch (const Error& error) {
            // An overtaken pass keeps its failure to itself, so it does not replace the message of
            // the change that took over.
            if (overtaken()) {
                co_return;
            }
            controller->setMessage(
                formatText(_("Could not restore the previous display setup: {reason}"),
                           {{"reason", error.message()}}));
        }
    }
}

} // namespace orvane
