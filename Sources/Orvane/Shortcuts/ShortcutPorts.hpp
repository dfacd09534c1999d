#pragma once

#include <map>
#include <string>
#include <vector>

namespace orvane {

// How the session lets an application have global keyboard shortcuts.
enum class ShortcutDesktop {
    kde,     // KDE's global-shortcut service (org.kde.kglobalaccel), as KDE's own programs use
    portal,  // the desktop portal's global shortcuts: the application asks, the desktop binds
    gnome,   // GNOME's custom keybindings: a command run by the desktop
    x11,     // a key grab of the application's own on the X server
    wlroots, // the compositor's configuration file, which only the user edits
    none,    // no way known
};

// What the session offers, as the tray application finds it at start.
struct ShortcutEnvironment {
    std::string currentDesktop;      // XDG_CURRENT_DESKTOP
    bool waylandSession = false;     // WAYLAND_DISPLAY set
    bool x11Display = false;         // DISPLAY set
    bool portalHasShortcuts = false; // org.freedesktop.portal.GlobalShortcuts is offered
    bool gnomeKeybindings = false;   // GNOME's media-keys settings schema is installed
    bool wlrootsCompositor = false;  // a wlroots compositor's socket or name is there
    bool kdeGlobalAccel = false;     // org.kde.kglobalaccel is on the bus or can be started there
};

// One fixed order, whatever answers first: the desktop's own service where the session names
// KDE or GNOME (KDE's portal of Plasma 5.27 takes shortcuts only when a session is created, and
// on GNOME a portal may route the question to another desktop's backend that is merely
// installed); an X grab on an X session; then, under Wayland, the portal, which lets the
// desktop show and manage the shortcuts itself, and a wlroots compositor's configuration. (Under
// XWayland a grab sees only the keys of X windows.)
ShortcutDesktop chooseShortcutDesktop(const ShortcutEnvironment& environment);
// Whether the choice depends on the portal's answer: false when a desktop's own service comes
// before it, so the portal need not be asked at all.
bool shortcutChoiceNeedsPortal(const ShortcutEnvironment& environment);

// One shortcut as the desktop gets it.
struct ShortcutBinding {
    std::string id;          // a preset's UUID text, or PresetShortcuts::reconnectAllID
    std::string description; // what the desktop lists ("Apply preset Desk")
    std::string keys;        // Qt's portable text, see KeyChord
    std::string command;     // the shell command a desktop runs; empty when none exists
    friend bool operator==(const ShortcutBinding&, const ShortcutBinding&) = default;
};

// The desktop's side of the shortcuts.
class ShortcutRegistry {
public:
    virtual ~ShortcutRegistry() = default;
    // Makes `bindings` the application's whole set: adds, changes and removes its own
    // shortcuts and never touches anyone else's. Returns, by binding id, a sentence for each
    // shortcut that could not be registered (a key taken by another program, say).
    virtual std::map<std::string, std::string>
    bind(const std::vector<ShortcutBinding>& bindings) = 0;
};

} // namespace orvane
