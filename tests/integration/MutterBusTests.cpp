#include "Orvane/Displays/DisplayManager.hpp"
#include "OrvaneCore/Errors.hpp"
#include "Platform/Display/ConnectorNumbers.hpp"
#include "Platform/Display/DisplayBackend.hpp"
#include "Platform/Gnome/MutterBus.hpp"
#include "Platform/Gnome/MutterDisplays.hpp"

#include "support/Failures.hpp"
#include "support/PrivateBus.hpp"
#include "support/Processes.hpp"
#include "support/RecordingPorts.hpp"

#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>

#include <chrono>
#include <memory>
#include <thread>

namespace orvane {
namespace {

constexpr const char* name = "org.gnome.Mutter.DisplayConfig";
constexpr const char* path = "/org/gnome/Mutter/DisplayConfig";

// Something else owning the compositor's name on a private bus: a mock object (python-dbusmock)
// that answers only the methods a test gives it.
class Impostor {
public:
    Impostor() : mock_({"/usr/bin/python3", "-m", "dbusmock", "--session", name, path, name}) {}
    ~Impostor() {
        mock_.signal(SIGTERM);
        mock_.wait();
    }

    // Waits until the mock owns the name; false after ten seconds.
    bool ready(mutter::MutterBus& bus) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!bus.compositorPresent()) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }

    // Makes `method` (taking `arguments`) answer with `signature` and the Python code `code`.
    void answer(const std::string& method, const std::string& signature, const std::string& code,
                const std::string& arguments = "") {
        const test::Finished added = test::run(
            {"gdbus", "call", "--session", "--dest", name, "--object-path", path, "--method",
             "org.freedesktop.DBus.Mock.AddMethod", name, method, arguments, signature, code});
        EXPECT_EQ(added.exitCode, 0) << added.err;
    }

private:
    test::Child mock_;
};

class MutterBusTest : public ::testing::Test {
protected:
    MutterBusTest() { setenv("DBUS_SESSION_BUS_ADDRESS", bus_.address().c_str(), 1); }

    test::PrivateBus bus_;
    test::RecordingErrorLog log_;
    MemoryDefaultsStore defaults_;
};

// Display control goes to GNOME's interface only when it answers: a name owned by something that
// does not leaves the choice to X11.
TEST_F(MutterBusTest, ANameOwnedByWhatDoesNotAnswerIsNotGnome) {
    mutter::MutterBus probe(log_);
    EXPECT_FALSE(probe.compositorPresent());
    Impostor impostor;
    ASSERT_TRUE(impostor.ready(probe));
    MutterDisplays gnome(defaults_, log_, nullptr);
    EXPECT_FALSE(gnome.available());
    ASSERT_FALSE(log_.entries.empty());
    EXPECT_NE(log_.entries.back().find("org.freedesktop.DBus.Error.UnknownMethod"),
              std::string::npos)
        << log_.entries.back();

    setenv("DISPLAY", ":65000", 1);
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("XDG_SESSION_TYPE");
    DisplayBackend backend(defaults_, log_);
    EXPECT_EQ(backend.kind(), DisplayBackend::Kind::x11);
    EXPECT_EQ(backend.description(), "X11 (RandR)");
}

TEST_F(MutterBusTest, AReplyOfAnotherShapeIsAnErrorNumberNotACrash) {
    mutter::MutterBus bus(log_);
    Impostor impostor;
    ASSERT_TRUE(impostor.ready(bus));
    impostor.answer("GetCurrentState", "us", "ret = (7, 'monitors')");
    mutter::State state;
    state.serial = 99;
    EXPECT_EQ(bus.currentState(state), mutter::failure::unexpectedReply);
    EXPECT_EQ(state.serial, 99u) << "a failed reading leaves the state alone";
    ASSERT_FALSE(log_.entries.empty());

    MutterDisplays gnome(defaults_, log_, nullptr);
    EXPECT_EQ(gnome.displays().result, mutter::failure::unexpectedReply);
    EXPECT_TRUE(gnome.screens().empty());
}

// Two monitors lit side by side, Meta-0 primary, as GetCurrentState gives them (serial 5).
const char* const twoLit = R"(
def monitor(connector, width, height):
    mode = ('%dx%d@60.000' % (width, height), width, height, 60.0, 1.0, [1.0],
            {'is-current': True, 'is-preferred': True})
    return ((connector, 'MetaVendor', 'MetaVirtualMonitor', '0x0' + connector[-1]), [mode],
            {'is-builtin': False, 'display-name': 'MetaVendor'})
def logical(x, primary, connector):
    return (x, 0, 1.0, dbus.UInt32(0), primary,
            [(connector, 'MetaVendor', 'MetaVirtualMonitor', '0x0' + connector[-1])], {})
ret = (dbus.UInt32(5), [monitor('Meta-0', 1920, 1080), monitor('Meta-1', 1280, 1024)],
       [logical(0, True, 'Meta-0'), logical(1920, False, 'Meta-1')],
       {'layout-mode': dbus.UInt32(2)})
)";

// A defaults store that refuses to write one key, as a full disk or a settings file Orvane
// cannot read would.
class RefusingDefaults : public MemoryDefaultsStore {
public:
    explicit RefusingDefaults(std::string refused) : refused_(std::move(refused)) {}
    void setValue(const std::string& key, const nlohmann::json& value) override {
        refuse(key);
        MemoryDefaultsStore::setValue(key, value);
    }
    nlohmann::json update(const std::string& key, const Change& change) override {
        refuse(key);
        return MemoryDefaultsStore::update(key, change);
    }

private:
    void refuse(const std::string& key) const {
        if (key == refused_) {
            throw Error("Orvane cannot save its settings.");
        }
    }
    std::string refused_;
};

// The compositor's interface stood in for on a private bus, with two monitors lit: how many
// layouts it was sent to apply, and whether it refuses the first of them as built on a stale
// reading (after the check of that layout passed, as when another program changes the
// configuration in between).
class StandInTest : public MutterBusTest {
protected:
    void start(bool refuseOnceAsStale) {
        mutter::MutterBus probe(log_);
        ASSERT_TRUE(impostor_.ready(probe));
        impostor_.answer("GetCurrentState",
                         "ua((ssss)a(siiddada{sv})a{sv})a(iiduba(ssss)a{sv})a{sv}", twoLit);
        // Only layouts sent to be applied count; a check (method 0) changes nothing.
        std::string apply = "if args[1] != 0:\n"
                            "    self.applied = getattr(self, 'applied', 0) + 1\n";
        if (refuseOnceAsStale) {
            apply += "    if self.applied == 1:\n"
                     "        raise dbus.exceptions.DBusException('The requested configuration "
                     "is based on stale information', name='org.freedesktop.DBus.Error."
                     "AccessDenied')\n";
        }
        impostor_.answer("ApplyMonitorsConfig", "", apply, "uua(iiduba(ssa{sv}))a{sv}");
        impostor_.answer("Applied", "u", "ret = dbus.UInt32(getattr(self, 'applied', 0))");
    }

    int applied() {
        const test::Finished called =
            test::run({"gdbus", "call", "--session", "--dest", name, "--object-path", path,
                       "--method", std::string(name) + ".Applied"});
        EXPECT_EQ(called.exitCode, 0) << called.err;
        return called.out == "(uint32 0,)\n"   ? 0
               : called.out == "(uint32 1,)\n" ? 1
               : called.out == "(uint32 2,)\n" ? 2
                                               : -1;
    }

    // Switches Meta-1 off through the display manager; the sentence it fails with, if any.
    std::string switchOffMeta1(DefaultsStore& defaults) {
        MutterDisplays gnome(defaults, log_, nullptr);
        DisplayManager manager(gnome, defaults, log_);
        std::string uuid;
        for (const Display& display : manager.displays()) {
            if (display.id == connector_numbers::numberFor(
                                  "Meta-1", {connector_numbers::numberFor("Meta-0", {})})) {
                uuid = display.uuid;
            }
        }
        EXPECT_FALSE(uuid.empty());
        return test::failureOf([&] { manager.setEnabled(false, uuid); });
    }

    Impostor impostor_;
};

// Mutter refuses a layout built on a reading that another program's change made stale; one
// fresh reading and a second attempt settle it.
TEST_F(StandInTest, ALayoutRefusedAsStaleIsBuiltAgainAndSentOnceMore) {
    ASSERT_NO_FATAL_FAILURE(start(true));
    EXPECT_EQ(switchOffMeta1(defaults_), "(no failure)");
    EXPECT_EQ(applied(), 2);
}

// Without its place stored, a monitor could not come back where and as it was: the switch-off
// does not go ahead.
TEST_F(StandInTest, ASwitchOffWhosePlaceCannotBeStoredIsNotSent) {
    ASSERT_NO_FATAL_FAILURE(start(false));
    RefusingDefaults refusing("gnomeMonitorStates");
    EXPECT_EQ(switchOffMeta1(refusing), "The display server could not apply the display change (" +
                                            std::to_string(mutter::failure::stateNotSaved) + ").");
    EXPECT_EQ(applied(), 0);
    EXPECT_EQ(switchOffMeta1(defaults_), "(no failure)") << "the stand-in takes a layout";
    EXPECT_EQ(applied(), 1);
}

} // namespace
} // namespace orvane
