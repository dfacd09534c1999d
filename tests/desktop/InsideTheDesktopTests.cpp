#include "OrvaneCore/PresetRepository.hpp"
#include "OrvaneCore/Presets.hpp"
#include "desktop/DesktopShell.hpp"
#include "desktop/IconContrast.hpp"
#include "support/DesktopRig.hpp"
#include "support/Processes.hpp"
#include "support/TemporaryFiles.hpp"
#include "support/TrayRig.hpp"
#include "support/tray/TrayClient.hpp"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <QColor>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QRegularExpression>

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// Orvane as its users meet it inside a whole desktop shell: installed into a prefix with
// `cmake --install`, started by the session bus as the desktop starts it, its icon in the shell's
// own tray, its menu read and clicked, a display switched off and back as the desktop's own
// tools read it, a preset's keyboard shortcut pressed through the desktop's own input, Quit.
// One shell start per desktop carries the whole story.

namespace orvane {
namespace {

using test::Chord;
using test::Desktop;
using test::DesktopRig;
using test::DesktopShell;
using test::eventually;
using test::ShellOutput;
using test::TrayClient;
using namespace std::chrono_literals;

// Steps that fail on today's code, by desktop, each for a fault the desktops show. A listed step
// is still run and checked, and its failures are printed as "[ KNOWN FAULT ]" instead of failing
// the test; once the fault is mended its step comes off the list and fails again like any other.
struct DesktopCase {
    const char* name;
    const char* picturesName;
    Desktop desktop;
    std::set<std::string> knownFaults;
};

const std::string icon = "icon registered with the desktop's host within 4 s";
const std::string contrast = "the icon stands out from the panel (3:1)";
const std::string clickOnIcon = "a click on the icon opens no window";
const std::string shortcut = "the preset's shortcut pressed through the desktop's input";
const std::string noGap = "no gap between the lit outputs";
const std::string question =
    "the question takes the keyboard; Return: back at its place, scale and primary";
const std::string swayRefuses =
    "sway refuses: Orvane says the display is already off, and moves nothing";
const std::string swayLogin =
    "Start at Login… opens the window at the line for sway's configuration, writes no entry";
const std::string quit = "Quit: the icon goes, every display lit as before";
const std::string rightClickMenu = "a right click on the icon opens Plasma's own menu";

const DesktopCase desktops[] = {
    {"GnomeShell", "gnome", Desktop::Gnome, {}},
    {"Plasma", "plasma", Desktop::Plasma, {}},
    {"Sway", "sway", Desktop::Sway, {}},
};

void PrintTo(const DesktopCase& desktop, std::ostream* out) {
    *out << desktop.name;
}

std::string installedPrefix;

// Orvane installed once for every desktop, as a user installs it.
class InstalledOrvane : public ::testing::Environment {
public:
    void SetUp() override {
        installedPrefix = test::makeScratchFolder("orvane-desktop-prefix.");
        // Open to the sway session's user, as a system prefix is.
        std::filesystem::permissions(installedPrefix, std::filesystem::perms(0755));
        // One installation from the build tree at a time: `cmake --install` writes the desktop
        // entry and the activation file for the prefix into the build tree first, and two at
        // once install each other's.
        const std::string lockFile = test::binaryDir() + "/desktop-tests-install.lock";
        const int lock = ::open(lockFile.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0644);
        ASSERT_GE(lock, 0) << lockFile;
        ASSERT_EQ(::flock(lock, LOCK_EX), 0);
        const auto installed =
            test::run({"cmake", "--install", test::binaryDir(), "--prefix", installedPrefix});
        ::close(lock);
        ASSERT_EQ(installed.exitCode, 0) << installed.out << installed.err;
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(installedPrefix, ignored);
    }
};

const auto* const installation = ::testing::AddGlobalTestEnvironment(new InstalledOrvane);

// Runs one step of a story under its name; see DesktopCase for `knownFaults`.
void step(const std::string& desktop, const std::set<std::string>& knownFaults,
          const std::string& name, const std::function<void()>& body) {
    const auto guarded = [&] {
        try {
            body();
        } catch (const std::exception& error) {
            ADD_FAILURE() << error.what();
        }
    };
    if (knownFaults.count(name) == 0) {
        SCOPED_TRACE("step: " + name);
        guarded();
        return;
    }
    ::testing::TestPartResultArray results;
    {
        ::testing::ScopedFakeTestPartResultReporter reporter(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
        guarded();
    }
    std::string failures;
    for (int i = 0; i < results.size(); ++i) {
        if (results.GetTestPartResult(i).failed()) {
            failures += std::string("\n    ") + results.GetTestPartResult(i).message();
        }
    }
    if (failures.empty()) {
        // Not a failure: some of these faults show only in some runs (a choice made by
        // timing), and a run without the fault proves no fix.
        std::cout << "[ KNOWN FAULT DID NOT SHOW ] " << desktop << ", " << name
                  << ": if it is mended, take it off the list." << std::endl;
    } else {
        std::cout << "[ KNOWN FAULT ] " << desktop << ", " << name << ":" << failures << std::endl;
    }
}

class InsideTheDesktop : public ::testing::TestWithParam<DesktopCase> {
protected:
    void step(const std::string& name, const std::function<void()>& body) {
        orvane::step(GetParam().name, GetParam().knownFaults, name, body);
    }
};

// The display numbers and UUIDs Orvane lists, by connector where its names carry it.
struct Listed {
    std::string number;
    std::string uuid;
    std::string name;
};

std::vector<Listed> listed(DesktopRig& rig, const std::string& orvane) {
    const auto result =
        rig.inSession({"bash", test::sourceDir() + "/scripts/display-uuids.sh", orvane});
    if (result.exitCode != 0) {
        throw std::runtime_error("display-uuids.sh failed: " + result.err);
    }
    std::vector<Listed> displays;
    std::istringstream lines(result.out);
    for (std::string line; std::getline(lines, line);) {
        Listed display;
        std::istringstream fields(line);
        std::getline(fields, display.number, '\t');
        std::getline(fields, display.uuid, '\t');
        std::getline(fields, display.name);
        displays.push_back(display);
    }
    return displays;
}

std::string describe(const std::vector<ShellOutput>& outputs) {
    std::ostringstream text;
    for (const auto& o : outputs) {
        text << o.name << (o.lit ? " lit " : " dark ") << o.width << "x" << o.height << "+" << o.x
             << "+" << o.y << " *" << o.scale << (o.primary ? " primary" : "") << "; ";
    }
    return text.str();
}

std::string titles(const std::vector<test::ShellWindow>& windows) {
    std::string text;
    for (const auto& w : windows) {
        text += "\"" + w.title + "\" (" + w.application + ") at " + std::to_string(w.x) + "," +
                std::to_string(w.y) + " ";
    }
    return text;
}

// A window of Orvane's, by its application id (Wayland) or class.
bool ownWindow(const test::ShellWindow& window) {
    std::string application = window.application;
    std::transform(application.begin(), application.end(), application.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return application.find("orvane") != std::string::npos;
}

// The lit outputs in a row from x = 0, each touching the next: nothing the pointer cannot cross.
bool closed(std::vector<ShellOutput> outputs) {
    std::erase_if(outputs, [](const auto& o) { return !o.lit; });
    std::sort(outputs.begin(), outputs.end(),
              [](const auto& a, const auto& b) { return a.x < b.x; });
    int x = 0;
    for (const auto& o : outputs) {
        if (o.x != x || o.y != 0) {
            return false;
        }
        x += o.width;
    }
    return true;
}

// The lit output in the middle of the row.
std::string middleOutput(const std::vector<ShellOutput>& outputs) {
    std::vector<ShellOutput> lit;
    std::copy_if(outputs.begin(), outputs.end(), std::back_inserter(lit),
                 [](const auto& o) { return o.lit; });
    std::sort(lit.begin(), lit.end(), [](const auto& a, const auto& b) { return a.x < b.x; });
    return lit.size() == 3 ? lit[1].name : "";
}

// The menu row of `connector`'s display: its label carries the connector where twins are told
// apart by it; otherwise the row at `index` (the rows list the displays as Orvane lists them).
const test::MenuNode* displayRow(const test::MenuNode& menu, const std::string& connector,
                                 std::size_t index) {
    std::vector<const test::MenuNode*> rows;
    for (const auto& child : menu.children) {
        if (!child.children.empty()) {
            rows.push_back(&child);
        }
    }
    for (const auto* row : rows) {
        if (row->label().contains(QString::fromStdString(", " + connector + ")"))) {
            return row;
        }
    }
    return index < rows.size() ? rows[index] : nullptr;
}

// The pid that owns `name` on the session bus, or -1.
pid_t ownerOf(TrayClient& tray, const QString& name) {
    const auto owner = tray.sessionBus().interface()->servicePid(name);
    return owner.isValid() ? static_cast<pid_t>(owner.value()) : -1;
}

// The bus name of the item that `pid` registered with the desktop's watcher within `limit`: the
// watchers list "BUS/PATH" (KDE's, waybar's) or "BUS@/PATH" (GNOME's AppIndicator extension).
QString itemOf(TrayClient& tray, pid_t pid, std::chrono::milliseconds limit) {
    QString item;
    eventually(
        [&] {
            for (const auto& registered : tray.registeredItems()) {
                const QString bus =
                    registered.section(QRegularExpression(QStringLiteral("[@/]")), 0, 0);
                if (ownerOf(tray, bus) == pid) {
                    item = bus;
                }
            }
            return !item.isEmpty();
        },
        limit);
    return item;
}

bool alive(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) {
        return false;
    }
    const auto close = line.rfind(')');
    return close != std::string::npos && line.size() > close + 2 && line[close + 2] != 'Z';
}

// Where each shell's panel is on the rig's first output, its clock left out (it changes by
// itself): GNOME's top bar right of its clock, Plasma's panel at the bottom left of its clock,
// waybar at the top (which has none).
QRect panelArea(Desktop desktop) {
    switch (desktop) {
    case Desktop::Gnome:
    case Desktop::GnomeWithoutTray:
        return {800, 0, 480, 32};
    case Desktop::Plasma:
        return {640, 676, 500, 44};
    case Desktop::Sway:
        return {640, 0, 640, 28};
    }
    return {};
}

// The pictures for the README: written into the folder ORVANE_DESKTOP_SCREENSHOTS names
// (scripts/screenshots.sh sets it), as desktop-NAME-WHAT.png; without it, into the rig's folder.
class Pictures {
public:
    Pictures(DesktopShell& shell, DesktopRig& rig, std::string desktop)
        : shell_(shell), rig_(rig), desktop_(std::move(desktop)) {}

    // `forReadme` false: a picture the test reads only, kept in the rig's folder.
    QImage take(const std::string& what, const QRect& area, bool forReadme = true) {
        const char* folder = std::getenv("ORVANE_DESKTOP_SCREENSHOTS");
        const bool kept = forReadme && folder != nullptr && *folder != '\0';
        const std::string file = (kept ? std::string(folder) : rig_.folder()) + "/desktop-" +
                                 desktop_ + "-" + what + ".png";
        shell_.screenshot(file, area.x(), area.y(), area.width(), area.height());
        QImage picture(QString::fromStdString(file));
        if (picture.isNull()) {
            throw std::runtime_error("the picture " + file + " cannot be read");
        }
        return picture;
    }

    // Once the shell has finished drawing: the same picture twice in a row, and (when given)
    // not `unlike` any more. Shells fade their panels and new icons in; a picture taken during
    // the fade differs from the next one all over.
    QImage settled(const std::string& what, const QRect& area, bool forReadme = true,
                   const QImage& unlike = QImage()) {
        QImage last = take(what, area, forReadme);
        const auto limit = std::chrono::steady_clock::now() + 8s;
        while (std::chrono::steady_clock::now() < limit) {
            std::this_thread::sleep_for(300ms);
            QImage next = take(what, area, forReadme);
            const bool same = next == last;
            last = std::move(next);
            if (same && (unlike.isNull() || last != unlike)) {
                break;
            }
        }
        return last;
    }

private:
    DesktopShell& shell_;
    DesktopRig& rig_;
    std::string desktop_;
};

// The window of Orvane's that covers the most, as the shell places it.
std::optional<test::ShellWindow> largestOwnWindow(DesktopShell& shell) {
    std::optional<test::ShellWindow> largest;
    for (const auto& w : shell.windows()) {
        if (ownWindow(w) && (!largest || w.width * w.height > largest->width * largest->height)) {
            largest = w;
        }
    }
    return largest;
}

// The window with a margin, within the rig's three 1280 × 720 outputs.
QRect around(const test::ShellWindow& window) {
    return QRect(window.x - 16, window.y - 16, window.width + 32, window.height + 32)
        .intersected(QRect(0, 0, 3 * 1280, 720));
}

// The colour most pixels of `picture` have: the background of a window that fills it.
QColor mostCommonColour(const QImage& picture) {
    std::map<QRgb, int> counts;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            ++counts[picture.pixel(x, y) | 0xff000000u];
        }
    }
    const auto most =
        std::max_element(counts.begin(), counts.end(),
                         [](const auto& a, const auto& b) { return a.second < b.second; });
    return most == counts.end() ? QColor() : QColor::fromRgb(most->first);
}

TEST_P(InsideTheDesktop, FromInstallToQuit) {
    const DesktopCase& desktop = GetParam();
    const std::string orvane = installedPrefix + "/bin/Orvane";
    DesktopRig rig(desktop.desktop, installedPrefix + "/share", ORVANE_KDE_FAKE_INPUT);
    TrayClient tray(rig.environment().at("DBUS_SESSION_BUS_ADDRESS"),
                    rig.environment().at("DBUS_SYSTEM_BUS_ADDRESS"));
    DesktopShell shell(rig, tray.sessionBus());
    const bool sway = desktop.desktop == Desktop::Sway;

    Pictures pictures(shell, rig, desktop.picturesName);
    const QRect panel = panelArea(desktop.desktop);
    const QImage panelWithoutIcon = pictures.settled("panel-without-icon", panel, false);
    const auto home = shell.outputs();
    ASSERT_EQ(home.size(), 3u) << describe(home);
    ASSERT_TRUE(closed(home)) << describe(home);
    const std::string middle = middleOutput(home);
    ASSERT_FALSE(middle.empty()) << describe(home);

    // The user's files from an earlier session: Settings seen once, and a preset from the
    // editor ("Desk", the middle display off) with its shortcut, as the editor saves them.
    const auto displays = listed(rig, orvane);
    ASSERT_EQ(displays.size(), 3u);
    auto middleDisplay = std::find_if(displays.begin(), displays.end(), [&](const auto& d) {
        return d.name.find(", " + middle + ")") != std::string::npos;
    });
    if (middleDisplay == displays.end()) {
        middleDisplay = displays.begin() + 1;
    }
    DisplayPreset desk;
    desk.name = "Desk";
    desk.disconnectedDisplays = {{middleDisplay->uuid, middleDisplay->name}};
    PresetCollection collection;
    collection.presets = {desk};
    PresetRepository(rig.home() + "/.local/share/Orvane/presets.json").write(collection);
    const std::string defaultsFile = rig.home() + "/.config/io.orvane.Orvane/defaults.json";
    auto defaults = nlohmann::json::parse(test::readBytes(defaultsFile));
    defaults["hasSeenSettings"] = true;
    defaults["presetShortcuts"] = {{desk.id.string(), "Ctrl+Alt+1"}};
    test::writeBytes(defaultsFile, defaults.dump());
    if (sway) {
        test::run({"chown", "-R", "nobody:nogroup", rig.home()});
    }

    // What the desktop made of the shortcut, for a failure's message.
    const auto diagnosis = [&] {
        if (desktop.desktop == Desktop::Gnome) {
            return "; GNOME's custom keybindings: " +
                   rig.inSession({"gsettings", "get",
                                  "org.gnome.settings-daemon.plugins.media-keys",
                                  "custom-keybindings"})
                       .out +
                   rig.log("media-keys");
        }
        return std::string();
    };

    pid_t pid = -1;
    step("started by the session bus", [&] {
        QDBusMessage start = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("StartServiceByName"));
        start << QStringLiteral("io.orvane.Orvane") << 0u;
        const QDBusMessage reply = tray.sessionBus().call(start, QDBus::Block, 30000);
        ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage)
            << reply.errorMessage().toStdString() << rig.log("session-bus");
        pid = ownerOf(tray, QStringLiteral("io.orvane.Orvane"));
        ASSERT_GT(pid, 0);
        EXPECT_EQ(std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe"),
                  std::filesystem::path(orvane));
    });
    ASSERT_GT(pid, 0) << "Orvane did not start; nothing else can be tried";

    QString item;
    step(icon, [&] {
        item = itemOf(tray, pid, 4s);
        ASSERT_FALSE(item.isEmpty()) << "no item of Orvane's in the desktop's watcher";
        if (const auto place = shell.iconPlace(item.toStdString())) {
            // In GNOME Shell's top bar, on the primary monitor.
            EXPECT_EQ((*place)[1], 0);
            EXPECT_GT((*place)[2], 0);
        }
    });
    if (item.isEmpty()) {
        item = itemOf(tray, pid, 20s);
    }
    ASSERT_FALSE(item.isEmpty()) << "Orvane's icon never came; nothing else can be tried";

    // Until the host has drawn it.
    QImage panelLit;
    try {
        panelLit = pictures.settled("panel", panel, true, panelWithoutIcon);
    } catch (const std::exception& error) {
        ADD_FAILURE() << error.what();
    }
    if (desktop.desktop != Desktop::Plasma) {
        step(contrast, [&] {
            // Before the icon came and after: nothing else in this part of the panel changes.
            const auto ratio = test::iconContrast(panelWithoutIcon, panelLit);
            ASSERT_TRUE(ratio.has_value()) << "the icon changed nothing in the panel";
            std::cout << "[ CONTRAST ] " << desktop.name << ": " << *ratio << ":1" << std::endl;
            EXPECT_GE(*ratio, 3.0) << "the icon against the panel";
        });
    }

    test::MenuNode menu;
    step("menu read over dbusmenu", [&] {
        menu = tray.openMenu(item);
        int rows = 0;
        for (const auto& child : menu.children) {
            rows += child.children.empty() ? 0 : 1;
        }
        EXPECT_EQ(rows, 3) << "one row per display";
        EXPECT_NE(menu.child(QStringLiteral("Quit Orvane")), nullptr);
        EXPECT_NE(menu.child(QStringLiteral("Reconnect All Displays")), nullptr);
    });

    step("menu opened by the desktop's host", [&] {
        const auto shown = shell.hostMenu(item.toStdString());
        if (!shown) {
            // Only GNOME Shell's host can be driven here; the others draw their menus from
            // the same dbusmenu layout read above.
            EXPECT_NE(desktop.desktop, Desktop::Gnome);
            return;
        }
        std::vector<std::string> exported;
        for (const auto& child : menu.children) {
            if (!child.label().isEmpty()) {
                exported.push_back(child.label().toStdString());
            }
        }
        EXPECT_EQ(*shown, exported);
        std::this_thread::sleep_for(500ms);
        pictures.take("menu", {780, 0, 500, 560});
        shell.closeHostMenu(item.toStdString());
    });

    const auto row =
        displayRow(menu, middle, static_cast<std::size_t>(middleDisplay - displays.begin()));
    ASSERT_NE(row, nullptr) << "no menu row for " << middle;
    const std::string rowLabel = row->label().toStdString();

    if (!sway) {
        const auto middleDark = [&] {
            for (const auto& o : shell.outputs()) {
                if (o.name == middle) {
                    return !o.lit;
                }
            }
            return false;
        };
        // Orvane's windows: the question is one more (the shell's own come and go with outputs).
        const auto ownWindows = [&] {
            const auto windows = shell.windows();
            return std::count_if(windows.begin(), windows.end(), ownWindow);
        };
        const auto ownBefore = ownWindows();
        std::optional<QPoint> plasmaIcon;
        step("Disconnect from the menu: dark as the desktop reads it", [&] {
            if (desktop.desktop == Desktop::Gnome) {
                shell.chooseInHostMenu(item.toStdString(), rowLabel, "Disconnect");
            } else {
                tray.choose(item, row->label(), QStringLiteral("Disconnect"));
            }
            ASSERT_TRUE(eventually(middleDark, 10s)) << "still lit: " << describe(shell.outputs());
        });
        if (middleDark()) {
            // The switch in the icon is off now; on Plasma the pair of pictures, lit and off,
            // differ only in the icon (its tray rearranges other icons when one comes).
            const QImage panelOff = pictures.settled("panel-display-off", panel, true, panelLit);
            if (desktop.desktop == Desktop::Plasma) {
                const QRect changed = test::changedArea(panelLit, panelOff);
                if (!changed.isEmpty()) {
                    plasmaIcon = changed.center() + panel.topLeft();
                }
                step(contrast, [&] {
                    const auto ratio = test::iconContrast(panelLit, panelOff);
                    ASSERT_TRUE(ratio.has_value()) << "the icon shows no display switched off";
                    std::cout << "[ CONTRAST ] " << desktop.name << ": " << *ratio << ":1"
                              << std::endl;
                    EXPECT_GE(*ratio, 3.0) << "the icon against the panel";
                });
            }
        }
        step(noGap, [&] {
            EXPECT_TRUE(closed(shell.outputs()))
                << "the pointer cannot cross: " << describe(shell.outputs());
        });
        step(question, [&] {
            const bool asked = eventually([&] { return ownWindows() > ownBefore; }, 5s);
            ASSERT_TRUE(asked) << "no keep-disconnected question: " << titles(shell.windows());
            std::this_thread::sleep_for(500ms);
            if (const auto shown = largestOwnWindow(shell)) {
                pictures.take("keep-disconnected", around(*shown));
            }
            ASSERT_TRUE(eventually(
                [&] {
                    const auto windows = shell.windows();
                    return std::any_of(windows.begin(), windows.end(),
                                       [](const auto& w) { return w.focused && ownWindow(w); });
                },
                5s))
                << "the question does not have the keyboard: " << titles(shell.windows());
            // A title of its own, not the Settings window's: two windows titled "Orvane" are
            // "Orvane <2>" in a task switcher.
            for (const auto& w : shell.windows()) {
                if (w.focused && ownWindow(w)) {
                    EXPECT_NE(w.title, "Orvane") << titles(shell.windows());
                }
            }
            // Return answers "Reconnect Now".
            shell.press({false, false, "Return"});
            EXPECT_TRUE(eventually([&] { return shell.outputs() == home; }, 10s))
                << describe(shell.outputs());
        });
        if (shell.outputs() != home) {
            // So that the rest of the story starts from the home layout: the user clicks the
            // question to give it the keyboard, and answers it.
            shell.focusOwnWindow();
            shell.press({false, false, "Return"});
            ASSERT_TRUE(eventually([&] { return shell.outputs() == home; }, 10s))
                << "Reconnect All did not bring the home layout back: "
                << describe(shell.outputs());
        }
        if (desktop.desktop == Desktop::Plasma) {
            step(rightClickMenu, [&] {
                ASSERT_TRUE(plasmaIcon.has_value()) << "the icon was not found in the panel";
                // Once the panel has settled after the displays came back (Plasma builds the
                // returning output's desktop anew), as the user sees the switch on again.
                eventually(
                    [&] { return pictures.take("panel-lit-again", panel, false) == panelLit; }, 5s);
                const auto before = shell.windows();
                shell.rightClick(plasmaIcon->x(), plasmaIcon->y());
                std::optional<test::ShellWindow> shown;
                EXPECT_TRUE(eventually(
                    [&] {
                        for (const auto& w : shell.windows()) {
                            const bool old =
                                std::any_of(before.begin(), before.end(), [&](const auto& b) {
                                    return b.title == w.title && b.x == w.x && b.y == w.y;
                                });
                            // Taller than the icon's tool tip: the menu lists a dozen rows.
                            if (!old && w.application.find("plasmashell") != std::string::npos &&
                                w.height > 150) {
                                shown = w;
                            }
                        }
                        return shown.has_value();
                    },
                    3s))
                    << "no menu of plasmashell's: " << titles(shell.windows());
                if (shown) {
                    std::this_thread::sleep_for(500ms);
                    pictures.take("menu", around(*shown));
                }
                shell.press({false, false, "Escape"});
            });
        }
    } else {
        step(swayRefuses, [&] {
            // sway 1.7 headless reports every output off and refuses every change.
            const auto said = rig.inSession({orvane, "--disconnect", middleDisplay->number});
            EXPECT_EQ(said.exitCode, 0) << said.err;
            EXPECT_NE((said.out + said.err).find("already switched off"), std::string::npos)
                << said.out << said.err;
            tray.click(item, menu.child(QStringLiteral("Reconnect All Displays"))->id);
            std::this_thread::sleep_for(3s);
            EXPECT_EQ(shell.outputs(), home) << describe(shell.outputs());
        });
        step(swayLogin, [&] {
            // sway never reads the autostart folder: the item is no switch, it writes no entry
            // there, and it opens the window that shows the line for sway's configuration.
            EXPECT_EQ(menu.child(QStringLiteral("Start at Login")), nullptr);
            const auto* login = menu.child(QStringLiteral("Start at Login…"));
            ASSERT_NE(login, nullptr);
            EXPECT_FALSE(login->properties.contains(QStringLiteral("toggle-type")))
                << login->properties.value(QStringLiteral("toggle-type")).toString().toStdString();
            tray.click(item, login->id);
            ASSERT_TRUE(eventually([&] { return largestOwnWindow(shell).has_value(); }, 5s))
                << "no window: " << titles(shell.windows());
            std::this_thread::sleep_for(1s);
            pictures.take("start-at-login", around(*largestOwnWindow(shell)));
            EXPECT_FALSE(std::filesystem::exists(rig.home() +
                                                 "/.config/autostart/io.orvane.Orvane.desktop"));
        });
    }

    step(shortcut, [&] {
        std::unique_ptr<test::Child> monitor;
        if (sway) {
            // sway runs the line the editor offers for its configuration.
            const auto bound =
                rig.inSession({"swaymsg", "bindsym Ctrl+Mod1+1 exec " + orvane +
                                              " --apply-preset " + desk.id.string()});
            ASSERT_EQ(bound.exitCode, 0) << bound.err << bound.out;
            monitor = std::make_unique<test::Child>(
                std::vector<std::string>{
                    "dbus-monitor", "--session",
                    "interface='org.freedesktop.Notifications',member='Notify'"},
                rig.environment());
        }
        // The shortcut's keys reach whoever registered them once Orvane has started.
        std::this_thread::sleep_for(1s);
        shell.press({true, true, "1"});
        if (sway) {
            // Refused by sway: the failure reaches the user as a notification.
            EXPECT_TRUE(monitor->waitForOutput("Orvane", 10000))
                << "no notification says why the preset was not applied";
            monitor->signal(SIGTERM);
            monitor->wait();
            EXPECT_EQ(shell.outputs(), home);
            return;
        }
        ASSERT_TRUE(eventually(
            [&] {
                for (const auto& o : shell.outputs()) {
                    if (o.name == middle) {
                        return !o.lit;
                    }
                }
                return false;
            },
            10s))
            << "the preset was not applied: " << describe(shell.outputs()) << diagnosis();
        EXPECT_TRUE(closed(shell.outputs())) << describe(shell.outputs());
        // Reconnect All is greyed while Orvane still checks the preset's change, which the
        // desktop may show a moment before: the user clicks it once it can be clicked.
        std::optional<int> reconnectAll;
        ASSERT_TRUE(eventually(
            [&] {
                reconnectAll = tray.enabledItem(item, {QStringLiteral("Reconnect All Displays")});
                return reconnectAll.has_value();
            },
            10s))
            << "Reconnect All Displays stays greyed";
        tray.click(item, *reconnectAll);
        EXPECT_TRUE(eventually([&] { return shell.outputs() == home; }, 10s))
            << describe(shell.outputs());
    });

    step("Orvane --settings: the Settings window", [&] {
        const auto asked = rig.inSession({orvane, "--settings"});
        EXPECT_EQ(asked.exitCode, 0) << asked.err;
        ASSERT_TRUE(eventually([&] { return largestOwnWindow(shell).has_value(); }, 5s))
            << titles(shell.windows());
        std::this_thread::sleep_for(1s);
        if (desktop.desktop == Desktop::Sway) {
            // A dialog of one size floats; a resizable window would take a tile.
            EXPECT_TRUE(largestOwnWindow(shell)->floating)
                << "the Settings window is tiled: " << titles(shell.windows());
        }
        const QImage light = pictures.take("settings", around(*largestOwnWindow(shell)));
        if (desktop.desktop == Desktop::Gnome) {
            // GNOME's default style is light, and so is the window.
            EXPECT_GT(mostCommonColour(light).lightnessF(), 0.85)
                << mostCommonColour(light).name().toStdString();
            // The same in GNOME's dark style, which the open window follows at once (the rig runs
            // no desktop portal: Orvane reads GNOME's own setting).
            const auto dark = rig.inSession(
                {"gsettings", "set", "org.gnome.desktop.interface", "color-scheme", "prefer-dark"});
            EXPECT_EQ(dark.exitCode, 0) << dark.err;
            Pictures darkPictures(shell, rig, "gnome-dark");
            QColor background;
            EXPECT_TRUE(eventually(
                [&] {
                    background = mostCommonColour(
                        darkPictures.take("settings", around(*largestOwnWindow(shell)), false));
                    return background == QColor(0x24, 0x24, 0x24);
                },
                5s))
                << "the Settings window in the dark style: " << background.name().toStdString();
            std::this_thread::sleep_for(1s);
            darkPictures.take("panel", panel);
            darkPictures.take("settings", around(*largestOwnWindow(shell)));
        }
    });

    step(clickOnIcon, [&] {
        const auto before = shell.windows().size();
        QDBusMessage activate = QDBusMessage::createMethodCall(
            item, QStringLiteral("/StatusNotifierItem"),
            QStringLiteral("org.kde.StatusNotifierItem"), QStringLiteral("Activate"));
        activate << 100 << 10;
        tray.sessionBus().call(activate, QDBus::Block, 5000);
        const bool opened = eventually([&] { return shell.windows().size() > before; }, 2s);
        EXPECT_FALSE(opened) << "a left click opened a window, not a menu at the icon: "
                             << titles(shell.windows());
        if (opened) {
            shell.press({false, false, "Escape"});
        }
    });

    step(quit, [&] {
        const auto last = tray.openMenu(item);
        const auto* quit = last.child(QStringLiteral("Quit Orvane"));
        ASSERT_NE(quit, nullptr);
        tray.clickWithoutWaiting(item, quit->id);
        EXPECT_TRUE(eventually([&] { return !alive(pid); }, 10s)) << "Orvane still runs";
        EXPECT_TRUE(eventually([&] { return itemOf(tray, pid, 0ms).isEmpty(); }, 5s));
        EXPECT_EQ(shell.outputs(), home) << describe(shell.outputs());
    });
    if (alive(pid)) {
        ::kill(pid, SIGKILL);
    }
}

INSTANTIATE_TEST_SUITE_P(Desktops, InsideTheDesktop, ::testing::ValuesIn(desktops),
                         [](const auto& info) { return std::string(info.param.name); });

// GNOME Shell without the AppIndicator extension shows no tray: the window is all of Orvane.
TEST(InsideGnomeWithoutTray, TheWindowIsAllOfOrvane) {
    const std::string name = "GnomeShellWithoutTray";
    const std::set<std::string> knownFaults;
    const std::string orvane = installedPrefix + "/bin/Orvane";
    DesktopRig rig(Desktop::GnomeWithoutTray, installedPrefix + "/share");
    TrayClient tray(rig.environment().at("DBUS_SESSION_BUS_ADDRESS"),
                    rig.environment().at("DBUS_SYSTEM_BUS_ADDRESS"));
    DesktopShell shell(rig, tray.sessionBus());
    const auto home = shell.outputs();
    std::filesystem::create_directories(rig.home() + "/.config/io.orvane.Orvane");
    test::writeBytes(rig.home() + "/.config/io.orvane.Orvane/defaults.json",
                     R"({"hasSeenSettings": true})");
    ASSERT_FALSE(tray.sessionBus().interface()->isServiceRegistered(
        QStringLiteral("org.kde.StatusNotifierWatcher")))
        << "a tray host runs in the shell without the extension";

    pid_t pid = -1;
    step(name, knownFaults, "started by the session bus", [&] {
        QDBusMessage start = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("StartServiceByName"));
        start << QStringLiteral("io.orvane.Orvane") << 0u;
        const QDBusMessage reply = tray.sessionBus().call(start, QDBus::Block, 30000);
        ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
        pid = ownerOf(tray, QStringLiteral("io.orvane.Orvane"));
        ASSERT_GT(pid, 0);
    });
    ASSERT_GT(pid, 0) << "Orvane did not start; nothing else can be tried";
    step(name, knownFaults, "a start by the bus shows no window", [&] {
        const bool shown = eventually(
            [&] {
                const auto windows = shell.windows();
                return std::any_of(windows.begin(), windows.end(), ownWindow);
            },
            3s);
        EXPECT_FALSE(shown) << titles(shell.windows());
    });
    step(name, knownFaults, "Orvane --settings shows the window", [&] {
        const auto asked = rig.inSession({orvane, "--settings"});
        EXPECT_EQ(asked.exitCode, 0) << asked.err;
        EXPECT_TRUE(eventually(
            [&] {
                const auto windows = shell.windows();
                return std::any_of(windows.begin(), windows.end(), ownWindow);
            },
            5s))
            << titles(shell.windows());
        EXPECT_TRUE(alive(pid)) << "the running copy ended";
    });
    step(name, knownFaults, "Identify: each number on its own monitor", [&] {
        // From the keyboard, as the window offers it: past the three displays' switches and
        // Reconnect All to "Identify".
        shell.focusOwnWindow();
        std::this_thread::sleep_for(500ms);
        for (int i = 0; i < 4; ++i) {
            shell.press({false, false, "Tab"});
        }
        shell.press({false, false, "space"});
        std::vector<test::ShellWindow> marks;
        eventually(
            [&] {
                marks.clear();
                for (const auto& w : shell.windows()) {
                    if (ownWindow(w) && (w.title == "1" || w.title == "2" || w.title == "3")) {
                        marks.push_back(w);
                    }
                }
                return marks.size() == 3;
            },
            3s);
        ASSERT_EQ(marks.size(), 3u) << "the numbers shown: " << titles(shell.windows());
        std::set<std::string> monitors;
        for (const auto& mark : marks) {
            monitors.insert(shell.outputOf(mark));
        }
        EXPECT_EQ(monitors.size(), 3u)
            << "the numbers are not each on a monitor of its own: " << titles(marks);
    });
    step(name, knownFaults, "Quit: every display lit as before", [&] {
        const auto asked = rig.inSession({orvane, "--quit-running-copies"});
        EXPECT_EQ(asked.exitCode, 0) << asked.err;
        EXPECT_TRUE(eventually([&] { return !alive(pid); }, 10s))
            << "Orvane still runs: " << asked.out << asked.err;
        EXPECT_EQ(shell.outputs(), home);
    });
    if (alive(pid)) {
        ::kill(pid, SIGKILL);
    }
}

} // namespace
} // namespace orvane
