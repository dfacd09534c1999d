#include "BusConnections.hpp"
#include "Platform/Qt/PortalGlobalShortcuts.hpp"
#include "Platform/QtWidgets/KdeGlobalAccel.hpp"
#include "QtTestApplication.hpp"
#include "support/PrivateBus.hpp"
#include "support/Processes.hpp"
#include "support/TrayRig.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QDBusConnectionInterface>

#include <csignal>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// What the desktop's shortcut services bound, read back from their answers: KDE's kglobalaccel
// and the desktop portal in each way a portal takes shortcuts, each a stand-in on a private bus.

namespace orvane {
namespace {

using test::spinUntil;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Pair;
using ::testing::UnorderedElementsAre;

// A python-dbusmock template (tests/support/NAME.py) on `bus` for the life of the object.
class StandIn {
public:
    StandIn(const test::PrivateBus& bus, const std::string& name, const std::string& service,
            const std::string& path, const std::string& parameters)
        : bus_(bus), service_(service), path_(path) {
        std::vector<std::string> command{
            "/usr/bin/python3", "-m",         "dbusmock",
            "--session",        "--template", test::sourceDir() + "/tests/support/" + name + ".py"};
        if (!parameters.empty()) {
            command.insert(command.end(), {"--parameters", parameters});
        }
        child_ = std::make_unique<test::Child>(command, environment());
    }
    ~StandIn() {
        child_->signal(SIGTERM);
        child_->wait();
    }
    StandIn(const StandIn&) = delete;
    StandIn& operator=(const StandIn&) = delete;

    std::map<std::string, std::string> environment() const {
        return {{"DBUS_SESSION_BUS_ADDRESS", bus_.address()}};
    }
    test::Finished call(const std::string& method, const std::vector<std::string>& arguments,
                        const std::string& path = {}) const {
        std::vector<std::string> command{"gdbus",
                                         "call",
                                         "--session",
                                         "--dest",
                                         service_,
                                         "--object-path",
                                         path.empty() ? path_ : path,
                                         "--method",
                                         method};
        command.insert(command.end(), arguments.begin(), arguments.end());
        return test::run(command, environment());
    }
    // Asked of the bus daemon, without starting anything: a call to the name before the
    // stand-in has it would start the real service where one is installed.
    bool up() const {
        return test::eventually([&] {
            return test::run({"gdbus", "call", "--session", "--dest", "org.freedesktop.DBus",
                              "--object-path", "/org/freedesktop/DBus", "--method",
                              "org.freedesktop.DBus.NameHasOwner", service_},
                             environment())
                       .out.find("true") != std::string::npos;
        });
    }
    std::string calls() const { return call("org.freedesktop.DBus.Mock.GetCalls", {}).out; }

private:
    const test::PrivateBus& bus_;
    std::string service_;
    std::string path_;
    std::unique_ptr<test::Child> child_;
};

const ShortcutBinding desk{"desk", "Apply preset Desk", "Ctrl+Alt+1", "Orvane --apply-preset desk"};
const ShortcutBinding sofa{"sofa", "Apply preset Sofa", "Ctrl+Alt+2", "Orvane --apply-preset sofa"};
// Qt's key code of Ctrl+Alt+2, as the service takes keys.
const std::string ctrlAlt2 = std::to_string(0x04000000 | 0x08000000 | 0x32);

TEST(KdeGlobalAccel, BindsThroughTheServiceReadsBackWhatItBoundAndHearsThePresses) {
    test::qtTestApplication();
    test::PrivateBus bus;
    test::BusConnections connections;
    const StandIn service(bus, "kglobalaccel", "org.kde.kglobalaccel", "/kglobalaccel",
                          "{\"taken\": [" + ctrlAlt2 + "]}");
    ASSERT_TRUE(service.up()) << "the stand-in kglobalaccel did not come up";
    // An action an earlier run left behind.
    ASSERT_EQ(service
                  .call("org.kde.KGlobalAccel.doRegister",
                        {"['io.orvane.Orvane', 'gone', 'Orvane', 'Apply preset Gone']"})
                  .exitCode,
              0);
    QDBusConnection connection = connections.connect(bus, QStringLiteral("kglobalaccel"));
    EXPECT_TRUE(KdeGlobalAccel::offered(connection));

    std::vector<std::string> pressed;
    KdeGlobalAccel accel(connection, [&](const std::string& id) { pressed.push_back(id); });
    // Sofa's keys belong to another program: the service binds none, and the editor hears why.
    const auto problems = accel.bind({desk, sofa});
    EXPECT_THAT(problems,
                UnorderedElementsAre(Pair("sofa", HasSubstr("KDE did not bind Ctrl+Alt+2"))));
    const std::string calls = service.calls();
    EXPECT_THAT(calls,
                HasSubstr("'setShortcut', [<['io.orvane.Orvane', 'desk', 'Orvane', "
                          "'Apply preset Desk']>, <[" +
                          std::to_string(0x04000000 | 0x08000000 | 0x31) + "]>, <uint32 6>]"));
    EXPECT_THAT(calls, HasSubstr("'unregister', [<'io.orvane.Orvane'>, <'gone'>]"));

    // The desktop's press of Desk, and another program's, which is not Orvane's.
    for (const char* component : {"io.orvane.Orvane", "org.kde.konsole"}) {
        ASSERT_EQ(service
                      .call("org.freedesktop.DBus.Mock.EmitSignalDetailed",
                            {"org.kde.kglobalaccel.Component", "globalShortcutPressed", "ssx",
                             std::string("[<'") + component + "'>, <'desk'>, <int64 0>]",
                             "{'path': <'/component/io_orvane_Orvane'>}"})
                      .exitCode,
                  0);
    }
    ASSERT_TRUE(spinUntil([&] { return !pressed.empty(); }));
    test::drain();
    EXPECT_EQ(pressed, std::vector<std::string>{"desk"});

    // Sofa's shortcut cleared: it leaves the desktop's list.
    EXPECT_THAT(accel.bind({desk}), IsEmpty());
    EXPECT_THAT(service.calls(), HasSubstr("'unregister', [<'io.orvane.Orvane'>, <'sofa'>]"));
}

TEST(PortalGlobalShortcuts, ReportsEveryShortcutThePortalDoesNotListAsBound) {
    test::qtTestApplication();
    struct Case {
        const char* takes;
        std::map<std::string, std::string> expected; // id → a part of the sentence
    };
    const Case cases[] = {
        {"bind", {}},
        // KDE's portal of Plasma 5.27: only CreateSession's option binds.
        {"session", {}},
        {"nothing", {{"desk", "did not bind"}, {"sofa", "did not bind"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.takes);
        test::PrivateBus bus;
        test::BusConnections connections;
        const StandIn portal(bus, "global_shortcuts_portal", "org.freedesktop.portal.Desktop",
                             "/org/freedesktop/portal/desktop",
                             std::string("{\"takes\": \"") + c.takes + "\"}");
        ASSERT_TRUE(portal.up()) << "the stand-in portal did not come up";
        std::optional<PortalGlobalShortcuts::Problems> reported;
        PortalGlobalShortcuts shortcuts(
            connections.connect(bus, QStringLiteral("portal")), [](const std::string&) {},
            [&](const PortalGlobalShortcuts::Problems& problems) { reported = problems; });
        EXPECT_THAT(shortcuts.bind({desk, sofa}), IsEmpty()); // the answer comes later
        ASSERT_TRUE(spinUntil([&] { return reported.has_value(); }));
        ASSERT_EQ(reported->size(), c.expected.size());
        for (const auto& [id, part] : c.expected) {
            EXPECT_THAT(reported->at(id), HasSubstr(part)) << id;
        }

        // A change is bound in a session of its own, created with the shortcuts.
        reported.reset();
        shortcuts.bind({desk});
        ASSERT_TRUE(spinUntil([&] { return reported.has_value(); }));
        EXPECT_EQ(reported->size(), c.expected.empty() ? 0U : 1U);
        const std::string calls = portal.calls();
        EXPECT_THAT(calls, HasSubstr("'shortcuts': <[('desk'"));
    }
}

} // namespace
} // namespace orvane
