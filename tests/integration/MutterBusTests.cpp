#include "Platform/DisplayBackend.hpp"
#include "Platform/MutterBus.hpp"
#include "Platform/MutterDisplays.hpp"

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

    // Makes `method` answer with `signature` and the Python expression `code`.
    void answer(const std::string& method, const std::string& signature, const std::string& code) {
        const test::Finished added = test::run(
            {"gdbus", "call", "--session", "--dest", name, "--object-path", path, "--method",
             "org.freedesktop.DBus.Mock.AddMethod", name, method, "", signature, code});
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
    std::uint32_t count = 0;
    EXPECT_EQ(gnome.services().onlineDisplayList(0, nullptr, count),
              mutter::failure::unexpectedReply);
    EXPECT_FALSE(gnome.services().isActive(1));
}

} // namespace
} // namespace orvane
