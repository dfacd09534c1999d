#include "OrvaneCore/PresetRepository.hpp"
#include "OrvaneCore/Presets.hpp"
#include "support/ListedDisplays.hpp"
#include "support/MockNotifications.hpp"
#include "support/Processes.hpp"
#include "support/TrayRig.hpp"
#include "support/WlrootsRig.hpp"
#include "support/tray/TrayClient.hpp"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

// The tray application following monitors as they are plugged in and unplugged, told once for
// every server whose rig can plug one: its tray and alerts on the dummy Xorg, its menu read
// over the bus as a host that keeps it open reads it, without asking the application to build
// it again. Each server's rig has two monitors attached and lit (A and B) and one to plug in
// (C).
namespace orvane {
namespace {

using namespace std::chrono_literals;
using test::eventually;

// How one server's rig plugs and unplugs its monitors, by the names the menu gives them.
class PluggableServer {
public:
    virtual ~PluggableServer() = default;
    // Starts what the tray is to take its displays from, before the application starts.
    virtual void start(test::TrayRig& rig) = 0;
    virtual void plugC() = 0;
    virtual void unplug(const std::string& name) = 0;
    virtual bool lit(const std::string& name) = 0;
    // The UUIDs Orvane gives A, B and C (attached now), by name; fewer while it lists fewer.
    virtual std::map<std::string, std::string> uuids() = 0;

    std::string a, b, c;
};

// The project's wlroots compositor, whose command pipe adds and removes outputs at run time.
class WlrootsServer final : public PluggableServer {
public:
    WlrootsServer() {
        a = "Left";
        b = "Right";
        c = "Projector";
    }
    void start(test::TrayRig& rig) override {
        // The rig points this process at the compositor alone; the tray rig's own variables
        // decide what the application sees, and this process keeps its display and buses.
        std::map<std::string, std::optional<std::string>> saved;
        for (const char* name : {"DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "WAYLAND_DISPLAY"}) {
            const char* value = std::getenv(name);
            saved[name] = value != nullptr ? std::optional<std::string>(value) : std::nullopt;
        }
        wlroots_ = std::make_unique<test::WlrootsRig>(
            test::WlrootsRig::Compositor::test,
            std::vector<std::string>{"--output", "1920x1080:ACM:Left:S0", "--output",
                                     "1680x1050:ACM:Right:S1"});
        for (const auto& [name, value] : saved) {
            if (value) {
                setenv(name.c_str(), value->c_str(), 1);
            } else {
                unsetenv(name.c_str());
            }
        }
        rig.waylandDisplay = wlroots_->socket();
    }
    void plugC() override {
        wlroots_->plug("1280x1024:ACM:Projector:S2");
        // Each plug is the compositor's next head.
        heads_[c] = "HEADLESS-" + std::to_string(++lastHead_);
    }
    void unplug(const std::string& name) override { wlroots_->unplug(heads_.at(name)); }
    bool lit(const std::string& name) override {
        return !wlroots_->placement(heads_.at(name)).empty();
    }
    std::map<std::string, std::string> uuids() override {
        const auto listing = test::listDisplays(test::binaryDir() + "/Sources/Orvane",
                                                {{"WAYLAND_DISPLAY", wlroots_->socket()},
                                                 {"DISPLAY", ""},
                                                 {"DBUS_SESSION_BUS_ADDRESS", "disabled:"}});
        std::map<std::string, std::string> found;
        for (const auto& name : {a, b, c}) {
            if (const auto display = listing.named(name)) {
                found[name] = display->uuid;
            }
        }
        return found;
    }

private:
    std::unique_ptr<test::WlrootsRig> wlroots_;
    std::map<std::string, std::string> heads_{{"Left", "HEADLESS-1"}, {"Right", "HEADLESS-2"}};
    int lastHead_ = 2;
};

// The dummy Xorg. Its driver cannot plug a monitor in or pull one out: an output that is given
// a mode and probed reads connected, which stands in for a plug, and a pulled cable is an
// output that reads as no desktop's with its CRTC switched off, as the desktop leaves it.
class X11Server final : public PluggableServer {
public:
    X11Server() {
        a = "DUMMY0";
        b = "DUMMY1";
        c = "DUMMY3";
    }
    void start(test::TrayRig& rig) override {
        rig_ = &rig;
        // The rig lights three; the story starts with two.
        unplug("DUMMY2");
    }
    void plugC() override {
        rig_->xorg.rig({"replug", c});
        rig_->xorg.rig({"light", c, "1024x768@60", "4880", "0"});
    }
    void unplug(const std::string& name) override {
        rig_->xorg.rig({"unplug", name});
        rig_->xorg.xrandr({"--output", name, "--off"});
    }
    bool lit(const std::string& name) override { return rig_->lit(name); }
    std::map<std::string, std::string> uuids() override {
        const auto listing = test::listDisplays(test::TrayRig::executable(), rig_->environment());
        std::map<std::string, std::string> found;
        for (const auto& name : {a, b, c}) {
            if (const auto display = listing.named(name)) {
                found[name] = display->uuid;
            }
        }
        return found;
    }

private:
    test::TrayRig* rig_ = nullptr;
};

struct Server {
    // Ends in the name of the server's tests: "Wlroots" gives them the wlroots label.
    const char* name;
    std::function<std::unique_ptr<PluggableServer>()> make;
};

void PrintTo(const Server& server, std::ostream* out) {
    *out << server.name;
}

class Hotplug : public ::testing::TestWithParam<Server>, protected test::TrayRig {
protected:
    void SetUp() override {
        server = GetParam().make();
        try {
            server->start(*this);
        } catch (const std::exception& error) {
            FAIL() << error.what();
        }
        a = QString::fromStdString(server->a);
        b = QString::fromStdString(server->b);
        c = QString::fromStdString(server->c);
    }

    // Whether the menu as the host holds it has a row titled `name`.
    bool menuLists(const QString& item, const QString& name) {
        return client.menuLayout(item).child(name) != nullptr;
    }
    // Starts the application and waits until its menu lists A; its tray item.
    QString started() {
        client.startWatcher();
        startOrvane();
        const QString item = client.trayItem();
        EXPECT_FALSE(item.isEmpty()) << "Orvane's tray item never registered with the watcher";
        EXPECT_TRUE(eventually([&] { return menuLists(item, a); }));
        return item;
    }

    std::unique_ptr<PluggableServer> server;
    QString a, b, c;
    test::TrayClient client{*this};
};

TEST_P(Hotplug, AMonitorPluggedInOrUnpluggedShowsInTheOpenMenuWithinASecond) {
    const QString item = started();
    ASSERT_FALSE(HasFailure());
    ASSERT_FALSE(menuLists(item, c));

    server->plugC();
    EXPECT_TRUE(eventually([&] { return menuLists(item, c); }, 1s))
        << "the plugged monitor is not in the menu a second later";
    server->unplug(server->c);
    EXPECT_TRUE(eventually([&] { return !menuLists(item, c); }, 1s))
        << "the unplugged monitor is still in the menu a second later";
    EXPECT_TRUE(menuLists(item, a));
}

TEST_P(Hotplug, UnpluggingTheOnlyLitMonitorLightsTheDarkOneWithinASecond) {
    const QString item = started();
    ASSERT_FALSE(HasFailure());
    // Switched off from the menu; its question stays open while the other is unplugged.
    client.choose(item, a, QStringLiteral("Disconnect"));
    ASSERT_TRUE(eventually([&] { return !server->lit(server->a); }));
    ASSERT_TRUE(eventually([&] { return client.windowShown(test::keepQuestionTitle); }))
        << "the keep-disconnected question never opened";

    server->unplug(server->b);
    EXPECT_TRUE(eventually([&] { return server->lit(server->a); }, 1s))
        << "no screen was lit a second after the last lit one was unplugged";
    EXPECT_TRUE(eventually([&] { return recoveryRecord().empty(); }));
    // The question went away with a sentence that says why.
    EXPECT_TRUE(eventually([&] {
        return client.openMenu(item).child(QStringLiteral("View Last Error…")) != nullptr;
    }));
}

// A preset for {A, B, C} that switches B off applies when C is plugged in, says so in a
// notification whose "Undo" puts back the setup from before; unplugging C brings no preset, as
// none claims {A, B}.
TEST_P(Hotplug, APresetForTheScreensAttachedAppliesWhenTheLastIsPluggedAndUndoRestores) {
    // C's UUID, read while it is attached once before the tray runs.
    server->plugC();
    std::map<std::string, std::string> uuids;
    ASSERT_TRUE(eventually([&] {
        uuids = server->uuids();
        return uuids.size() == 3;
    })) << "the three monitors were not listed";
    server->unplug(server->c);

    DisplayPreset preset;
    preset.name = "Talk";
    preset.disconnectedDisplays = {{uuids[server->b], server->b}};
    preset.applyWhenAttached =
        std::set<std::string>{uuids[server->a], uuids[server->b], uuids[server->c]};
    PresetCollection collection;
    collection.presets = {preset};
    PresetRepository::standard().write(collection);

    const test::MockNotifications notifications(environment());
    const auto notified = [&] { return notifications.calls(); };
    ASSERT_TRUE(notifications.ready()) << "the notifications server did not start";
    const QString item = started();
    ASSERT_FALSE(HasFailure());
    EXPECT_TRUE(server->lit(server->b)) << "nothing applies to {A, B}";

    server->plugC();
    ASSERT_TRUE(eventually([&] { return !server->lit(server->b); }))
        << "the preset did not apply when its last screen came";
    ASSERT_TRUE(eventually([&] { return notified().find("Applied Talk.") != std::string::npos; }))
        << notified();
    EXPECT_NE(notified().find("'Undo'"), std::string::npos) << notified();

    // The user picks "Undo" on the notification (the stand-in numbers every notification 1).
    ASSERT_EQ(test::run({"gdbus", "call", "--session", "--dest", "org.freedesktop.Notifications",
                         "--object-path", "/org/freedesktop/Notifications", "--method",
                         "org.freedesktop.DBus.Mock.EmitSignal", "org.freedesktop.Notifications",
                         "ActionInvoked", "us", "[<uint32 1>, <'orvane-action'>]"},
                        environment())
                  .exitCode,
              0);
    EXPECT_TRUE(eventually([&] { return server->lit(server->b); }))
        << "Undo did not put back the setup from before";
    EXPECT_TRUE(eventually([&] { return recoveryRecord().empty(); }));

    server->unplug(server->c);
    EXPECT_TRUE(eventually([&] { return !menuLists(item, c); }));
    EXPECT_TRUE(server->lit(server->a));
    EXPECT_TRUE(server->lit(server->b));
}

INSTANTIATE_TEST_SUITE_P(
    Servers, Hotplug,
    ::testing::Values(Server{"Wlroots", [] { return std::make_unique<WlrootsServer>(); }},
                      Server{"X11", [] { return std::make_unique<X11Server>(); }}),
    [](const ::testing::TestParamInfo<Server>& info) { return std::string(info.param.name); });

} // namespace
} // namespace orvane
