/*
 * Puts four display systems behind one interface, so that a test can address a monitor by index
 * and leave the rest to the rig. Each class turns the index into the connector name its own server
 * or compositor uses, then asks that server for the monitor's place or switches it off. An empty
 * placement means the monitor is dark. Three of the classes wait for darkness by polling until a
 * deadline; the X11 one leaves the wait to a watcher. DisplayRig::start picks the class, and name
 * gives the matching label.
 */
#include "support/DisplayRig.hpp"

#include "Platform/Display/ConnectorNumbers.hpp"
#include "Platform/Gnome/MutterBus.hpp"
#include "Platform/Gnome/MutterPlan.hpp"
#include "Platform/Wlroots/WlrState.hpp"
#include "support/KwinRig.hpp"
#include "support/MutterRig.hpp"
#include "support/PrivateBus.hpp"
#include "support/RandrWatcher.hpp"
#include "support/SavedEnvironment.hpp"
#include "support/WlrootsRig.hpp"
#include "support/XorgDummy.hpp"

#include <stdlib.h>

#include <sstream>
#include <thread>

namespace orvane::test {
namespace {

// Outputs are DUMMY0, DUMMY1 and so on, and a monitor is recognised by its name, where the other
// rigs compare numbers.
class X11Rig : public DisplayRig {
public:
    X11Rig(int lit, const std::vector<std::string>& modes) : xorg_(lit, withoutScale(modes)) {
        // Changes the test process itself, not only the programs that are given environment().
        setenv("DBUS_SESSION_BUS_ADDRESS", noSessionBus, 1);
        unsetenv("WAYLAND_DISPLAY");
    }

    std::map<std::string, std::string> environment() const override {
        return {{"DISPLAY", xorg_.display()},
                {"DBUS_SESSION_BUS_ADDRESS", noSessionBus},
                {"WAYLAND_DISPLAY", ""}};
    }
    bool isMonitor(int index, const std::string&, const std::string& name) const override {
        return name == output(index);
    }
    std::string placement(int index) override {
        // An empty geometry is returned as it is, without the primary suffix, so that a dark
        // output still gives an empty string.
        const std::string where = xorg_.geometry(output(index));
        return where.empty() || !xorg_.primary(output(index)) ? where : where + " primary";
    }
    void switchOff(int index) override { xorg_.xrandr({"--output", output(index), "--off"}); }
    bool waitUntilDark(int index, std::chrono::milliseconds timeout) override {
        RandrWatcher watcher(xorg_.display());
        return watcher.waitUntilDark(output(index), timeout);
    }

private:
    static std::string output(int index) { return "DUMMY" + std::to_string(index); }
    static std::vector<std::string> withoutScale(std::vector<std::string> modes) {
        for (auto& mode : modes) {
            // Cuts the scale off: "1920x1080*2" becomes "1920x1080". Without a star, find gives
            // npos and substr keeps the whole text.
            mode = mode.substr(0, mode.find('*'));
        }
        return modes;
    }

    // Must stay declared before xorg_: members are built in this order, ahead of the constructor
    // body that changes these two variables, and destroyed in reverse, after the server.
    SavedEnvironment environment_{"DBUS_SESSION_BUS_ADDRESS", "WAYLAND_DISPLAY"};
    XorgDummy xorg_;
};

// Monitors are Meta-0, Meta-1 and so on. The modes are passed on with their scale, unlike in the
// X11 rig.
class GnomeRig : public DisplayRig {
public:
    GnomeRig(int lit, const std::vector<std::string>& modes) : mutter_(lit, modes) {}

    std::map<std::string, std::string> environment() const override {
        return {{"DBUS_SESSION_BUS_ADDRESS", mutter_.address()},
                {"DISPLAY", ""},
                {"WAYLAND_DISPLAY", ""}};
    }
    bool isMonitor(int index, const std::string& number, const std::string&) const override {
        // The number is derived from the connector name alone and compared as decimal text, so the
        // display's name plays no part.
        return number == std::to_string(connector_numbers::numberFor(connector(index), {}));
    }
    std::string placement(int index) override {
        // Mode, position and scale come from one state, so the text cannot mix two moments. A
        // primary monitor at x 1920, y 0 with scale 1 ends in "+1920+0 scale 1 transform 0
        // primary".
        const mutter::State state = mutter_.state();
        const mutter::LogicalMonitor* logical = state.logicalMonitorOf(connector(index));
        const mutter::Monitor* monitor = state.monitor(connector(index));
        if (logical == nullptr || monitor == nullptr || monitor->currentMode() == nullptr) {
            return "";
        }
        std::ostringstream text;
        text << monitor->currentMode()->id << "+" << logical->x << "+" << logical->y << " scale "
             << logical->scale << " transform " << logical->transform
             << (logical->primary ? " primary" : "");
        return text.str();
    }
    void switchOff(int index) override { mutter_.switchOff(connector(index)); }
    bool waitUntilDark(int index, std::chrono::milliseconds timeout) override {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline) {
            // Dark means that no logical monitor holds the connector. The state is asked for anew
            // on each pass, and a timeout of zero returns false without asking.
            if (mutter_.state().logicalMonitorOf(connector(index)) == nullptr) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }

private:
    static std::string connector(int index) { return "Meta-" + std::to_string(index); }

    MutterRig mutter_;
};

// The project's wlroots test compositor: monitors of one make and model told apart by their
// serial numbers, as most real ones are.
class WlrootsDisplayRig : public DisplayRig {
public:
    WlrootsDisplayRig(int lit, const std::vector<std::string>& modes)
        : compositor_(WlrootsRig::Compositor::test, arguments(lit, modes)) {}

    std::map<std::string, std::string> environment() const override {
        return {{"WAYLAND_DISPLAY", compositor_.socket()},
                {"DBUS_SESSION_BUS_ADDRESS", noSessionBus},
                {"DISPLAY", ""}};
    }
    bool isMonitor(int index, const std::string& number, const std::string&) const override {
        return number == std::to_string(connector_numbers::numberFor(head(index), {}));
    }
    std::string placement(int index) override { return compositor_.placement(head(index)); }
    void switchOff(int index) override { compositor_.switchOff(head(index)); }
    bool waitUntilDark(int index, std::chrono::milliseconds timeout) override {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline) {
            // Relies on placement being empty for a head that is off. The short sleep below keeps
            // the loop from querying without pause.
            if (compositor_.placement(head(index)).empty()) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }

private:
    // Connector names count from 1 here, so index 0 is HEADLESS-1, while the serial numbers in
    // arguments count from 0.
    static std::string head(int index) { return "HEADLESS-" + std::to_string(index + 1); }
    static std::vector<std::string> arguments(int lit, const std::vector<std::string>& modes) {
        static const std::vector<std::string> defaults{"1920x1080", "1280x1024", "1680x1050",
                                                       "1024x768"};
        std::vector<std::string> result;
        for (int i = 0; i < lit; ++i) {
            // Monitors beyond the given modes take the default at their own index, not the first
            // one: with lit 2 and only "800x600" given, the second gets "1280x1024". The defaults
            // repeat after four.
            const std::string mode = i < static_cast<int>(modes.size())
                                         ? modes[static_cast<std::size_t>(i)]
                                         : defaults[static_cast<std::size_t>(i) % 4];
            // The serial is what differs between monitors of equal mode: index 1 with "1280x1024"
            // gives "1280x1024:ACM:Orvane Test:S1".
            result.insert(result.end(),
                          {"--output", mode + ":ACM:Orvane Test:S" + std::to_string(i)});
        }
        return result;
    }

    WlrootsRig compositor_;
};

// KDE Plasma's compositor headless: virtual outputs Virtual-0 …, all of one size.
class KwinDisplayRig : public DisplayRig {
public:
    KwinDisplayRig(int lit, const std::vector<std::string>& modes)
        : kwin_(lit, modes), size_(modes.empty() ? "1920x1080" : modes.front()) {
        // Only the first mode counts, as all outputs share one size. Its scale is dropped, because
        // sizeOf reports pixels.
        size_ = size_.substr(0, size_.find('*'));
    }

    std::map<std::string, std::string> environment() const override { return kwin_.environment(); }
    // As Orvane prints it: "1920×1080".
    std::string sizeOf(int, const std::string&) const override {
        // Splits at the x to put a multiplication sign in its place; the index is ignored.
        const auto x = size_.find('x');
        return size_.substr(0, x) + "\u00D7" + size_.substr(x + 1);
    }
    bool isMonitor(int index, const std::string& number, const std::string&) const override {
        return number == std::to_string(connector_numbers::numberFor(connector(index), {}));
    }
    std::string placement(int index) override {
        for (const auto& output : kwin_.outputs()) {
            // Skips inactive outputs before origin is dereferenced below, so a dark output ends in
            // the empty string after the loop.
            if (output.connector != connector(index) || !output.active) {
                continue;
            }
            std::ostringstream text;
            // A second output might read "1920x1080+1920+0 scale 1 transform 0 priority 2": the
            // priority number stands where other rigs write primary.
            text << output.pixelsWide << "x" << output.pixelsHigh << "+" << output.origin->x << "+"
                 << output.origin->y << " scale " << output.scale << " transform "
                 << output.transform << " priority " << output.priority;
            return text.str();
        }
        return "";
    }
    void switchOff(int index) override { kwin_.switchOff(connector(index)); }
    bool waitUntilDark(int index, std::chrono::milliseconds timeout) override {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline) {
            // An output that is no longer listed counts as dark too, since placement is empty for
            // it as well.
            if (placement(index).empty()) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }

private:
    static std::string connector(int index) { return "Virtual-" + std::to_string(index); }

    KwinRig kwin_;
    std::string size_;
};

} // namespace

std::unique_ptr<DisplayRig> DisplayRig::start(Kind kind, int lit,
                                              const std::vector<std::string>& modes) {
    switch (kind) {
    case Kind::x11:
        return std::make_unique<X11Rig>(lit, modes);
    case Kind::gnome:
        return std::make_unique<GnomeRig>(lit, modes);
    case Kind::kwin:
        return std::make_unique<KwinDisplayRig>(lit, modes);
    case Kind::wlroots:
        // Leaves the switch for the return after it, so that every path through the function
        // returns a rig.
        break;
    }
    return std::make_unique<WlrootsDisplayRig>(lit, modes);
}

std::string DisplayRig::name(Kind kind) {
    switch (kind) {
    case Kind::x11:
        return "X11";
    case Kind::gnome:
        return "GNOME";
    case Kind::kwin:
        return "KWin";
    case Kind::wlroots:
        break;
    }
    return "Wlroots";
}

} // namespace orvane::test
