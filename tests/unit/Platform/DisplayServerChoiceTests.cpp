#include "Platform/Display/DisplayBackend.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace orvane {
namespace {

using Kind = DisplayBackend::Kind;

// GNOME's interface wherever it answers; else KWin's output management where the Wayland
// display offers it; on any other Wayland session nothing (an X client of that compositor,
// through XWayland, cannot switch its outputs); else RandR on the X server DISPLAY names; else
// nothing.
TEST(DisplayServerChoice, GnomeElseKwinElseNothingOnWaylandElseX11) {
    const std::string onWayland =
        "Display controls are unavailable: this Wayland session’s compositor offers neither "
        "GNOME’s display configuration nor KDE’s or wlroots’ output management, and X11 RandR "
        "cannot switch its displays.";
    const std::string noServer =
        "Display controls are unavailable: GNOME’s display configuration is not on the session "
        "bus, and neither WAYLAND_DISPLAY nor DISPLAY names a display server.";
    const DisplayBackend::Choice gnome{Kind::gnome, "GNOME (Mutter display configuration)"};
    const DisplayBackend::Choice x11{Kind::x11, "X11 (RandR)"};
    const DisplayBackend::Choice kwin{Kind::kwin, "KDE Plasma (KWin)"};
    struct Case {
        DisplayBackend::Session session;
        DisplayBackend::Choice choice;
    };
    const std::vector<Case> cases = {
        {{true, "wayland-0", "wayland", ":0"}, gnome},
        {{true, "", "x11", ":0"}, gnome},
        {{true, "", "", ""}, gnome},
        {{true, "wayland-0", "wayland", ":0", true}, gnome},
        {{false, "wayland-0", "wayland", ":0", true}, kwin},
        {{false, "wayland-0", "", "", true}, kwin},
        // The default socket, with WAYLAND_DISPLAY unset.
        {{false, "", "x11", ":0", true}, kwin},
        {{false, "wayland-0", "wayland", ":0"}, {Kind::none, onWayland}},
        {{false, "wayland-0", "", ":0"}, {Kind::none, onWayland}},
        {{false, "", "wayland", ":0"}, {Kind::none, onWayland}},
        {{false, "", "wayland", ""}, {Kind::none, onWayland}},
        {{false, "", "x11", ":0"}, x11},
        {{false, "", "tty", ":1"}, x11},
        {{false, "", "", ":0"}, x11},
        {{false, "", "x11", ""}, {Kind::none, noServer}},
        {{false, "", "", ""}, {Kind::none, noServer}},
        // A WAYLAND_DISPLAY no compositor answers at, left from an earlier Wayland session:
        // the X server is the session's, whatever type the environment kept.
        {{false, "wayland-0", "", ":0", false, false, "", true}, x11},
        {{false, "wayland-0", "x11", ":0", false, false, "", true}, x11},
        {{false, "wayland-0", "wayland", ":0", false, false, "", true}, x11},
        {{false, "wayland-0", "", "", false, false, "", true}, {Kind::none, noServer}},
        {{true, "wayland-0", "", ":0", false, false, "", true}, gnome},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.session.gnomeAnswers ? "GNOME answers" : "no GNOME") +
                     ", WAYLAND_DISPLAY=" + c.session.waylandDisplay +
                     (c.session.waylandGone ? " (gone)" : "") + ", XDG_SESSION_TYPE=" +
                     c.session.sessionType + ", DISPLAY=" + c.session.display +
                     (c.session.kwinAnswers ? ", KWin answers" : ""));
        EXPECT_EQ(DisplayBackend::choose(c.session), c.choice);
    }
}

// A compositor that offers the wlroots output manager comes after GNOME and KWin and before
// RandR, under the name the adapter gives it.
TEST(DisplayServerChoice, TheWlrootsOutputManagerAfterGnomeAndKwinBeforeX11) {
    const std::string sway = "sway (wlroots output management)";
    const DisplayBackend::Choice gnome{Kind::gnome, "GNOME (Mutter display configuration)"};
    const DisplayBackend::Choice kwin{Kind::kwin, "KDE Plasma (KWin)"};
    struct Case {
        DisplayBackend::Session session;
        DisplayBackend::Choice choice;
    };
    const std::vector<Case> cases = {
        {{true, "wayland-0", "wayland", ":0", false, true, sway}, gnome},
        {{false, "wayland-0", "wayland", ":0", true, true, sway}, kwin},
        {{false, "wayland-0", "wayland", ":0", false, true, sway}, {Kind::wlroots, sway}},
        {{false, "wayland-1", "", "", false, true, sway}, {Kind::wlroots, sway}},
        {{false, "", "x11", ":0", false, true, sway}, {Kind::wlroots, sway}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.session.gnomeAnswers ? "GNOME answers" : "no GNOME") +
                     ", WAYLAND_DISPLAY=" + c.session.waylandDisplay + ", XDG_SESSION_TYPE=" +
                     c.session.sessionType + ", DISPLAY=" + c.session.display +
                     (c.session.kwinAnswers ? ", KWin answers" : ""));
        EXPECT_EQ(DisplayBackend::choose(c.session), c.choice);
    }
}

// KWin is asked first on KDE, wherever KDE stands in the list of desktops; elsewhere a wlroots
// compositor is.
TEST(DisplayServerChoice, KwinIsAskedFirstOnKde) {
    const std::pair<std::string, bool> cases[] = {
        {"KDE", true},       {"sway", false},         {"", false},     {"GNOME:KDE", true},
        {"KDE:X", true},     {"KDEx", false},         {"xKDE", false}, {"wlroots", false},
        {"Hyprland", false}, {"X-Generic:KDE", true},
    };
    for (const auto& [desktop, kwinFirst] : cases) {
        EXPECT_EQ(DisplayBackend::asksKwinFirst(desktop), kwinFirst) << desktop;
    }
}

} // namespace
} // namespace orvane
