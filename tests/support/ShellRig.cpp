/*
 * Runs the tray logic on a virtual clock and turns what changes into lines of text that a test can
 * compare. prepare() builds the controller and the delegate; launch() also runs the launch
 * sequence and keeps the state after it in last_ and alertsSeen_. run() moves the clock in small
 * steps, and after each one note() compares a new snapshot with the kept state and then replaces
 * it. switches() works apart from this, from the server's log of requests.
 */
#include "support/ShellRig.hpp"

#include "OrvaneCore/FocusBridge.hpp"

#include <chrono>

namespace orvane::test {

using namespace std::chrono_literals;

ShellRig::~ShellRig() {
    // Before the controller and the clock: the delegate stops its flows.
    delegate.reset();
    controller.reset();
}

AppDelegate& ShellRig::prepare(const std::vector<DisplayPreset>& saved) {
    make(saved);
    delegate = std::make_unique<AppDelegate>(
        *controller,
        AppDelegate::Ports{alerts, statusItem, application, loginItem, desktopLinks, aboutPanel,
                           settings, defaults, clock, loginConfigurationLine});
    delegate->setNotices(&notices);
    return *delegate;
}

AppDelegate& ShellRig::launch(const std::vector<DisplayPreset>& saved,
                              const std::vector<std::string>& arguments) {
    prepare(saved);
    delegate->applicationDidFinishLaunching(arguments);
    // Taken after the launch sequence, so that the first run() reports only later changes. After
    // prepare() alone the kept state is empty, and displays that were lit from the start are
    // reported as "lit".
    last_ = snapshot();
    alertsSeen_ = alerts.log.size();
    (void)switches();
    return *delegate;
}

void ShellRig::disconnect(const std::string& uuid) {
    controller->manager().setEnabled(false, uuid);
}

ShellRig::Snapshot ShellRig::snapshot() const {
    Snapshot now;
    for (const auto& [id, uuid] :
         {std::pair{leftID, left}, std::pair{middleID, middle}, std::pair{rightID, right}}) {
        now.lit[uuid] = const_cast<FakeDisplayServer&>(server).lit(id);
    }
    now.owned = owned();
    now.busy = controller && controller->isBusy();
    return now;
}

void ShellRig::note(std::vector<std::string>& events) {
    // Alert entries go in as they were logged, ahead of the state changes found in the same step.
    for (; alertsSeen_ < alerts.log.size(); ++alertsSeen_) {
        events.push_back(alerts.log[alertsSeen_]);
    }
    const Snapshot now = snapshot();
    const std::string time = at(clock) + " ";
    for (const auto& [uuid, lit] : now.lit) {
        if (last_.lit[uuid] != lit) {
            events.push_back(time + nameOf(uuid) + (lit ? " lit" : " dark"));
        }
    }
    for (const auto& uuid : now.owned) {
        if (!last_.owned.contains(uuid)) {
            events.push_back(time + nameOf(uuid) + " recorded");
        }
    }
    for (const auto& uuid : last_.owned) {
        if (!now.owned.contains(uuid)) {
            events.push_back(time + nameOf(uuid) + " released");
        }
    }
    if (now.busy != last_.busy) {
        events.push_back(time + (now.busy ? "busy" : "idle"));
    }
    last_ = now;
}

std::vector<std::string> ShellRig::run(Clock::Duration duration) {
    std::vector<std::string> events;
    // Work that is already due runs before the clock moves, so its effects carry the starting
    // time.
    clock.runDue();
    note(events);
    constexpr Clock::Duration step = 50ms;
    for (Clock::Duration done{}; done < duration; done += step) {
        // The last step is cut to end exactly at `duration`: 120 ms runs as 50, 50 and 20. A
        // change carries the time at the end of its step, and one undone within the same step goes
        // unseen.
        clock.advance(std::min(step, duration - done));
        note(events);
    }
    return events;
}

std::vector<std::string> ShellRig::switches() {
    std::vector<std::string> result;
    for (const auto& entry : server.takeLog()) {
        // "set(<id>,on|off)", possibly with " -> <result>".
        const auto open = entry.find('(');
        const auto comma = entry.find(',');
        if (open == std::string::npos || comma == std::string::npos || !entry.starts_with("set(")) {
            continue;
        }
        const auto id = static_cast<DisplayNumber>(std::stoul(entry.substr(open + 1)));
        // From "set(2,off) -> 9" this takes "off" and " -> 9", giving "off -> 9"; without a result
        // nothing follows the parenthesis.
        const auto close = entry.find(')');
        // The state, and the failure when there is one (" -> 9").
        const std::string state =
            entry.substr(comma + 1, close - comma - 1) + entry.substr(close + 1);
        const std::string name = id == leftID     ? "Left"
                                 : id == middleID ? "Middle"
                                 : id == rightID  ? "Right"
                                                  : std::to_string(id);
        result.push_back(name + " " + state);
    }
    return result;
}

void ShellRig::select(std::optional<Uuid> preset, bool restorePrevious) {
    FocusBridge::Selection selection;
    selection.presetID = preset;
    selection.restorePrevious = restorePrevious;
    FocusBridge::standard(nullptr).select(selection);
}

std::set<std::string> ShellRig::owned() const {
    return defaults::disconnectedDisplayUUIDs(defaults);
}

// An unknown UUID comes back unchanged, so an unexpected record entry still shows in the events.
std::string ShellRig::nameOf(const std::string& uuid) const {
    return uuid == left ? "Left" : uuid == middle ? "Middle" : uuid == right ? "Right" : uuid;
}

} // namespace orvane::test
