#include "OrvaneCore/PresetRepository.hpp"
#include "OrvaneCore/Presets.hpp"
#include "support/Processes.hpp"
#include "support/TrayRig.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <csignal>
#include <map>
#include <memory>
#include <string>
#include <vector>

// A preset's keyboard shortcut through the desktop portal and through KDE's kglobalaccel: the
// real application on a dummy Xorg binds its shortcuts with a stand-in service on the private
// session bus, the service's signal of a key press applies the preset, and the screens are
// checked with xrandr.

namespace orvane {
namespace {

using test::eventually;

const std::string portal[] = {"--dest", "org.freedesktop.portal.Desktop", "--object-path",
                              "/org/freedesktop/portal/desktop"};

class PortalShortcuts : public ::testing::Test, protected test::TrayRig {
protected:
    ~PortalShortcuts() override {
        if (stand_in) {
            stand_in->signal(SIGTERM);
            stand_in->wait();
        }
    }
    std::map<std::string, std::string> plasma() const {
        auto variables = environment();
        variables["XDG_CURRENT_DESKTOP"] = desktop;
        return variables;
    }
    // Desk, which switches `second` off, with Ctrl+Alt+1.
    void writeDesk() {
        const std::string uuid = displayUUID(second);
        ASSERT_FALSE(uuid.empty());
        desk.name = "Desk";
        desk.disconnectedDisplays = {{uuid, second}};
        PresetCollection collection;
        collection.presets = {desk};
        PresetRepository::standard().write(collection);
        auto defaults = nlohmann::json::parse(test::readBytes(defaultsFile()));
        defaults["presetShortcuts"] = {{desk.id.string(), "Ctrl+Alt+1"}};
        test::writeBytes(defaultsFile(), defaults.dump());
    }
    // Whether `name` gets an owner, asked of the bus daemon: a call to the name itself could
    // start the service installed on this machine before the stand-in has it.
    bool hasOwner(const std::string& name) {
        return eventually([&] {
            return callBus({"--dest", "org.freedesktop.DBus", "--object-path",
                            "/org/freedesktop/DBus", "--method",
                            "org.freedesktop.DBus.NameHasOwner", name})
                       .out.find("true") != std::string::npos;
        });
    }
    test::Finished callBus(const std::vector<std::string>& arguments) {
        std::vector<std::string> command = {"gdbus", "call", "--session"};
        command.insert(command.end(), arguments.begin(), arguments.end());
        return test::run(command, plasma());
    }
    test::Finished callPortal(const std::string& method,
                              const std::vector<std::string>& arguments) {
        std::vector<std::string> command = {"gdbus", "call", "--session"};
        command.insert(command.end(), std::begin(portal), std::end(portal));
        command.push_back("--method");
        command.push_back(method);
        command.insert(command.end(), arguments.begin(), arguments.end());
        return test::run(command, plasma());
    }

    std::string desktop = "LXQt";
    std::string second = "DUMMY1";
    DisplayPreset desk;
    std::unique_ptr<test::Child> stand_in;
};

// Under Wayland, on a desktop whose own shortcut service Orvane does not know (on an X session a
// key grab is used): the displays are KWin's, the windows the dummy Xorg's.
TEST_F(PortalShortcuts, ThePortalsActivatedSignalAppliesThePreset) {
    useKwin(3);
    second = "Virtual-1";
    writeDesk();

    stand_in = std::make_unique<test::Child>(
        std::vector<std::string>{"/usr/bin/python3", "-m", "dbusmock", "--session", "--template",
                                 test::sourceDir() + "/tests/support/global_shortcuts_portal.py"},
        plasma());
    ASSERT_TRUE(hasOwner("org.freedesktop.portal.Desktop"))
        << "the stand-in portal did not come up";
    orvane = std::make_unique<test::Child>(std::vector<std::string>{executable()}, plasma());

    // The shortcut is bound with the portal's spelling of its keys.
    std::string calls;
    ASSERT_TRUE(eventually([&] {
        calls = callPortal("org.freedesktop.DBus.Mock.GetCalls", {}).out;
        return calls.find("BindShortcuts") != std::string::npos;
    })) << calls;
    EXPECT_NE(calls.find(desk.id.string()), std::string::npos) << calls;
    EXPECT_NE(calls.find("CTRL+ALT+1"), std::string::npos) << calls;
    EXPECT_NE(calls.find("Apply preset Desk"), std::string::npos) << calls;
    ASSERT_TRUE(lit("Virtual-1"));

    const auto pressed =
        callPortal("org.freedesktop.DBus.Mock.EmitSignal",
                   {"org.freedesktop.portal.GlobalShortcuts", "Activated", "osta{sv}",
                    "[<objectpath '/org/freedesktop/portal/desktop/session/stand_in/orvane'>, <'" +
                        desk.id.string() + "'>, <uint64 0>, <@a{sv} {}>]"});
    ASSERT_EQ(pressed.exitCode, 0) << pressed.err;
    EXPECT_TRUE(eventually([&] { return !lit("Virtual-1"); }));
    EXPECT_TRUE(lit("Virtual-0") && lit("Virtual-2"));
}

// On KDE the shortcut goes to kglobalaccel, as KDE's own programs' do, even with a portal on
// the bus.
TEST_F(PortalShortcuts, OnKdeKglobalaccelBindsThemAndItsPressAppliesThePreset) {
    desktop = "KDE";
    writeDesk();
    stand_in = std::make_unique<test::Child>(
        std::vector<std::string>{"/usr/bin/python3", "-m", "dbusmock", "--session", "--template",
                                 test::sourceDir() + "/tests/support/kglobalaccel.py"},
        plasma());
    ASSERT_TRUE(hasOwner("org.kde.kglobalaccel")) << "the stand-in kglobalaccel did not come up";
    orvane = std::make_unique<test::Child>(std::vector<std::string>{executable()}, plasma());

    const std::vector<std::string> accel = {"--dest", "org.kde.kglobalaccel", "--object-path",
                                            "/kglobalaccel"};
    auto withAccel = [&](std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), accel.begin(), accel.end());
        return callBus(arguments);
    };
    std::string calls;
    ASSERT_TRUE(eventually([&] {
        calls = withAccel({"--method", "org.freedesktop.DBus.Mock.GetCalls"}).out;
        return calls.find("setShortcut") != std::string::npos;
    })) << calls;
    // Ctrl+Alt+1 as Qt's key code.
    EXPECT_NE(calls.find("'Apply preset Desk']>, <[201326641]>"), std::string::npos) << calls;
    ASSERT_TRUE(lit("DUMMY1"));

    const auto pressed =
        withAccel({"--method", "org.freedesktop.DBus.Mock.EmitSignalDetailed",
                   "org.kde.kglobalaccel.Component", "globalShortcutPressed", "ssx",
                   "[<'io.orvane.Orvane'>, <'" + desk.id.string() + "'>, <int64 0>]",
                   "{'path': <'/component/io_orvane_Orvane'>}"});
    ASSERT_EQ(pressed.exitCode, 0) << pressed.err;
    EXPECT_TRUE(eventually([&] { return !lit("DUMMY1"); })) << xorg.xrandr();
    EXPECT_TRUE(lit("DUMMY0") && lit("DUMMY2"));
}

} // namespace
} // namespace orvane
