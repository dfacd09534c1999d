#pragma once

#include "Orvane/Tray/AppDelegate.hpp"
#include "support/ControllerRig.hpp"
#include "support/FakeShellPorts.hpp"

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace orvane::test {

// The tray application's logic on a fake display server with three lit external displays
// (Left, Middle, Right), scripted ports and the virtual clock, in a temporary HOME. One per
// test or per table row.
class ShellRig : public ControllerRig {
public:
    ShellRig() = default;
    ~ShellRig();
    ShellRig(const ShellRig&) = delete;
    ShellRig& operator=(const ShellRig&) = delete;

    // Builds the controller (with these presets in the presets file) and the delegate, and
    // runs the launch sequence.
    AppDelegate& launch(const std::vector<DisplayPreset>& presets = {},
                        const std::vector<std::string>& arguments = {});
    // Only builds them, as the application has done before its launch sequence runs; then
    // delegate->applicationDidFinishLaunching starts it.
    AppDelegate& prepare(const std::vector<DisplayPreset>& presets = {});
    // Switches a display off the way the application does, so that it is in the record.
    void disconnect(const std::string& uuid);

    // Runs the clock for `duration` in steps of 50 ms and returns what happened, each line with
    // its time: the alerts' log and every change of a display's light ("Left dark", "Left lit"),
    // of the recovery record ("Left recorded", "Left released") and of the busy flag ("busy",
    // "idle"). Changes made by a direct call before this one are reported at the start.
    std::vector<std::string> run(Clock::Duration duration);
    // The switch requests the server received since the last call: "Left off", "Right on".
    std::vector<std::string> switches();

    // Writes the Focus selection file as the filter does (without posting the notification).
    void select(std::optional<Uuid> preset, bool restorePrevious = true);

    std::set<std::string> owned() const;
    std::string nameOf(const std::string& uuid) const;

    FakeAlerts alerts{clock};
    FakeStatusItem statusItem;
    FakeApplication application{clock};
    FakeLoginItem loginItem;
    FakeDesktopLinks desktopLinks;
    FakeAboutPanel aboutPanel;
    FakeSettingsWindow settings;
    FakeNotices notices;
    // Given to the delegate by prepare(): the desktop's own line that starts Orvane at login.
    std::optional<std::string> loginConfigurationLine;
    std::unique_ptr<AppDelegate> delegate;

private:
    struct Snapshot {
        std::map<std::string, bool> lit;
        std::set<std::string> owned;
        bool busy = false;
        friend bool operator==(const Snapshot&, const Snapshot&) = default;
    };
    Snapshot snapshot() const;
    void note(std::vector<std::string>& events);

    Snapshot last_;
    std::size_t alertsSeen_ = 0;
};

} // namespace orvane::test
