#pragma once

#include "support/DesktopRig.hpp"

#include <QDBusConnection>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace orvane::test {

// One output as the desktop's own tools read it (GNOME Shell's monitors, kscreen-doctor, swaymsg).
struct ShellOutput {
    std::string name;
    bool lit = false;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    double scale = 1;
    bool primary = false;

    friend bool operator==(const ShellOutput&, const ShellOutput&) = default;
};

// "NAME lit WxH+X+Y *S primary", for failure messages.
void PrintTo(const ShellOutput& output, std::ostream* out);

// A top-level window as the shell lists it.
struct ShellWindow {
    std::string title;
    std::string application;
    bool focused = false;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    // Floating over the tiles (sway; false elsewhere, where nothing tiles).
    bool floating = false;
};

// The keys of a chord: a key with its modifiers.
struct Chord {
    bool control = false;
    bool alt = false;
    // "1" … "9", "Return", "Escape", "Tab" or "space".
    std::string key;
};

// What a user of the desktop sees and does, through the desktop's own means: its tools read the
// outputs and windows, its input presses keys, its screenshot takes pictures. Every reading
// throws std::runtime_error when the tool fails, so that a step cannot pass on no reading.
class DesktopShell {
public:
    // `bus` is a connection to the rig's session bus.
    DesktopShell(DesktopRig& rig, QDBusConnection& bus) : rig_(rig), bus_(bus) {}

    std::vector<ShellOutput> outputs();
    std::vector<ShellWindow> windows();
    // The name of the output under the middle of `window`; "" when it is on none.
    std::string outputOf(const ShellWindow& window);
    void press(const Chord& chord);
    // Clicks the right button at x, y (Plasma, through KWin's fake input).
    void rightClick(int x, int y);
    // Gives the keyboard to Orvane's newest window, as a click on it would.
    void focusOwnWindow();
    // A picture of the area, in the shell's own pixels, written as PNG to `file`.
    void screenshot(const std::string& file, int x, int y, int width, int height);
    // The tray icon's place in the panel (x, y, width, height) as the host draws it, where the
    // rig can tell it (GNOME Shell); none elsewhere.
    std::optional<std::vector<int>> iconPlace(const std::string& item);
    // The labels of the icon's menu as the host shows it, opened as a click on the icon opens it
    // (GNOME Shell); none where the rig cannot open the host's own menu.
    std::optional<std::vector<std::string>> hostMenu(const std::string& item);
    // Chooses `action` in the submenu `row` of the host's own menu (GNOME Shell).
    void chooseInHostMenu(const std::string& item, const std::string& row,
                          const std::string& action);
    void closeHostMenu(const std::string& item);

    // GNOME Shell only: runs JavaScript in the shell and returns its result's text.
    std::string eval(const std::string& script);

private:
    // JavaScript that defines click(actor): the virtual pointer clicks the actor's middle.
    std::string gnomeClick();
    // Makes the virtual keyboard and pointer once, and lets the seat take them.
    void gnomeDevices();
    // Waits up to 5 s for the JavaScript `condition` to be true in the shell; throws otherwise.
    void waitInShell(const std::string& condition, const std::string& what);

    DesktopRig& rig_;
    QDBusConnection& bus_;
    int scripts_ = 0;
};

} // namespace orvane::test
