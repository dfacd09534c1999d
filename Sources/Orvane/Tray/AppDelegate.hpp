#pragma once

#include "Orvane/Presets/PresetController.hpp"
#include "Orvane/Tray/ShellPorts.hpp"
#include "Orvane/Tray/StatusIconLook.hpp"
#include "Orvane/Tray/StatusMenuModel.hpp"
#include "OrvaneCore/Clock.hpp"
#include "OrvaneCore/Completion.hpp"
#include "OrvaneCore/DefaultsStore.hpp"
#include "OrvaneCore/DisplayChanges.hpp"
#include "OrvaneCore/Task.hpp"
#include "OrvaneCore/Translation.hpp"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace orvane {

// The tray application's logic: the launch sequence, the status menu, the flows that switch
// displays from it, the quit guard, wake handling and the intake of Focus selections. It
// reaches the desktop only through the ports; the tray layer calls the operations below for
// menu choices and system events, on the main thread.
//
// Flows that wait (for a display to report its new state, for an alert's answer, for a
// re-check) run as tasks on `clock`. Destroying the delegate stops them all: nothing they
// would do later happens, and a pending termination request is answered with terminate.
// The controller, the ports, the defaults store and the clock must outlive the delegate.
class AppDelegate {
public:
    struct Ports {
        Alerts& alerts;
        StatusItem& statusItem;
        Application& application;
        LoginItem& loginItem;
        DesktopLinks& desktopLinks;
        AboutPanel& aboutPanel;
        SettingsWindow& settings;
        DefaultsStore& defaults;
        Clock& clock;
        // The line of the desktop's own configuration that starts Orvane at login, where the
        // desktop never reads what the login item writes (loginConfigurationLine); none where
        // the login item does it.
        std::optional<std::string> loginConfigurationLine;
    };

    // Verification of a toggle: a check after each of 20 waits of 0.25 s (about 5 s).
    static constexpr Clock::Duration checkInterval = std::chrono::milliseconds(250);
    static constexpr int checkCount = 20;
    // The keep-disconnected countdown: 20 ticks of 1.0 s.
    static constexpr int countdownTicks = 20;
    static constexpr Clock::Duration countdownInterval = std::chrono::seconds(1);
    // The re-check after Reconnect All and after a reconnect answer.
    static constexpr Clock::Duration recheckDelay = std::chrono::seconds(1);
    // The re-check after a quit request.
    static constexpr Clock::Duration quitRecheckDelay = std::chrono::milliseconds(1200);
    // The poll timer of the Focus check and the no-active-display safety net.
    static constexpr Clock::Duration pollInterval = std::chrono::seconds(3);
    // The quiet interval after the display server's last notification before the change
    // counts as settled: a dock brings its monitors one after another within a second or two.
    static constexpr Clock::Duration settleDelay = std::chrono::milliseconds(400);

    static constexpr const char* errorTitle = N_("Orvane couldn’t complete that change");
    static constexpr const char* settingsArgument = "--settings";
    // Among the arguments of a start the user did not ask for (at login, by the bus): the
    // autostart entry passes it, and the tray layer adds it for a start by D-Bus activation.
    static constexpr const char* quietArgument = "--at-login";

    AppDelegate(PresetController& presets, Ports ports);
    ~AppDelegate();

    AppDelegate(const AppDelegate&) = delete;
    AppDelegate& operator=(const AppDelegate&) = delete;

    // The version text ("1.1.0") and build number ("1") of this build.
    static std::string version();
    static std::string buildNumber();

    // Launch: reconnection of the displays a previous run left dark, the current setup
    // recorded, the first menu, icon and tool tip, the Settings window at the first launch (or
    // with "--settings" among `arguments`; never with "--at-login" alone, where the first
    // launch waits for the user's own start), and the 3-second poll timer. The tray layer then
    // routes the Focus notification, wake and unlock to the operations below.
    void applicationDidFinishLaunching(const std::vector<std::string>& arguments);
    // Whether `arguments` ask for a start without a window.
    static bool quietStart(const std::vector<std::string>& arguments);
    // The status menu is about to open: rebuilds it. While the display server's notifications
    // are watched, the displays are the ones the last listing found (at launch, after a switch,
    // a settled change, a poll tick), and they are listed again only when that list may be out
    // of date: a notification not yet followed, a change running, a switch begun since.
    void menuWillOpen();
    // Watches the display server's notifications through `source` (none: they are not
    // watched), which stays valid while the loop runs; they reach displaysChanged. Without a watch,
    // every opening of the menu lists the displays. A watch that is lost (the server ended,
    // its connection broke) leaves the menu listing again and the poll on its own, until a
    // poll tick reads the displays again: then the watch is started anew and, as anything may
    // have changed meanwhile, that counts as a change.
    void followChanges(DisplayChangeSource* source);
    // Whether the display server's notifications reach displaysChanged now.
    bool changesWatched() const noexcept { return changesWatched_; }
    // The user started the application again while it runs: shows Settings; returns true.
    bool applicationShouldHandleReopen();
    void showSettings();
    // Refills the status menu from the current state (nothing before launch).
    void rebuild();

    // Status-menu actions; `representedObject` is the chosen item's.
    void toggleDisplay(const std::string& representedObject);
    void reconnectAll();
    void applyPreset(const std::string& representedObject);
    void showLastError();
    void displaySettings();
    // Turns the login item on or off; where the desktop's configuration starts Orvane instead,
    // writes nothing and shows the line to add there (showLoginLine).
    void toggleLogin();
    // The Settings window at its Start at Login row.
    void showLoginLine();
    // The credits tell how to come back to Orvane: by its icon, or where no tray shows one
    // (`trayIconShown` false), by opening it again.
    void about(bool trayIconShown = true);
    // Asks the application to end; the decision comes back through applicationShouldTerminate.
    void quit();
    // Runs the operation of a chosen menu item (`action` with the item's represented object),
    // so that the tray layer forwards every choice through one call.
    void perform(MenuAction action, const std::string& representedObject);

    // Every termination request (the menu, SIGTERM, the end of the session). A reply of later
    // is followed by exactly one Application::replyToTermination. Refused while a change runs;
    // with no display of the recovery record dark it answers now; otherwise it reconnects them
    // and answers after the re-check. From the request to a refusal no display change starts
    // (PresetController::setQuitting). A refusal is given at once, its alert after it, so
    // that the next request is judged afresh. A display list that cannot be read at the
    // request nor at the re-check means there is no server to reconnect through: the
    // application ends and the record keeps the displays for the next start.
    TerminateReply applicationShouldTerminate();
    // A termination signal (SIGTERM and the like): asks the application to terminate. No one
    // stands behind a signal to ask again once a change has finished, so one refused while a
    // change runs on its own (a preset, a Focus, a wake repair) is asked again when the change
    // ends. Refused while an alert waits for the user, it stays refused, as from the menu.
    // One that comes before the launch sequence waits for its end, so that the displays a
    // previous run left dark are back before the guard looks.
    void terminationSignalled();
    // Wake from sleep, screens waking, the screen unlocked.
    void woke();
    // The Focus selection notification.
    void focusSelectionChanged();
    // Starts a Focus check unless one runs or a display change is in progress.
    void checkFocus();
    // One tick of the poll timer; does nothing while a modal alert is open.
    void pollTick();
    // The display server reported a change of the attached displays. When none is lit now
    // while Orvane holds displays dark, those come back at once, whatever else runs (an open
    // keep-disconnected question then closes with a sentence). Everything else waits until no
    // notification has come for settleDelay, and then until no change of Orvane's own runs:
    // the lists are read again, displays lit by something else leave the recovery record, and
    // the menu, the icon and the Settings window show the displays as they are.
    void displaysChanged();
    // Whether a settled change waits for a change of Orvane's own to end.
    bool changeWaiting() const noexcept { return changeWaiting_; }

    // Where automatic applies are announced; none: they are not. Set before launch.
    void setNotices(Notices* notices) noexcept { notices_ = notices; }
    // The preset whose screens are exactly the attached ones applies itself: at launch, after
    // each settled change and after wake recovery, through the controller as from the menu, and
    // announced with "Undo" (the setup from before it). Once per attached set: a change by hand
    // afterwards stands, and a failure is reported once, until the set changes. Never while Do
    // Not Disturb has its preset on; checked again when it ends. Waits while a change runs.
    void checkAutomaticPreset();

    // Shows the error alert with `message` and keeps it as the last error. Ends when the
    // alert is dismissed.
    Task<void> report(std::string message);

    // State, for the tray layer and tests.
    bool checkingFocus() const noexcept { return checkingFocus_; }
    const std::optional<std::string>& pendingUUID() const noexcept { return pendingUUID_; }
    const std::optional<std::string>& lastError() const noexcept { return lastError_; }
    // Whether one of the delegate's alerts is open now.
    bool modalAlertOpen() const noexcept { return openAlerts_ > 0; }
    // The inputs of the status menu now; reads the display list once.
    StatusMenuInputs menuInputs();

private:
    enum class KeepOutcome {
        reconnectNow,
        keepDisconnected,
        countdownEnded,
        aborted,
        // The last lit screen went away and the safety net lit the dark one again.
        screensLost
    };

    // Starts `task` as one of the delegate's flows.
    void run(Task<void> task);
    void setBusy(bool busy) { presets_.setBusy(busy); }
    Task<void> reportAndRebuild(std::string message);
    Task<void> waitForState(bool expected, std::string uuid, int attempts);
    Task<void> toggle(Display clicked);
    Task<void> confirmDisconnect(Display display);
    void countdownTick();
    Task<void> recheckReconnected(std::string uuid);
    Task<void> reconnectAllCheck();
    Task<void> applyPresetFlow(Uuid id);
    Task<void> quitCheck();
    Task<void> focusCheck();
    void schedulePoll();
    // Starts the watch on changeSource_; whether it runs.
    bool startWatch();
    // The watch ended on the server's side.
    void watchLost();
    // A watch that was lost is started again (at a poll tick that read the displays).
    void watchAgain();
    // The no-black-screen rule of displaysChanged.
    void keepAScreenLit();
    // The settled part of displaysChanged; waits while a change of Orvane's own runs.
    void followChange();
    // What waited for the busy flag to drop, on the loop's next turn.
    void resumeWaiting();
    Task<void> applyAutomatically(DisplayPreset preset);
    Task<void> undoAutomatic(DisplaySetup before);
    Task<void> automaticAfterWake();
    // The icon and tool tip follow the displays Orvane switched off: shown at every rebuild,
    // every display list the controller publishes and every poll tick.
    void showLook(const StatusIconLook& look);
    // showLook for the displays as they are now.
    void refreshLook();
    // The inputs of the status menu with `displays` as listed (none: they could not be read).
    StatusMenuInputs menuInputs(std::optional<std::vector<Display>> displays);
    // The displays as listed now, kept as the list the menu opens on; none when they cannot be
    // read, and then the reason is the last error.
    std::optional<std::vector<Display>> listDisplays();
    // The status menu for `inputs`: the one made last when they are the same.
    const StatusMenu& menuFor(const StatusMenuInputs& inputs);
    // rebuild with `displays` as just listed (none: they could not be read).
    void rebuild(std::optional<std::vector<Display>> displays);
    // checkAutomaticPreset with `displays` as just listed.
    void checkAutomaticPreset(const std::vector<Display>& displays);
    // Whether the automatic preset may be looked for now; where a change or a question stands
    // in its way, it waits for them.
    bool automaticCheckAllowed();
    // Keeps `displays`, just listed, as the list the menu opens on.
    void remember(const std::vector<Display>& displays);
    // The remembered list when it is still what the server shows; none otherwise.
    const std::vector<Display>* followedDisplays() const;
    void finishTermination(bool terminate);
    // Reports that a quit has begun and returns true, when one has: the menu's switches are
    // refused then, as presets are.
    bool refusedWhileQuitting();

    PresetController& presets_;
    Ports ports_;
    bool launched_ = false;
    bool checkingFocus_ = false;
    // The selection whose change failed last: reported once, and not tried again on every tick
    // (a preset that cannot be applied would switch screens back and forth every few seconds)
    // until the filter records another selection.
    std::optional<FocusBridge::Selection> failedSelection_;
    std::optional<std::string> pendingUUID_;
    std::unique_ptr<Alerts::OpenAlert> recoveryAlert_;
    std::optional<std::string> lastError_;

    // What ends the open keep-disconnected alert's wait.
    std::function<void(KeepOutcome)> keepOutcome_;
    int countdownRemaining_ = 0;
    std::optional<Clock::TimerId> countdownTimer_;
    std::optional<Clock::TimerId> pollTimer_;
    // The quiet interval of a burst of display notifications, and the turn of the loop after
    // which a change that waited for Orvane's own is followed.
    std::optional<Clock::TimerId> settleTimer_;
    std::optional<Clock::TimerId> resumeTimer_;
    bool changeWaiting_ = false;
    bool changesWatched_ = false;
    DisplayChangeSource* changeSource_ = nullptr;
    // A watch was lost and is to be started again once the server answers.
    bool watchWanted_ = false;
    // The last list read, and the manager's count of switches at that time.
    std::optional<std::vector<Display>> knownDisplays_;
    // The menu made last and what it was made from: opening the menu again on the same state
    // hands over the same menu without making it again.
    std::optional<std::pair<StatusMenuInputs, StatusMenu>> lastMenu_;
    std::uint64_t switchesAtListing_ = 0;
    Notices* notices_ = nullptr;
    // The attached set the automatic rule last acted on; none before the first check and
    // after Do Not Disturb's session ends.
    std::optional<std::set<std::string>> automaticSet_;
    bool automaticWaiting_ = false;
    // Whether Do Not Disturb's session was on at the last change of the flag: only its end
    // (not every report of "off") lets the rule look again.
    bool focusWasActive_ = false;
    // The count of displays the icon shows switched off; none before the first look.
    std::optional<int> shownSwitchedOff_;
    int openAlerts_ = 0;
    bool terminationPending_ = false;
    // A signal's request is being put to applicationShouldTerminate; one refused while a change
    // runs waits for the busy flag to drop.
    bool signalled_ = false;
    bool signalWaiting_ = false;
    bool signalledBeforeLaunch_ = false;
    // The quit being decided found the display list unreadable when it was asked.
    bool listUnreadableAtRequest_ = false;
    PresetController::Observers::Subscription busyWatch_;
    std::vector<TaskHandle> tasks_;
};

} // namespace orvane
