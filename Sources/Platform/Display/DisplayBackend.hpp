#pragma once

#include "OrvaneCore/DefaultsStore.hpp"
#include "OrvaneCore/DisplayServer.hpp"
#include "OrvaneCore/ErrorLog.hpp"

#include <memory>
#include <optional>
#include <string>

namespace orvane {

// The display server Orvane works with on this desktop, chosen once when it starts:
// GNOME's display configuration (MutterDisplays) when its name is owned on the session bus and
// it answers, which covers GNOME on Wayland and GNOME on X11 (where switching through RandR
// behind the compositor's back would leave its own configuration out of step); otherwise KDE
// Plasma's output management (KwinDisplays) when the Wayland display offers it; otherwise a
// wlroots compositor's output manager (WlrootsDisplays) when a Wayland socket exists and its
// compositor offers one; otherwise RandR
// (X11Displays) when $DISPLAY names an X server and the session is not a Wayland one (an X
// client of another Wayland compositor cannot switch its outputs); otherwise none, with a
// sentence that says why. A WAYLAND_DISPLAY that no compositor answers at (left in the
// environment from an earlier Wayland session, as the user's service manager keeps it) makes
// no Wayland session.
class DisplayBackend {
public:
    enum class Kind { gnome, kwin, wlroots, x11, none };

    // `gnomeOnBus`: whether GNOME's interface has an owner on the session bus, where the
    // caller has asked already over a connection of its own; unset, the backend asks. Its
    // connection to the bus is made only where the name has an owner.
    DisplayBackend(DefaultsStore& defaults, ErrorLog& log,
                   std::optional<bool> gnomeOnBus = std::nullopt);
    ~DisplayBackend();
    DisplayBackend(const DisplayBackend&) = delete;
    DisplayBackend& operator=(const DisplayBackend&) = delete;

    // What the choice rests on: whether GNOME's interface answers, the session's
    // WAYLAND_DISPLAY, XDG_SESSION_TYPE and DISPLAY ("" when unset), and whether the Wayland
    // display offers KWin's output management.
    struct Session {
        bool gnomeAnswers = false;
        std::string waylandDisplay;
        std::string sessionType;
        std::string display;
        // The Wayland display offers KWin's output management.
        bool kwinAnswers = false;
        // A Wayland compositor offers the wlroots output manager, and what About calls it.
        bool wlrootsAnswers = false;
        std::string wlrootsName{};
        // WAYLAND_DISPLAY names a socket that does not exist or that no compositor listens at.
        bool waylandGone = false;
    };
    struct Choice {
        Kind kind = Kind::none;
        // As description() below.
        std::string description;
        friend bool operator==(const Choice&, const Choice&) = default;
    };
    static Choice choose(const Session& session);
    // Whether KWin is asked before a wlroots compositor, by the desktops XDG_CURRENT_DESKTOP
    // names (a list with ':' between names): on KDE. Both are asked where the first does not
    // answer; the order only saves a session a Wayland connection made in vain.
    static bool asksKwinFirst(const std::string& currentDesktop);

    Kind kind() const { return kind_; }
    // The display server in use, as the user knows it ("GNOME (Mutter display configuration)",
    // "KDE Plasma (KWin)", "X11 (RandR)"); with none, the complete sentence that says why display
    // control is unavailable.
    const std::string& description() const { return description_; }

    // The chosen server. With none: a stand-in that lists no display and cannot switch, with
    // the sentence above, so that the display manager reports display control as unavailable.
    DisplayServer& server() { return *server_; }

private:
    Kind kind_ = Kind::none;
    std::string description_;
    std::unique_ptr<DisplayServer> server_;
};

} // namespace orvane
