#pragma once

#include "support/TrayRig.hpp"

#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace orvane::test {

// The display server of a TrayRig, behind one interface, for the stories in which monitors are
// plugged in and pulled out while the tray application runs: `fixed` monitors attached from the
// start, lit side by side (monitors 0 … fixed − 1), and one more, monitor `fixed`, that comes and
// goes. On the project's wlroots test compositor a real head is added and destroyed; on GNOME's
// compositor headless a virtual monitor of its screen cast lives as long as its stream is taken;
// on the dummy Xorg an output is given a mode and probed, and "pulled" as a desktop does with a
// pulled cable (the output reads disconnected and is switched off).
//
// Made before the application starts; the application's windows and tray stay on the rig's
// Xorg. Constructors throw std::runtime_error when the server cannot be started.
class PluggableMonitors {
public:
    enum class Kind { x11, gnome, wlroots };
    static std::unique_ptr<PluggableMonitors> start(Kind kind, TrayRig& rig, int fixed);
    virtual ~PluggableMonitors() = default;

    // "X11", "GNOME" or "Wlroots", for test names.
    static std::string name(Kind kind);
    friend void PrintTo(Kind kind, std::ostream* out) { *out << name(kind); }

    // The title of monitor `index`'s row in the menu with the monitors attached now (on GNOME
    // two monitors of one name carry their connector).
    virtual std::string menuName(int index) const = 0;
    // Plugs the extra monitor in, and returns once the server itself reports it attached (what
    // its clients are told); throws when it does not come within a few seconds.
    virtual void plug() = 0;
    // Pulls the extra monitor out, and returns once the server reports it gone.
    virtual void unplug() = 0;
    virtual bool lit(int index) = 0;
    // The UUIDs Orvane gives the monitors, as the preset editor would tick them: those of
    // monitors 0 … fixed − 1 alone, and of 0 … fixed while the extra one is attached.
    struct Uuids {
        std::vector<std::string> unplugged;
        std::vector<std::string> plugged;
    };
    // Lists them with the extra monitor pulled out and plugged in once, and pulls it out again
    // so that the next plug brings the same monitor back. Before the application starts.
    //
    // A monitor's UUID can depend on the others attached: on GNOME, the fixed Meta-1 and the
    // screen cast's first monitor report the same maker and binary serial (0x01 and 0x000001)
    // and no product code, which Orvane takes for a cloned EDID, and while both are attached
    // each carries its connector in its UUID.
    virtual Uuids uuids() = 0;

protected:
    explicit PluggableMonitors(TrayRig& rig, int fixed) : rig_(rig), fixed_(fixed) {}
    // The UUIDs of the monitors 0 … fixed − 1, and of the extra one too when it is attached,
    // from `Orvane --list` with `environment`; throws when one is missing.
    std::vector<std::string> listedUuids(const std::map<std::string, std::string>& environment);
    // Both lists, with the extra monitor pulled out and then plugged in once.
    Uuids listBothWays(const std::map<std::string, std::string>& environment);

    TrayRig& rig_;
    int fixed_;
    bool plugged_ = false;
};

} // namespace orvane::test
