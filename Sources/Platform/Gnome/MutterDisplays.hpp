#pragma once

#include "OrvaneCore/DefaultsStore.hpp"
#include "OrvaneCore/DisplayServer.hpp"
#include "OrvaneCore/ErrorLog.hpp"
#include "OrvaneCore/Translation.hpp"
#include "Platform/Gnome/MutterState.hpp"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orvane {

class MutterSession;

// GNOME's compositor as a display server, through its display configuration interface on the
// session bus (mutter::MutterBus).
//
// Display numbers are stable hashes of the connector names (connector_numbers::numbersFor). The
// display list holds every monitor the compositor knows, lit or not; each listing reads
// GetCurrentState once (the first one after available() uses the reading it took), and the screens
// answer from that reading.
//
// A switch is one ApplyMonitorsConfig call with the temporary method, built from a fresh reading
// of the state (mutter::planSwitch); a reading that went stale before the call is taken again
// once. The whole switch (reading, planning, storing, applying) holds the lock
// "gnome-layout-change" of the defaults (DefaultsStore::holdExclusively), so that two Orvane
// processes switching at once take turns. Switching off remembers the monitor's mode, place, scale,
// transform and primary flag per display UUID, with its connector, in the user defaults under
// "gnomeMonitorStates" (written before the switch, so that it survives a crash); switching on
// restores them. Failures are mutter::failure's numbers; the compositor or the bus going away never
// ends the process, and the next call connects again.
class MutterDisplays : public DisplayServer {
public:
    static constexpr const char* name = N_("GNOME (Mutter display configuration)");

    // `edid` reads a connector's EDID from the kernel (mutter::EdidSource); the default looks in
    // /sys/class/drm.
    MutterDisplays(DefaultsStore& defaults, ErrorLog& log);
    MutterDisplays(DefaultsStore& defaults, ErrorLog& log, mutter::EdidSource edid);
    ~MutterDisplays() override;
    MutterDisplays(const MutterDisplays&) = delete;
    MutterDisplays& operator=(const MutterDisplays&) = delete;

    // Whether the compositor's interface is on the session bus now: its name is owned and it
    // answers GetCurrentState.
    bool available();

    std::string description() override { return _(name); }
    std::optional<std::string> cannotSwitch() override { return std::nullopt; }
    bool listsSwitchedOff() override { return true; }
    DisplayListing displays() override;
    std::vector<Screen> screens() override;
    ConfigurationStart beginSwitch() override;
    DisplayResult setEnabled(ConfigurationHandle handle, DisplayNumber display,
                             bool enabled) override;
    // Temporary layouts last for the compositor's session: Orvane never writes the user's saved
    // monitor configuration.
    DisplayResult completeForSession(ConfigurationHandle handle) override;
    void cancelSwitch(ConfigurationHandle handle) override;

private:
    std::unique_ptr<MutterSession> session_;
};

// The EDID base blocks the kernel exposes under `drm` (/sys/class/drm/cardN-NAME/edid) for the
// connector the compositor calls `connector`, by each of its kernel names
// (mutter::kernelConnectorNames), each card in order; empty blocks are left out.
std::vector<std::vector<std::uint8_t>>
kernelEdids(const std::string& connector, const std::filesystem::path& drm = "/sys/class/drm");

} // namespace orvane
