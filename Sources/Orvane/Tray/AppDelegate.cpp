#include "Orvane/Tray/AppDelegate.hpp"

#include "Orvane/Displays/ReconnectAll.hpp"
#include "OrvaneCore/BuildInfo.hpp"
#include "OrvaneCore/Errors.hpp"
#include "OrvaneCore/TextRules.hpp"
#include "OrvaneCore/Translation.hpp"
#include "OrvaneCore/UserDefaults.hpp"

#include <algorithm>
#include <string_view>
#include <utility>

namespace orvane {

using TextRules::joined;
namespace {

constexpr const char* credits =
    N_("Disconnect and reconnect your displays without touching a cable.\n"
       "Use the Orvane icon in your system tray.\n\n"
       "Made by Tarvell\n");
// Where no tray shows the icon, the window is the way back.
constexpr const char* creditsWithoutTray =
    N_("Disconnect and reconnect your displays without touching a cable.\n"
       "Open Orvane from your applications to come back to its window.\n\n"
       "Made by Tarvell\n");
constexpr const char* creditsLinkText = "orvane.io";
constexpr const char* creditsLinkTarget = "https://orvane.io";

} // namespace

AppDelegate::AppDelegate(PresetController& presets, Ports ports)
    : presets_(presets), ports_(ports) {
    busyWatch_ = presets_.observe([this](PresetController::Field field) {
        if (field == PresetController::Field::isBusy && signalWaiting_ && !presets_.isBusy()) {
            signalWaiting_ = false;
            terminationSignalled();
        }
        if (field == PresetController::Field::isBusy && (changeWaiting_ || automaticWaiting_) &&
            !presets_.isBusy()) {
            resumeWaiting();
        }
        if (field == PresetController::Field::focusActive) {
            const bool ended = focusWasActive_ && !presets_.focusActive();
            focusWasActive_ = presets_.focusActive();
            if (ended && launched_) {
                // Do Not Disturb has let go of the screens: its preset no longer stands in the
                // way of the one these screens apply.
                automaticSet_.reset();
                automaticWaiting_ = true;
                resumeWaiting();
            }
        }
        if (field == PresetController::Field::displays && launched_) {
            remember(presets_.displays());
            showLook(statusIconLook(presets_.displays(), presets_.manager().owned()));
        }
    });
}

AppDelegate::~AppDelegate() {
    for (const auto timer : {countdownTimer_, pollTimer_, settleTimer_, resumeTimer_}) {
        if (timer) {
            ports_.clock.cancel(*timer);
        }
    }
    // The flows end with Cancelled at their next resume and touch nothing of this object.
    for (auto& task : tasks_) {
        task.cancel();
    }
    recoveryAlert_.reset();
    if (terminationPending_) {
        ports_.application.replyToTermination(true);
    }
}

std::string AppDelegate::version() {
    const std::string_view text = build::version;
    return text.empty() ? "1.1.0" : std::string(text);
}

std::string AppDelegate::buildNumber() {
    const std::string_view text = build::buildNumber;
    return text.empty() ? "1" : std::string(text);
}

void AppDelegate::run(Task<void> task) {
    std::erase_if(tasks_, [](const TaskHandle& handle) { return handle.isDone(); });
    tasks_.push_back(start(std::move(task)));
}

// Launch

void AppDelegate::applicationDidFinishLaunching(const std::vector<std::string>& arguments) {
    launched_ = true;

    // Displays a previous run left dark come back first; what failed stays behind
    // "View Last Error…" rather than greeting the user with an alert.
    const auto failures = presets_.manager().restoreOwned();
    if (!failures.empty()) {
        lastError_ = joined(failures, "\n");
    }
    // One listing serves the whole launch: the setup that wake recovery brings back, the first
    // menu and icon, and the preset that applies itself to these screens. The controller's,
    // made as it started a moment ago, unless it failed or the recovery has switched since.
    std::optional<std::vector<Display>> displays;
    if (presets_.displaysRead() && presets_.manager().switchesBegun() == 0) {
        displays = presets_.displays();
        remember(*displays);
    } else {
        displays = listDisplays();
    }
    if (displays) {
        presets_.recordConfiguration(*displays);
    } else {
        presets_.setMessage(lastError_);
    }
    rebuild(displays);

    const bool asked =
        std::find(arguments.begin(), arguments.end(), settingsArgument) != arguments.end();
    if (asked || (!quietStart(arguments) && !defaults::hasSeenSettings(ports_.defaults))) {
        ports_.settings.show();
        try {
            defaults::setHasSeenSettings(ports_.defaults, true);
        } catch (const Error& error) {
            presets_.setMessage(error.message());
        }
    }
    schedulePoll();
    if (std::exchange(signalledBeforeLaunch_, false)) {
        // A quit asked for during the start comes first: it refuses new changes, so no preset
        // applies itself on the way out.
        terminationSignalled();
    } else if (displays) {
        checkAutomaticPreset(*displays);
    }
}

bool AppDelegate::quietStart(const std::vector<std::string>& arguments) {
    return std::find(arguments.begin(), arguments.end(), quietArgument) != arguments.end() &&
           std::find(arguments.begin(), arguments.end(), settingsArgument) == arguments.end();
}

void AppDelegate::menuWillOpen() {
    if (!launched_) {
        return;
    }
    if (const auto* known = followedDisplays()) {
        const StatusMenuInputs inputs = menuInputs(*known);
        showLook(statusIconLook(*known, inputs.owned));
        ports_.statusItem.setMenu(menuFor(inputs));
        return;
    }
    rebuild();
}

void AppDelegate::remember(const std::vector<Display>& displays) {
    knownDisplays_ = displays;
    switchesAtListing_ = presets_.manager().switchesBegun();
}

const std::vector<Display>* AppDelegate::followedDisplays() const {
    // Between a notification and its settled change, during a change of Orvane's own and after
    // any switch since the listing, the server may show something else than the list says.
    if (!changesWatched_ || !knownDisplays_ || settleTimer_ || changeWaiting_ ||
        presets_.isBusy() || presets_.manager().switchesBegun() != switchesAtListing_) {
        return nullptr;
    }
    return &*knownDisplays_;
}

bool AppDelegate::applicationShouldHandleReopen() {
    ports_.settings.show();
    return true;
}

void AppDelegate::showSettings() {
    ports_.settings.show();
}

// Menu

std::optional<std::vector<Display>> AppDelegate::listDisplays() {
    try {
        auto displays = presets_.manager().displays();
        remember(displays);
        return displays;
    } catch (const Error& error) {
        knownDisplays_.reset();
        lastError_ = error.message();
        return std::nullopt;
    }
}

StatusMenuInputs AppDelegate::menuInputs() {
    return menuInputs(listDisplays());
}

StatusMenuInputs AppDelegate::menuInputs(std::optional<std::vector<Display>> displays) {
    DisplayManager& manager = presets_.manager();
    StatusMenuInputs inputs;
    inputs.version = version();
    inputs.displays = std::move(displays);
    inputs.owned = manager.owned();
    inputs.controlsAvailable = manager.canConfigure() && manager.canListAll();
    inputs.displaySettings = ports_.desktopLinks.canOpenDisplaySettings();
    inputs.busy = presets_.isBusy();
    inputs.presets = presets_.collection().presets;
    inputs.activePreset = presets_.activePreset();
    inputs.login = ports_.loginItem.status();
    inputs.loginByConfiguration = ports_.loginConfigurationLine.has_value();
    inputs.lastError = lastError_;
    return inputs;
}

void AppDelegate::rebuild() {
    if (!launched_) {
        return;
    }
    rebuild(listDisplays());
}

void AppDelegate::rebuild(std::optional<std::vector<Display>> displays) {
    const StatusMenuInputs inputs = menuInputs(std::move(displays));
    // Displays that cannot be read leave the icon as it was (the plain one at launch).
    if (inputs.displays || !shownSwitchedOff_) {
        showLook(statusIconLook(inputs.displays.value_or(std::vector<Display>{}), inputs.owned));
    }
    ports_.statusItem.setMenu(menuFor(inputs));
}

const StatusMenu& AppDelegate::menuFor(const StatusMenuInputs& inputs) {
    if (!lastMenu_ || lastMenu_->first != inputs) {
        lastMenu_.emplace(inputs, makeStatusMenu(inputs));
    }
    return lastMenu_->second;
}

void AppDelegate::refreshLook() {
    try {
        const auto displays = presets_.manager().displays();
        remember(displays);
        showLook(statusIconLook(displays, presets_.manager().owned()));
    } catch (const Error&) {
        // The next rebuild or poll tick tries again; the menu reports what failed.
    }
}

void AppDelegate::showLook(const StatusIconLook& look) {
    // The same look again is not sent: a new icon is a signal to the tray host, which redraws.
    if (shownSwitchedOff_ == look.switchedOff) {
        return;
    }
    shownSwitchedOff_ = look.switchedOff;
    ports_.statusItem.setIcon(look.image);
    ports_.statusItem.setToolTip(look.toolTip);
}

// Errors

Task<void> AppDelegate::report(std::string message) {
    lastError_ = message;
    const Completion<bool> dismissed(ports_.clock);
    const Alerts::ErrorAlert alert{_(errorTitle), std::move(message)};
    ++openAlerts_;
    ports_.alerts.showError(alert, [resolve = dismissed.resolver()] { resolve(true); });
    co_await dismissed;
    --openAlerts_;
}

Task<void> AppDelegate::reportAndRebuild(std::string message) {
    Task<void> shown = report(std::move(message));
    co_await std::move(shown);
    rebuild();
}

void AppDelegate::showLastError() {
    if (lastError_) {
        run(report(*lastError_));
    }
}

// Presets

void AppDelegate::applyPreset(const std::string& representedObject) {
    if (const auto id = Uuid::parse(representedObject)) {
        run(applyPresetFlow(*id));
    }
}

Task<void> AppDelegate::applyPresetFlow(Uuid id) {
    std::optional<std::string> failure;
    try {
        Task<void> application = presets_.apply(id, false);
        co_await std::move(application);
    } catch (const Error& error) {
        failure = error.message();
    }
    if (failure) {
        Task<void> shown = report(*failure);
        co_await std::move(shown);
    }
    rebuild();
}

// Desktop

void AppDelegate::displaySettings() {
    ports_.desktopLinks.openDisplaySettings();
}

void AppDelegate::toggleLogin() {
    if (ports_.loginConfigurationLine) {
        showLoginLine();
        return;
    }
    LoginItem& login = ports_.loginItem;
    try {
        if (login.status() == LoginItemStatus::enabled) {
            login.unregisterItem();
        } else {
            login.registerItem();
        }
    } catch (const Error& error) {
        run(reportAndRebuild(error.message()));
        return;
    }
    rebuild();
}

void AppDelegate::showLoginLine() {
    ports_.settings.showStartAtLogin();
}

void AppDelegate::about(bool trayIconShown) {
    ports_.aboutPanel.show({"Orvane", version(), buildNumber(),
                            _(trayIconShown ? credits : creditsWithoutTray), creditsLinkText,
                            creditsLinkTarget});
}

void AppDelegate::perform(MenuAction action, const std::string& representedObject) {
    switch (action) {
    case MenuAction::none:
        return;
    case MenuAction::toggleDisplay:
        toggleDisplay(representedObject);
        return;
    case MenuAction::reconnectAll:
        reconnectAll();
        return;
    case MenuAction::displaySettings:
        displaySettings();
        return;
    case MenuAction::applyPreset:
        applyPreset(representedObject);
        return;
    case MenuAction::showSettings:
        showSettings();
        return;
    case MenuAction::toggleLogin:
        toggleLogin();
        return;
    case MenuAction::showLoginLine:
        showLoginLine();
        return;
    case MenuAction::showLastError:
        showLastError();
        return;
    case MenuAction::about:
        about();
        return;
    case MenuAction::quit:
        quit();
        return;
    }
}

} // namespace orvane
