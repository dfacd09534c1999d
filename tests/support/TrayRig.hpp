#pragma once

#include "support/KwinRig.hpp"
#include "support/MutterRig.hpp"
#include "support/PrivateBus.hpp"
#include "support/Processes.hpp"
#include "support/TemporaryFiles.hpp"
#include "support/XorgDummy.hpp"

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orvane::test {

// Checks `done` every 50 ms until it holds or `limit` has passed; whether it holds. For waiting
// on other processes (a server, a bus, the application), never on this process's own timers.
bool eventually(const std::function<bool()>& done,
                std::chrono::milliseconds limit = std::chrono::seconds(10));

// The tray application as a user runs it: the real executable in a temporary home (not a first
// launch, so the Settings window stays closed), on a dummy Xorg with three monitors lit and
// private session and system buses. Whatever it started is killed when it goes.
class TrayRig {
public:
    TrayRig();
    ~TrayRig();
    TrayRig(const TrayRig&) = delete;
    TrayRig& operator=(const TrayRig&) = delete;

    std::filesystem::path defaultsFile() const;
    // The language (LANGUAGE) the programs started from now on speak; English by default.
    std::string language;
    // The variables that put a program on this rig's display and buses.
    std::map<std::string, std::string> environment() const;
    static std::string executable();

    // Starts the application (into `orvane`) with these command-line arguments.
    void startOrvane(const std::vector<std::string>& arguments = {});
    // Waits up to `limit` for the application to end; how it ended (and `orvane` is reset), or
    // none when it still runs.
    std::optional<Finished> orvaneEnded(std::chrono::milliseconds limit);
    // Takes the displays from KDE Plasma's compositor headless, with `count` outputs
    // (Virtual-0 …), instead of the dummy Xorg's outputs; the application's windows and tray stay
    // on the Xorg. Before the application starts.
    void useKwin(int count);
    // Takes the displays from GNOME's compositor headless, with `count` monitors (Meta-0 …),
    // started on this rig's session bus, where the application finds its display configuration
    // as on a GNOME desktop; the windows and tray stay on the Xorg. Before the application starts.
    void useMutter(int count, const std::vector<std::string>& modes = {});
    // Whether `output` is lit, as xrandr sees it (or KWin or mutter, see useKwin and useMutter).
    bool lit(const std::string& output);
    // The UUID Orvane gives the display on `output`, read with scripts/display-uuids.sh; ""
    // when it lists none.
    std::string displayUUID(const std::string& output);
    // The displays recorded as switched off by Orvane.
    std::vector<std::string> recoveryRecord();
    // Lets the session bus start the application through the activation file generated in the
    // build tree, with this rig's display.
    void allowActivation();
    // The process that owns io.orvane.Orvane on the session bus, or -1.
    pid_t busOwner();

    TemporaryHome home;
    XorgDummy xorg{3};
    PrivateBus session;
    PrivateBus system;
    std::unique_ptr<Child> watcher;
    std::unique_ptr<Child> orvane;
    // A Wayland compositor the application is to take its displays from (the menus stay on the
    // dummy Xorg); none by default.
    std::string waylandDisplay;
    // KDE Plasma's compositor headless, when useKwin made one.
    std::unique_ptr<KwinRig> kwin;
    // GNOME's compositor headless on `session`, when useMutter made one; it goes before the bus.
    std::unique_ptr<MutterRig> mutter;
};

} // namespace orvane::test
