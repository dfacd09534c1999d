#pragma once

#include "OrvaneCore/DefaultsStore.hpp"
#include "OrvaneCore/DisplayServices.hpp"
#include "OrvaneCore/ErrorLog.hpp"
#include "Platform/MutterState.hpp"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace orvane {

class MutterSession;

// The display services of GNOME's compositor, through its display configuration interface on
// the session bus (mutter::MutterBus), and the loader through which the display manager binds
// the switching and listing functions.
//
// Display numbers are stable hashes of the connector names (mutter::numberFor). Both display
// lists hold every monitor the compositor knows, lit or not. Each list call that asks for the
// count reads GetCurrentState once; the per-display queries answer from that reading.
//
// A switch is one ApplyMonitorsConfig call with the temporary method, built from a fresh reading
// of the state (mutter::planSwitch); a reading that went stale before the call is taken again
// once. Switching off remembers the monitor's mode, place, scale, transform and primary flag per
// display UUID, with its connector, in the user defaults under "gnomeMonitorStates" (written
// before the switch, so that it survives a crash); switching on restores them. Failures are
// mutter::failure's numbers; the compositor or the bus going away never ends the process, and
// the next call connects again.
class MutterDisplays {
public:
    // `edid` reads a connector's EDID from the kernel (mutter::EdidSource); the default looks in
    // /sys/class/drm.
    MutterDisplays(DefaultsStore& defaults, ErrorLog& log);
    MutterDisplays(DefaultsStore& defaults, ErrorLog& log, mutter::EdidSource edid);
    ~MutterDisplays();
    MutterDisplays(const MutterDisplays&) = delete;
    MutterDisplays& operator=(const MutterDisplays&) = delete;

    // Whether the compositor's interface is on the session bus now: its name is owned and it
    // answers GetCurrentState.
    bool available();

    DisplayServices& services();
    LibraryLoader& loader();

private:
    std::shared_ptr<MutterSession> session_;
    std::unique_ptr<DisplayServices> services_;
    std::unique_ptr<LibraryLoader> loader_;
};

// The EDID base blocks the kernel exposes under `drm` (/sys/class/drm/cardN-NAME/edid) for the
// connector the compositor calls `connector`, by each of its kernel names
// (mutter::kernelConnectorNames), each card in order; empty blocks are left out.
std::vector<std::vector<std::uint8_t>>
kernelEdids(const std::string& connector, const std::filesystem::path& drm = "/sys/class/drm");

} // namespace orvane
