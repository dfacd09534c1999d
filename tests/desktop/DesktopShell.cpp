/*
 * Lets desktop tests look at and act on a running desktop from outside the application, in terms
 * that are the same whichever desktop the rig runs. Methods that support several desktops branch
 * on the rig's desktop: GNOME is driven by JavaScript sent through eval(), Plasma and Sway mostly
 * by command line tools started inside the rig's session. What the desktop answers is read as JSON
 * and turned into plain structs, and a desktop or tool that fails is raised as std::runtime_error.
 * The icon and menu methods build on gnomeIndicator(), gnomeClick() and waitInShell(), and
 * simulated GNOME input needs the virtual devices that gnomeDevices() keeps in the shell.
 */
#include "desktop/DesktopShell.hpp"

#include "support/TemporaryFiles.hpp"

#include <QDBusMessage>
#include <QDBusReply>

#include <nlohmann/json.hpp>

#include <chrono>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace orvane::test {
namespace {

using json = nlohmann::json;

// Hands the result through unchanged on exit code 0, so that a call can be wrapped in place.
// Otherwise the exception carries both output streams, since some tools report their errors on
// stdout.
Finished checked(Finished finished, const std::string& what) {
    if (finished.exitCode != 0) {
        throw std::runtime_error(what + " failed (" + std::to_string(finished.exitCode) +
                                 "): " + finished.err + finished.out);
    }
    return finished;
}

// A string for a JavaScript source text.
std::string quoted(const std::string& text) {
    // A JSON string is also a JavaScript string literal, with its quotes and backslashes escaped:
    // say "hi" becomes "say \"hi\"", quotes included.
    return json(text).dump();
}

// GNOME Shell's status area entry of the item named "BUS/PATH" (or "BUS@/PATH").
std::string gnomeIndicator(const std::string& item) {
    // The path is cut off and the rest is looked for in the shell's own key:
    // ":1.52/StatusNotifierItem" searches for ":1.52", ":1.52@/Item" for ":1.52@". The result is
    // an expression, not a statement. When no entry matches, its [1] is applied to undefined, so
    // the script fails and eval() throws.
    const auto slash = item.find('/');
    const std::string bus = item.substr(0, slash);
    return "Object.entries(Main.panel.statusArea).find(([k]) => k.startsWith('appindicator-') && "
           "k.includes(" +
           quoted(bus) + "))[1]";
}

// The Linux key code of a key of a chord.
int keyCode(const std::string& key) {
    // These are codes of key positions, not of characters, so what a digit types still depends on
    // the keyboard layout.
    if (key == "Return") {
        return 28;
    }
    if (key == "Escape") {
        return 1;
    }
    if (key == "Tab") {
        return 15;
    }
    if (key == "space") {
        return 57;
    }
    // The digits lie side by side from code 2: "1" gives 2 and "9" gives 10. "0" does not fit this
    // row's arithmetic and is refused below like any other unknown key.
    if (key.size() == 1 && key[0] >= '1' && key[0] <= '9') {
        return 2 + (key[0] - '1');
    }
    throw std::runtime_error("no key code for " + key);
}

} // namespace

// GoogleTest finds this by its name and prints outputs with it in failed expectations, for example
// "Meta-0 lit 1920x1080+0+0 *1 primary".
void PrintTo(const ShellOutput& o, std::ostream* out) {
    *out << o.name << (o.lit ? " lit " : " dark ") << o.width << "x" << o.height << "+" << o.x
         << "+" << o.y << " *" << o.scale << (o.primary ? " primary" : "");
}

// Eval answers with two values: whether the script ran, and the JSON text of its last expression.
// A script that ends in a boolean therefore comes back as true or false, while one that ends in
// JSON.stringify(...) comes back as a JSON string that holds JSON, which callers parse twice.
std::string DesktopShell::eval(const std::string& script) {
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.gnome.Shell"), QStringLiteral("/org/gnome/Shell"),
        QStringLiteral("org.gnome.Shell"), QStringLiteral("Eval"));
    call << QString::fromStdString(script);
    // Blocks the test for up to 20 seconds. A timeout or a bus error arrives as a reply of another
    // type, not as an exception, hence the check that follows.
    const QDBusMessage reply = bus_.call(call, QDBus::Block, 20000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 2) {
        throw std::runtime_error("GNOME Shell's Eval did not answer: " +
                                 reply.errorMessage().toStdString());
    }
    const std::string result = reply.arguments().at(1).toString().toStdString();
    // The call itself succeeded here, but the script threw; the second value is then the error's
    // text, and the script is added to show which one it was.
    if (!reply.arguments().at(0).toBool()) {
        throw std::runtime_error("GNOME Shell's Eval failed: " + result + " in " + script);
    }
    return result;
}

// Asks the desktop anew at every call, so the result follows changes made between two calls. What
// a dark output says about its place differs: on GNOME the fields keep their initial values, on
// Plasma and Sway they are what the tool reports.
std::vector<ShellOutput> DesktopShell::outputs() {
    std::vector<ShellOutput> outputs;
    switch (rig_.desktop()) {
    case Desktop::Gnome:
    case Desktop::GnomeWithoutTray: {
        // The shell's own monitors, as its panels and windows are placed on them, each found by
        // its connector (the rig's virtual monitors are Meta-0 …; a dark one has no monitor).
        const auto monitors = json::parse(eval(R"js(
            const manager = global.backend.get_monitor_manager();
            const display = global.display;
            JSON.stringify(['Meta-0', 'Meta-1', 'Meta-2'].map(name => {
                const i = manager.get_monitor_for_connector(name);
                if (i < 0)
                    return {name, lit: false};
                const g = display.get_monitor_geometry(i);
                return {name, lit: true, x: g.x, y: g.y, width: g.width, height: g.height,
                        scale: display.get_monitor_scale(i),
                        primary: display.get_primary_monitor() === i};
            }));
        )js"));
        // The first parse only unwrapped the string that Eval returned; this one reads the array
        // inside it.
        for (const auto& monitor : json::parse(monitors.get<std::string>())) {
            ShellOutput output;
            output.name = monitor.at("name");
            output.lit = monitor.at("lit");
            // A dark monitor's object has just a name and lit, so reading the other keys with at()
            // would throw.
            if (output.lit) {
                output.x = monitor.at("x");
                output.y = monitor.at("y");
                output.width = monitor.at("width");
                output.height = monitor.at("height");
                output.scale = monitor.at("scale");
                output.primary = monitor.at("primary");
            }
            outputs.push_back(output);
        }
        break;
    }
    case Desktop::Plasma: {
        // kscreen-doctor is a Qt program, so the variable makes it connect to the session's
        // Wayland compositor.
        const auto doctor =
            checked(rig_.inSession({"kscreen-doctor", "-j"}, {{"QT_QPA_PLATFORM", "wayland"}}),
                    "kscreen-doctor -j");
        const auto document = json::parse(doctor.out);
        for (const auto& o : document.at("outputs")) {
            ShellOutput output;
            output.name = o.at("name");
            output.lit = o.at("enabled");
            output.x = o.at("pos").at("x");
            output.y = o.at("pos").at("y");
            output.width = o.at("size").at("width");
            output.height = o.at("size").at("height");
            output.scale = o.at("scale");
            // Priority 1 marks the primary output. A missing priority counts as 0, which is not
            // primary.
            output.primary = o.value("priority", 0) == 1;
            outputs.push_back(output);
        }
        break;
    }
    case Desktop::Sway: {
        const auto sway =
            checked(rig_.inSession({"swaymsg", "-r", "-t", "get_outputs"}), "swaymsg get_outputs");
        for (const auto& o : json::parse(sway.out)) {
            ShellOutput output;
            output.name = o.at("name");
            output.lit = o.at("active");
            output.x = o.at("rect").at("x");
            output.y = o.at("rect").at("y");
            output.width = o.at("rect").at("width");
            output.height = o.at("rect").at("height");
            // The scale falls back to 1 where the answer has none.
            output.scale = o.value("scale", 1.0);
            // Sway has no primary output, so the focused one takes that part; this value can
            // change as the focus moves.
            output.primary = o.value("focused", false);
            outputs.push_back(output);
        }
        break;
    }
    }
    return outputs;
}

// Each desktop's branch fills the same JSON list, with the same keys, and one loop at the end
// turns it into windows. A list left null, as on Sway without any view, loops zero times and gives
// an empty result.
std::vector<ShellWindow> DesktopShell::windows() {
    std::vector<ShellWindow> windows;
    json list;
    switch (rig_.desktop()) {
    case Desktop::Gnome:
    case Desktop::GnomeWithoutTray:
        list = json::parse(json::parse(eval(R"js(
            JSON.stringify(global.get_window_actors().map(a => a.meta_window).map(w => {
                const r = w.get_frame_rect();
                return {title: w.get_title() || '', application: w.get_wm_class() || '',
                        focused: w.has_focus(),
                        x: r.x, y: r.y, width: r.width, height: r.height};
            }));
        )js"))
                               .get<std::string>());
        break;
    case Desktop::Plasma: {
        // A KWin script lists the windows into KWin's log, under a mark of its own.
        const std::string mark = "ORVANE-WINDOWS-" + std::to_string(++scripts_);
        // The mark names the script's file, its registration in KWin and its line in the log. The
        // counter is shared with focusOwnWindow() and goes up for each script, so an earlier
        // listing in the log is not taken for this one.
        const std::string file = rig_.folder() + "/" + mark + ".js";
        writeBytes(file, R"js(
            var out = [];
            var clients = workspace.clientList();
            for (var i = 0; i < clients.length; i++) {
                var c = clients[i];
                out.push({title: c.caption, application: c.resourceClass.toString(),
                          focused: c === workspace.activeClient,
                          x: c.frameGeometry.x, y: c.frameGeometry.y,
                          width: c.frameGeometry.width, height: c.frameGeometry.height});
            }
            print(")js" + mark +
                             R"js( " + JSON.stringify(out));
        )js");
        // Calls one method of KWin's scripting service from inside the session, and throws when
        // gdbus reports a failure.
        const auto kwin = [&](const std::string& method, const std::vector<std::string>& args) {
            std::vector<std::string> command{
                "gdbus",      "call",         "--session",
                "--dest",     "org.kde.KWin", "--object-path",
                "/Scripting", "--method",     "org.kde.kwin.Scripting." + method};
            command.insert(command.end(), args.begin(), args.end());
            return checked(rig_.inSession(command), "KWin's " + method);
        };
        // Loading only registers the script under its mark; start is what runs it.
        kwin("loadScript", {file, mark});
        kwin("start", {});
        // The script's output reaches the log at its own pace, so the whole log is read again
        // every 50 ms for up to 5 seconds.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        std::string line;
        while (line.empty() && std::chrono::steady_clock::now() < deadline) {
            std::istringstream log(rig_.log("kwin"));
            for (std::string l; std::getline(log, l);) {
                // The space after the mark belongs to the search: without it "ORVANE-WINDOWS-1"
                // would also match the line of "ORVANE-WINDOWS-12".
                if (const auto at = l.find(mark + " "); at != std::string::npos) {
                    // Skips the mark and its space, which leaves the bare JSON array.
                    line = l.substr(at + mark.size() + 1);
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        // Unloaded before the result is judged, so that a listing that never came does not leave
        // its script registered.
        kwin("unloadScript", {mark});
        // An empty line means no answer. A desktop without windows still prints [], which is
        // parsed as an empty list.
        if (line.empty()) {
            throw std::runtime_error("KWin's script listed no windows");
        }
        list = json::parse(line);
        break;
    }
    case Desktop::Sway: {
        const auto tree =
            checked(rig_.inSession({"swaymsg", "-r", "-t", "get_tree"}), "swaymsg get_tree");
        // Every view, tiled or floating, anywhere in the tree.
        std::vector<json> stack{json::parse(tree.out)};
        while (!stack.empty()) {
            // A copy, because pop_back() destroys the element that a reference would point to.
            const json node = stack.back();
            stack.pop_back();
            // Only nodes that stand for a client's window carry a pid; workspaces and split
            // containers are just walked through.
            if (node.contains("pid") && node.value("type", "") != "output") {
                const auto& r = node.at("rect");
                list.push_back({{"title", node.value("name", "")},
                                {"application", node.value("app_id", "")},
                                {"focused", node.value("focused", false)},
                                {"x", r.at("x")},
                                {"y", r.at("y")},
                                {"width", r.at("width")},
                                {"height", r.at("height")},
                                {"floating", node.value("type", "") == "floating_con"}});
            }
            // Sway keeps tiled and floating children in separate arrays, so both have to be
            // followed.
            for (const char* children : {"nodes", "floating_nodes"}) {
                if (node.contains(children)) {
                    for (const auto& child : node.at(children)) {
                        stack.push_back(child);
                    }
                }
            }
        }
        break;
    }
    }
    // The geometry is required and throws when absent; the other fields have defaults. Only Sway's
    // list says whether a window floats, so on GNOME and Plasma floating is false.
    for (const auto& w : list) {
        ShellWindow window;
        window.title = w.value("title", "");
        window.application = w.value("application", "");
        window.focused = w.value("focused", false);
        window.x = w.at("x");
        window.y = w.at("y");
        window.width = w.at("width");
        window.height = w.at("height");
        window.floating = w.value("floating", false);
        windows.push_back(window);
    }
    return windows;
}

// The output that holds the window's centre, so a window across two outputs belongs to one of
// them. With two outputs 1920 wide side by side, a window at x 1800 and 400 wide has its centre at
// 2000 and is on the second.
std::string DesktopShell::outputOf(const ShellWindow& window) {
    const int x = window.x + window.width / 2;
    const int y = window.y + window.height / 2;
    for (const auto& output : outputs()) {
        // Left and top edges are inside, right and bottom edges outside, so a centre at exactly
        // 1920 counts for the right-hand output alone. Dark outputs are passed over.
        if (output.lit && x >= output.x && x < output.x + output.width && y >= output.y &&
            y < output.y + output.height) {
            return output.name;
        }
    }
    // The centre lies on no lit output, as for a window moved outside the screen.
    return "";
}

void DesktopShell::press(const Chord& chord) {
    switch (rig_.desktop()) {
    case Desktop::Gnome:
    case Desktop::GnomeWithoutTray: {
        // A virtual keyboard of Clutter's seat, as a real keyboard's events arrive.
        std::string codes = "[";
        // Modifiers come before the key, since they are pressed in this order: Control, Alt and
        // "1" give [29,56,2].
        if (chord.control) {
            codes += "29,";
        }
        if (chord.alt) {
            codes += "56,";
        }
        codes += std::to_string(keyCode(chord.key)) + "]";
        // Must come before the script, which takes the keyboard from the shell's global object.
        gnomeDevices();
        // reverse() turns the array round, so the key is released first and the modifiers last: 2,
        // 56, 29. The modifiers are thus held for as long as the key is down.
        eval(R"js(
            const Clutter = imports.gi.Clutter;
            const GLib = imports.gi.GLib;
            const keyboard = global._orvaneTestKeyboard;
            const codes = )js" +
             codes + R"js(;
            for (const code of codes)
                keyboard.notify_key(GLib.get_monotonic_time(), code, Clutter.KeyState.PRESSED);
            for (const code of codes.reverse())
                keyboard.notify_key(GLib.get_monotonic_time(), code, Clutter.KeyState.RELEASED);
            'pressed';
        )js");
        break;
    }
    case Desktop::Plasma: {
        // The helper takes the same key codes as arguments, modifiers first.
        std::vector<std::string> command{rig_.folder() + "/kde-fake-input", "keys"};
        if (chord.control) {
            command.push_back("29");
        }
        if (chord.alt) {
            command.push_back("56");
        }
        command.push_back(std::to_string(keyCode(chord.key)));
        checked(rig_.inSession(command), "kde-fake-input");
        break;
    }
    case Desktop::Sway: {
        std::vector<std::string> command{"wtype"};
        if (chord.control) {
            command.insert(command.end(), {"-M", "ctrl"});
        }
        if (chord.alt) {
            command.insert(command.end(), {"-M", "alt"});
        }
        // wtype takes a named key such as Return after -k and types a single character as text.
        // keyCode() is not used here, so its limits do not apply on Sway.
        if (chord.key.size() > 1) {
            command.insert(command.end(), {"-k", chord.key});
        } else {
            command.push_back(chord.key);
        }
        // Releases what -M pressed, in the opposite order, once the key has been typed.
        if (chord.alt) {
            command.insert(command.end(), {"-m", "alt"});
        }
        if (chord.control) {
            command.insert(command.end(), {"-m", "ctrl"});
        }
        checked(rig_.inSession(command), "wtype");
        break;
    }
    }
}

// The helper that can click at a point exists for Plasma only; elsewhere the call throws, so a
// test cannot pass without its click.
void DesktopShell::rightClick(int x, int y) {
    if (rig_.desktop() != Desktop::Plasma) {
        throw std::runtime_error("a right click is given on Plasma only");
    }
    checked(rig_.inSession({rig_.folder() + "/kde-fake-input", "right-click", std::to_string(x),
                            std::to_string(y)}),
            "kde-fake-input");
}

// Brings Orvane's window to the front as the desktop itself would. On GNOME and Plasma the last
// match in the window list is taken, and without a match nothing happens and nothing is raised.
void DesktopShell::focusOwnWindow() {
    switch (rig_.desktop()) {
    case Desktop::Gnome:
    case Desktop::GnomeWithoutTray:
        eval(R"js(
            const own = global.get_window_actors().map(a => a.meta_window)
                .filter(w => (w.get_wm_class() || '').toLowerCase().includes('orvane'));
            if (own.length > 0)
                own[own.length - 1].activate(global.get_current_time());
            own.length;
        )js");
        break;
    case Desktop::Plasma: {
        const std::string mark = "ORVANE-FOCUS-" + std::to_string(++scripts_);
        const std::string file = rig_.folder() + "/" + mark + ".js";
        writeBytes(file, R"js(
            var clients = workspace.clientList();
            for (var i = clients.length - 1; i >= 0; i--) {
                if (clients[i].resourceClass.toString().toLowerCase().indexOf("orvane") >= 0) {
                    workspace.activeClient = clients[i];
                    break;
                }
            }
        )js");
        for (const auto& [method, args] :
             std::vector<std::pair<std::string, std::vector<std::string>>>{
                 {"loadScript", {file, mark}}, {"start", {}}}) {
            std::vector<std::string> command{
                "gdbus",      "call",         "--session",
                "--dest",     "org.kde.KWin", "--object-path",
                "/Scripting", "--method",     "org.kde.kwin.Scripting." + method};
            command.insert(command.end(), args.begin(), args.end());
            checked(rig_.inSession(command), "KWin's " + method);
        }
        // The script prints nothing that could be waited for, so KWin gets a fixed time to run it
        // and move the focus before it is unloaded.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        // The result is left unchecked: by now the focus has been asked for, and a failed unload
        // does not undo that.
        rig_.inSession({"gdbus", "call", "--session", "--dest", "org.kde.KWin", "--object-path",
                        "/Scripting", "--method", "org.kde.kwin.Scripting.unloadScript", mark});
        break;
    }
    case Desktop::Sway:
        checked(rig_.inSession({"swaymsg", "[app_id=\"io.orvane.Orvane\"] focus"}),
                "swaymsg focus");
        break;
    }
}

// Writes the given rectangle of the desktop to file. GNOME and Sway capture just the rectangle,
// while on Plasma the whole desktop is captured and then cut.
void DesktopShell::screenshot(const std::string& file, int x, int y, int width, int height) {
    switch (rig_.desktop()) {
    case Desktop::Gnome:
    case Desktop::GnomeWithoutTray: {
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.gnome.Shell.Screenshot"),
            QStringLiteral("/org/gnome/Shell/Screenshot"),
            QStringLiteral("org.gnome.Shell.Screenshot"), QStringLiteral("ScreenshotArea"));
        // The false switches off the flash, which would otherwise light up the screen during the
        // test.
        call << x << y << width << height << false << QString::fromStdString(file);
        const QDBusMessage reply = bus_.call(call, QDBus::Block, 20000);
        // The shell can answer the call and still report failure in its first value, so both are
        // checked.
        if (reply.type() != QDBusMessage::ReplyMessage || !reply.arguments().at(0).toBool()) {
            throw std::runtime_error("GNOME Shell took no screenshot: " +
                                     reply.errorMessage().toStdString());
        }
        break;
    }
    case Desktop::Plasma: {
        const std::string whole = rig_.folder() + "/spectacle.png";
        checked(rig_.inSession({"spectacle", "-b", "-n", "-f", "-o", whole},
                               {{"QT_QPA_PLATFORM", "wayland"}}),
                "spectacle");
        // The crop is written as size and offset: 300 by 200 at 10,20 is 300x200+10+20. +repage
        // drops the offset that convert would otherwise keep in the cut image.
        checked(run({"convert", whole, "-crop",
                     std::to_string(width) + "x" + std::to_string(height) + "+" +
                         std::to_string(x) + "+" + std::to_string(y),
                     "+repage", file}),
                "convert");
        break;
    }
    case Desktop::Sway: {
        const std::string whole = rig_.folder() + "/runtime/grim.png";
        // grim wants the place before the size: the same rectangle is "10,20 300x200".
        checked(rig_.inSession({"grim", "-g",
                                std::to_string(x) + "," + std::to_string(y) + " " +
                                    std::to_string(width) + "x" + std::to_string(height),
                                whole}),
                "grim");
        // The picture is first written in the session's runtime folder and copied from there to
        // where the caller wants it.
        checked(run({"cp", whole, file}), "cp");
        break;
    }
    }
}

// The icon's x, y, width and height in the panel, in this order. Empty on the other desktops, so a
// caller has to allow for having no answer.
std::optional<std::vector<int>> DesktopShell::iconPlace(const std::string& item) {
    if (rig_.desktop() != Desktop::Gnome) {
        return std::nullopt;
    }
    // An indicator can exist before it has been laid out; its position is then not a finite number
    // or its width is 0, and rounding it would give a useless place.
    waitInShell("const a = " + gnomeIndicator(item) +
                    "; const [x, y] = a.get_transformed_position();"
                    " a.mapped && a.width > 0 && Number.isFinite(x) && Number.isFinite(y);",
                "icon drawn in the panel");
    const auto place = json::parse(json::parse(eval("const a = " + gnomeIndicator(item) + R"js(;
        const [x, y] = a.get_transformed_position();
        JSON.stringify([Math.round(x), Math.round(y), a.width, a.height]);
    )js"))
                                       .get<std::string>());
    return place.get<std::vector<int>>();
}

// The texts of the menu's rows from top to bottom, empty on desktops other than GNOME. The menu
// stays open afterwards, for chooseInHostMenu() to go on with or closeHostMenu() to close.
std::optional<std::vector<std::string>> DesktopShell::hostMenu(const std::string& item) {
    if (rig_.desktop() != Desktop::Gnome) {
        return std::nullopt;
    }
    // As a user opens it: a click on the icon, which opens the indicator's own menu, filled
    // from dbusmenu.
    eval(gnomeClick() + "const a = " + gnomeIndicator(item) + "; click(a); 'clicked';");
    waitInShell("const a = " + gnomeIndicator(item) + "; a.menu.isOpen;", "the menu to open");
    // Entries without a text, such as separators, are left out, so positions in the result are not
    // positions in the menu.
    const auto labels = json::parse(json::parse(eval("const a = " + gnomeIndicator(item) + R"js(;
        JSON.stringify(a.menu._getMenuItems()
            .filter(i => i.label && i.label.text)
            .map(i => i.label.text));
    )js"))
                                        .get<std::string>());
    return labels.get<std::vector<std::string>>();
}

void DesktopShell::chooseInHostMenu(const std::string& item, const std::string& row,
                                    const std::string& action) {
    // The three script pieces build on each other: entry contains rowItem, which contains
    // indicator. Every eval() starts afresh, so each script has to find its actors again.
    const std::string indicator = "const a = " + gnomeIndicator(item) + ";\n";
    const std::string rowItem = indicator +
                                "const row = a.menu._getMenuItems().find(i => i.label && "
                                "i.label.text === " +
                                quoted(row) + ");\n";
    // Written with && so that a missing row or submenu gives a false value instead of an error,
    // which lets waitInShell() keep asking.
    const std::string entry = rowItem +
                              "const entry = row && row.menu && row.menu._getMenuItems().find("
                              "i => i.label && i.label.text === " +
                              quoted(action) + ");\n";
    // With the pointer, as a user does: the icon, the display's row, then the action.
    for (int tries = 0; eval(indicator + "a.menu.isOpen;") != "true"; ++tries) {
        // The menu is looked at before every click and once more after the third, so three clicks
        // are made before giving up. A menu that hostMenu() left open needs none.
        if (tries == 3) {
            throw std::runtime_error("GNOME Shell: the icon's menu does not open on a click");
        }
        // Apart from an earlier click, so that it counts as a click of its own.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        eval(gnomeClick() + indicator + "click(a); 'clicked';");
        // Gives the menu time to open before it is asked again; a click made too early would close
        // it.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    // The rows come from the application over D-Bus and may arrive after the menu has opened.
    waitInShell(rowItem + "!!row;", "the row " + row);
    eval(gnomeClick() + rowItem + "click(row); 'clicked';");
    // Both are needed: an entry can exist in a submenu that is still closed, where the pointer
    // could not reach it.
    waitInShell(entry + "!!entry && row.menu.isOpen;", action + " under " + row);
    // Until the submenu has slid open and the entry stays where it is.
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    eval(gnomeClick() + entry + "click(entry); 'clicked';");
}

// Closes through the menu's own method rather than by a click, which would open a menu that was
// already closed.
void DesktopShell::closeHostMenu(const std::string& item) {
    eval("const a = " + gnomeIndicator(item) + "; a.menu.close(); 'closed';");
}

// Returns script text that defines click(actor), to be put in front of a script that uses it, once
// per script because its constants cannot be declared twice. The pointer goes to the actor's
// middle: one at 100,0 and 24 by 32 in size is clicked at 112,16. Times are in microseconds, so
// press and release follow the motion by 1 and 2 ms.
std::string DesktopShell::gnomeClick() {
    gnomeDevices();
    return R"js(
        const Clutter = imports.gi.Clutter;
        const GLib = imports.gi.GLib;
        function click(actor) {
            const [x, y] = actor.get_transformed_position();
            const time = GLib.get_monotonic_time();
            const pointer = global._orvaneTestPointer;
            pointer.notify_absolute_motion(time, x + actor.width / 2, y + actor.height / 2);
            pointer.notify_button(time + 1000, Clutter.BUTTON_PRIMARY, Clutter.ButtonState.PRESSED);
            pointer.notify_button(time + 2000, Clutter.BUTTON_PRIMARY, Clutter.ButtonState.RELEASED);
        }
    )js";
}

// Creates the virtual keyboard and pointer on first use and stores them in the shell's global
// object, where later scripts find them. Further calls create nothing.
void DesktopShell::gnomeDevices() {
    // A new virtual device's first events are lost while the seat is still adding it.
    const auto made = eval(R"js(
        const Clutter = imports.gi.Clutter;
        const seat = Clutter.get_default_backend().get_default_seat();
        let made = false;
        if (!global._orvaneTestKeyboard) {
            global._orvaneTestKeyboard =
                seat.create_virtual_device(Clutter.InputDeviceType.KEYBOARD_DEVICE);
            made = true;
        }
        if (!global._orvaneTestPointer) {
            global._orvaneTestPointer =
                seat.create_virtual_device(Clutter.InputDeviceType.POINTER_DEVICE);
            made = true;
        }
        made;
    )js");
    // The pause is needed only after a device was made, so later key presses and clicks are not
    // slowed down.
    if (made == "true") {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
}

// Asks every 50 ms until the script's last expression is the boolean true. Another truthy value
// does not count, which is why callers write !!row. A script that throws ends the wait at once,
// through eval(), instead of being tried again.
void DesktopShell::waitInShell(const std::string& condition, const std::string& what) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (eval(condition) != "true") {
        if (std::chrono::steady_clock::now() > deadline) {
            throw std::runtime_error("GNOME Shell: no " + what + " within 5 s");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

} // namespace orvane::test
