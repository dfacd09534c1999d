#pragma once

#include "Orvane/Displays/DisplayManager.hpp"
#include "OrvaneCore/Clock.hpp"
#include "OrvaneCore/DisplayTransaction.hpp"
#include "OrvaneCore/FocusBridge.hpp"
#include "OrvaneCore/FocusSession.hpp"
#include "OrvaneCore/ObserverList.hpp"
#include "OrvaneCore/PresetRepository.hpp"
#include "OrvaneCore/PresetTopology.hpp"
#include "OrvaneCore/Presets.hpp"
#include "OrvaneCore/Task.hpp"
#include "OrvaneCore/Uuid.hpp"

#include <array>
#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orvane {

// The displays as the preset planner sees them (UUID, lit, mirrored), in list order.
std::vector<PresetScreen> presetScreens(const std::vector<Display>& displays);

// The application's one coordinator of display setups. It owns the presets, the display list
// shown to the user, the busy flag that keeps display changes from overlapping, the status
// message, the record of the active preset and the Focus session; it applies, saves and
// deletes presets, follows Focus and repairs the setup after a wake or an unlock.
//
// Everything runs on the main thread; the asynchronous operations suspend only while they wait
// on the clock. Three things keep work from colliding: `isBusy` (one display change at a time),
// `generation` (bumped on every wake, so that a change in flight learns it was overtaken) and
// the cancellation of the wake-recovery task.
//
// The published fields (collection, displays, isBusy, message, activePreset, focusActive) tell
// the observers every time they are set. Observers must not throw.
//
// Lifetime: the wake-recovery task ends quietly when the controller is destroyed. A call of
// `apply` or `focusChanged` must have finished before the controller goes away.
class PresetController {
public:
    // The published fields, as named to observers.
    enum class Field { collection, displays, isBusy, message, activePreset, focusActive };
    using Observers = ObserverList<Field>;

    // Verification of one change: a check after each of 20 waits of 0.25 s, then a last
    // check without waiting, so a change is given about 5 s to show.
    static constexpr Clock::Duration checkInterval = std::chrono::milliseconds(250);
    static constexpr int checkCount = 20;
    // The waits before the three passes of wake recovery, and its busy-flag poll.
    static constexpr std::array<Clock::Duration, 3> wakePassDelays = {
        std::chrono::seconds(1), std::chrono::seconds(2), std::chrono::seconds(4)};
    static constexpr Clock::Duration busyPollInterval = std::chrono::milliseconds(250);

    // Loads the presets from `repository` (on failure: the empty collection, `loadError` and
    // a message), publishes the Focus catalogue through `bridge` when loading worked, and
    // reads the displays. `clock` must outlive the controller.
    PresetController(std::unique_ptr<DisplayManager> manager, Clock& clock,
                     PresetRepository repository, FocusBridge bridge);
    ~PresetController();

    PresetController(const PresetController&) = delete;
    PresetController& operator=(const PresetController&) = delete;

    // The process's instance, installed by the composition root with the real adapters.
    // Throws std::logic_error when none is installed. Install nullptr before destroying it.
    static PresetController& shared();
    static bool hasShared() noexcept;
    static void setShared(PresetController* controller) noexcept;

    // Observers of the published fields.
    [[nodiscard]] Observers::Subscription observe(std::function<void(Field)> observer) {
        return observers_.subscribe(std::move(observer));
    }

    // Published fields.
    const PresetCollection& collection() const noexcept { return collection_; }
    const std::vector<Display>& displays() const noexcept { return displays_; }
    // Whether the last reading of the list worked, so that `displays` is what it found.
    bool displaysRead() const noexcept { return displaysRead_; }
    bool isBusy() const noexcept { return isBusy_; }
    const std::optional<std::string>& message() const noexcept { return message_; }
    const std::optional<Uuid>& activePreset() const noexcept { return activePreset_; }
    bool focusActive() const noexcept { return focusActive_; }

    // The toggle flows raise and lower the busy flag around their own switches; background
    // work of the shell reports its failures through the message.
    void setBusy(bool busy);
    void setMessage(std::optional<std::string> message);
    // A quit has begun: until it is given up, no display change starts (apply, Focus, the
    // intents and the menu's switches refuse with the sentence of refuseWhileQuitting), and
    // wake recovery waits. A change already running finishes; the quit guard refuses to
    // begin while one runs.
    void setQuitting(bool quitting) noexcept { quitting_ = quitting; }
    bool quitting() const noexcept { return quitting_; }
    // Throws the DisplayError that says a quit has begun, when one has.
    void refuseWhileQuitting() const;

    DisplayManager& manager() noexcept { return *manager_; }
    Clock& clock() noexcept { return clock_; }
    const DisplayManager& manager() const noexcept { return *manager_; }
    // Why the presets file could not be read at start, or null. While set, the collection is
    // never written.
    std::exception_ptr loadError() const noexcept { return loadError_; }
    const FocusSession& focus() const noexcept { return focus_; }
    std::int64_t generation() const noexcept { return generation_; }
    const DisplaySetup& lastConfiguration() const noexcept { return lastConfiguration_; }
    const TaskHandle& wakeTask() const noexcept { return wakeTask_; }
    const PresetRepository& repository() const noexcept { return repository_; }
    const FocusBridge& bridge() const noexcept { return bridge_; }

    // Applies the preset with `presetID`: plans the changes for the attached screens and runs
    // them as one transaction, each change verified. `fromFocus` is true only for Focus
    // following; any other caller takes over from a Focus first. Fails with a
    // complete-sentence error; on success `message` says what was applied.
    Task<void> apply(Uuid presetID, bool fromFocus);
    // Adds or replaces `preset` and writes the file; the collection changes only once the
    // file is written.
    void save(DisplayPreset preset);
    // Removes the preset with `presetID` and writes the file (the `delete` operation).
    void remove(Uuid presetID);

    // Brings the attached screens back to `setup`, as a change by hand: refused while busy,
    // each change verified. On success `message` says so; on failure every display Orvane
    // holds dark comes back and the complete-sentence error passes on.
    Task<void> restoreSetup(DisplaySetup setup);
    // Re-reads the display list; a failure goes into `message`.
    void refreshDisplays();
    // The user changed the setup by hand: the Focus will restore nothing and the wake task
    // stops.
    void manualOverride();
    // Records the current setup as the one wake recovery brings back; a failure goes into
    // `message`.
    void recordConfiguration();
    // The same from `displays`, as just listed.
    void recordConfiguration(const std::vector<Display>& displays);
    // The attached screens as the presets see them, one per UUID.
    std::vector<PresetScreen> screenStates();
    // Writes the Focus catalogue; a failure goes into `message`.
    void publishFocusCatalogue();

    // The per-change step of the transactions: switches the display and waits until it
    // reports the new state (20 checks 0.25 s apart and a last one), or fails.
    Task<void> set(bool enabled, std::string uuid);

    // Follows the Focus selection: a preset is applied (remembering the setup from before),
    // no preset ends the Focus and brings that setup back unless the user took over.
    Task<void> focusChanged(std::optional<Uuid> presetID, bool restoreOnExit);
    // After a wake or an unlock: overtakes any change in flight and restores
    // `lastConfiguration` in three passes, 1, 2 and 4 s apart. Returns at once.
    void wakeRecovery();

private:
    // Lives exactly as long as the controller; the detached wake task holds it weakly.
    struct Lifetime {};

    static Task<void> wakePasses(std::weak_ptr<Lifetime> lifetime, PresetController* controller,
                                 std::int64_t token);
    DisplayTransaction::SetStep setStep();
    // Saving and deleting are refused while a change runs and after the file could not be read.
    void ensureCollectionWritable() const;
    void setCollection(PresetCollection collection);
    void setDisplays(std::vector<Display> displays);
    void setActivePreset(std::optional<Uuid> preset);
    void setFocusActive(bool active);
    void notify(Field field) noexcept { observers_.notify(field); }

    std::unique_ptr<DisplayManager> manager_;
    Clock& clock_;
    PresetRepository repository_;
    FocusBridge bridge_;

    PresetCollection collection_;
    std::vector<Display> displays_;
    bool displaysRead_ = false;
    bool isBusy_ = false;
    bool quitting_ = false;
    std::optional<std::string> message_;
    std::optional<Uuid> activePreset_;
    bool focusActive_ = false;

    std::exception_ptr loadError_;
    FocusSession focus_;
    std::int64_t generation_ = 0;
    DisplaySetup lastConfiguration_;
    TaskHandle wakeTask_;

    Observers observers_;
    std::shared_ptr<Lifetime> lifetime_ = std::make_shared<Lifetime>();
};

} // namespace orvane
