#pragma once

#include "OrvaneCore/DefaultsStore.hpp"
#include "OrvaneCore/DisplayServer.hpp"
#include "OrvaneCore/ErrorLog.hpp"
#include "Platform/Display/PendingConfigurations.hpp"
#include "Platform/Display/RememberedStates.hpp"
#include "Platform/Kwin/KwinClient.hpp"
#include "Platform/Kwin/KwinOutputs.hpp"

#include <optional>
#include <string>
#include <vector>

namespace orvane {

// KDE Plasma's compositor as a display server, through its Wayland output protocols
// (kwin::KwinClient).
//
// Display numbers are stable hashes of the connector names, as on GNOME. The display list holds
// every output device KWin knows, enabled or not; each listing reads the compositor's events
// once, and the screens (the enabled outputs, most important first) answer from that reading.
//
// A switch is one output configuration that enables or disables the output, sets every
// output's priority and places every output lit afterwards (kwin::planSwitch): KWin would put an
// output enabled again last, which would change the primary output through an off/on cycle, and
// it moves none of the others when one goes dark, which would leave a gap the pointer cannot
// cross. The order to come back to is stored in the user defaults under "kwinOutputOrder", and
// the layout an output switched off comes back into under "kwinOutputLayouts", before the
// configuration is sent, so that they survive a crash. KWin keeps a disabled output's mode,
// place, scale and transform itself. The switch is
// verified by reading the devices back after KWin's answer; its refusal and every other failure
// are kwin::failure's numbers, with a sentence in the log. The compositor going away never ends
// the process; the next call connects again.
class KwinDisplays : public DisplayServer {
public:
    static constexpr const char* name = "KDE Plasma (KWin)";

    // `edid` reads a connector's EDID from the kernel; the default looks in /sys/class/drm.
    KwinDisplays(DefaultsStore& defaults, ErrorLog& log);
    KwinDisplays(DefaultsStore& defaults, ErrorLog& log, kwin::EdidSource edid);

    // Whether the compositor on the session's Wayland display offers KWin's output management.
    // Connects only when a Wayland socket is there (kwin::waylandSocketExists).
    bool available();

    std::string description() override { return name; }
    std::optional<std::string> cannotSwitch() override { return std::nullopt; }
    bool listsSwitchedOff() override { return true; }
    DisplayListing displays() override;
    std::vector<Screen> screens() override;
    ConfigurationStart beginSwitch() override;
    DisplayResult setEnabled(ConfigurationHandle handle, DisplayNumber display,
                             bool enabled) override;
    DisplayResult completeForSession(ConfigurationHandle handle) override;
    void cancelSwitch(ConfigurationHandle handle) override;

private:
    DisplayResult refresh();
    DisplayResult apply(DisplayNumber display, bool enabled);
    std::vector<std::string> storedOrder() const;

    DefaultsStore& defaults_;
    ErrorLog& log_;
    kwin::KwinClient client_;
    kwin::EdidSource edid_;
    std::optional<std::vector<kwin::Listed>> listed_;
    bool fresh_ = false;
    PendingConfigurations pending_;
    RememberedStates<kwin::RememberedOutput> remembered_;
};

} // namespace orvane
