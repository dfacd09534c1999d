#include "support/PluggableMonitors.hpp"

#include "support/MutterRig.hpp"
#include "support/SavedEnvironment.hpp"
#include "support/WlrootsRig.hpp"

#include <algorithm>
#include <sstream>
#include <stdexcept>

namespace orvane::test {
namespace {

void waitFor(const std::function<bool()>& done, const std::string& what) {
    if (!eventually(done, std::chrono::seconds(5))) {
        throw std::runtime_error(what);
    }
}

// The project's wlroots test compositor: monitors Left and Right (as many as fixed), and the
// Projector, each with a serial of its own, so that a monitor's UUID does not depend on the head
// it comes on (the compositor names each new head HEADLESS-N with the next N).
class WlrootsMonitors : public PluggableMonitors {
public:
    WlrootsMonitors(TrayRig& rig, int fixed) : PluggableMonitors(rig, fixed) {
        std::vector<std::string> arguments;
        for (int i = 0; i < fixed; ++i) {
            arguments.insert(arguments.end(), {"--output", outputs[i]});
        }
        {
            // The rig points this process at the compositor alone; the tray rig's own
            // variables decide what the application sees, and this process keeps its own.
            const SavedEnvironment kept{"DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "WAYLAND_DISPLAY"};
            compositor_ = std::make_unique<WlrootsRig>(WlrootsRig::Compositor::test, arguments);
        }
        rig.waylandDisplay = compositor_->socket();
        nextHead_ = fixed + 1;
    }

    std::string menuName(int index) const override {
        return index < fixed_ ? names[index] : "Projector";
    }

    void plug() override {
        compositor_->plug(projector);
        plugged_ = true;
        waitFor([&] { return !compositor_->placement(head(fixed_)).empty(); },
                "The compositor did not light the plugged monitor.");
    }

    void unplug() override {
        compositor_->unplug(head(fixed_));
        waitFor([&] { return compositor_->state().head(head(fixed_)) == nullptr; },
                "The compositor kept the unplugged monitor.");
        plugged_ = false;
        ++nextHead_;
    }

    bool lit(int index) override { return !compositor_->placement(head(index)).empty(); }

    Uuids uuids() override {
        return listBothWays({{"WAYLAND_DISPLAY", compositor_->socket()},
                             {"DISPLAY", ""},
                             {"DBUS_SESSION_BUS_ADDRESS", "disabled:"}});
    }

private:
    static constexpr const char* outputs[] = {"1920x1080:ACM:Left:S0", "1680x1050:ACM:Right:S1"};
    static constexpr const char* projector = "1280x1024:ACM:Projector:S2";
    static constexpr const char* names[] = {"Left", "Right"};

    std::string head(int index) const {
        return "HEADLESS-" + std::to_string(index < fixed_ ? index + 1 : nextHead_);
    }

    std::unique_ptr<WlrootsRig> compositor_;
    int nextHead_ = 0;
};

// GNOME's compositor headless on the rig's own session bus, so that the application finds its
// display configuration there as on a GNOME desktop. Its monitors all take the maker's name,
// so while two are attached each carries its connector.
class GnomeMonitors : public PluggableMonitors {
public:
    GnomeMonitors(TrayRig& rig, int fixed) : PluggableMonitors(rig, fixed) {
        rig.useMutter(fixed, {"1920x1080", "1680x1050"});
    }

    std::string menuName(int index) const override {
        const int attached = fixed_ + (plugged_ ? 1 : 0);
        return attached > 1 ? "MetaVendor (" + connector(index) + ")" : "MetaVendor";
    }

    void plug() override {
        monitor_ = rig_.mutter->plugVirtualMonitor();
        plugged_ = true;
        waitFor([&] { return rig_.mutter->state().logicalMonitorOf(connector(fixed_)) != nullptr; },
                "mutter did not light the plugged monitor.");
    }

    void unplug() override {
        monitor_.reset();
        waitFor([&] { return rig_.mutter->state().monitor(connector(fixed_)) == nullptr; },
                "mutter kept the unplugged monitor.");
        plugged_ = false;
    }

    bool lit(int index) override { return rig_.lit(connector(index)); }

    Uuids uuids() override {
        const Uuids listed = listBothWays(rig_.environment());
        // mutter numbers the serials of its screen cast's monitors from 1 in each run, so that
        // the next one plugged into this run would be another monitor: a new run makes the same.
        rig_.mutter->stop();
        rig_.mutter->start();
        return listed;
    }

private:
    // The screen cast's monitor takes the first free connector after the fixed ones.
    static std::string connector(int index) { return "Meta-" + std::to_string(index); }

    std::unique_ptr<Child> monitor_;
};

// The dummy Xorg of the rig (three outputs lit): those beyond `fixed` are pulled before the
// application starts, and DUMMY3 comes and goes.
class X11Monitors : public PluggableMonitors {
public:
    X11Monitors(TrayRig& rig, int fixed) : PluggableMonitors(rig, fixed) {
        for (int i = fixed; i < 3; ++i) {
            pull("DUMMY" + std::to_string(i));
        }
    }

    std::string menuName(int index) const override { return output(index); }

    void plug() override {
        if (pulledOnce_) {
            rig_.xorg.rig({"replug", output(fixed_)});
        }
        // Beside the fixed outputs, lit in the rig's default modes (1920, 1280 wide).
        rig_.xorg.rig({"light", output(fixed_), "1024x768@60", fixed_ == 1 ? "1920" : "3200", "0"});
        plugged_ = true;
        waitFor([&] { return lit(fixed_); }, "The X server did not light the new output.");
    }

    void unplug() override {
        pull(output(fixed_));
        pulledOnce_ = true;
        plugged_ = false;
        waitFor([&] { return !lit(fixed_); }, "The X server kept the pulled output lit.");
    }

    bool lit(int index) override { return !rig_.xorg.geometry(output(index)).empty(); }

    Uuids uuids() override { return listBothWays(rig_.environment()); }

private:
    // The outputs the fixed ones are lit on, and then the one that comes and goes.
    std::string output(int index) const {
        return "DUMMY" + std::to_string(index < fixed_ ? index : 3);
    }
    // What the desktop does when a cable is pulled: the output reads disconnected, and its
    // CRTC is switched off.
    void pull(const std::string& name) {
        rig_.xorg.rig({"unplug", name});
        rig_.xorg.xrandr({"--output", name, "--off"});
    }

    bool pulledOnce_ = false;
};

} // namespace

std::unique_ptr<PluggableMonitors> PluggableMonitors::start(Kind kind, TrayRig& rig, int fixed) {
    switch (kind) {
    case Kind::x11:
        return std::make_unique<X11Monitors>(rig, fixed);
    case Kind::gnome:
        return std::make_unique<GnomeMonitors>(rig, fixed);
    case Kind::wlroots:
        return std::make_unique<WlrootsMonitors>(rig, fixed);
    }
    throw std::logic_error("unknown display server");
}

std::string PluggableMonitors::name(Kind kind) {
    switch (kind) {
    case Kind::x11:
        return "X11";
    case Kind::gnome:
        return "GNOME";
    case Kind::wlroots:
        return "Wlroots";
    }
    return "?";
}

PluggableMonitors::Uuids
PluggableMonitors::listBothWays(const std::map<std::string, std::string>& environment) {
    Uuids listed;
    listed.unplugged = listedUuids(environment);
    plug();
    listed.plugged = listedUuids(environment);
    unplug();
    return listed;
}

std::vector<std::string>
PluggableMonitors::listedUuids(const std::map<std::string, std::string>& environment) {
    std::vector<std::string> names;
    for (int i = 0; i < fixed_ + (plugged_ ? 1 : 0); ++i) {
        names.push_back(menuName(i));
    }
    // `Orvane --list --uuids`: a heading, then number, name, state, size and UUID a line, under
    // the names the menu gives them.
    Finished listing;
    std::map<std::string, std::string> uuids;
    // The list is read once the server has told every client of the new monitor.
    eventually([&] {
        uuids.clear();
        listing = run({TrayRig::executable(), "--list", "--uuids"}, environment);
        std::istringstream lines(listing.out);
        std::string line;
        std::getline(lines, line);
        while (std::getline(lines, line)) {
            std::vector<std::string> columns;
            std::istringstream fields(line);
            for (std::string column; std::getline(fields, column, '\t');) {
                columns.push_back(column);
            }
            if (columns.size() == 5) {
                uuids[columns[1]] = columns[4];
            }
        }
        return std::all_of(names.begin(), names.end(),
                           [&](const std::string& name) { return uuids.count(name) > 0; });
    });
    std::vector<std::string> found;
    for (const auto& name : names) {
        if (uuids.count(name) == 0) {
            throw std::runtime_error("No " + name + " is listed: " + listing.out + listing.err);
        }
        found.push_back(uuids[name]);
    }
    return found;
}

} // namespace orvane::test
