#include "support/DisplayRig.hpp"
#include "support/KwinRig.hpp"
#include "support/MutterRig.hpp"
#include "support/WlrootsRig.hpp"
#include "support/XorgDummy.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <string>

// Each rig points this process at its server while it lives and puts the environment back when
// it goes, so that the tests after it, in any order, meet the environment they would alone (an
// X11 test after a Wayland rig must not see a Wayland session).
namespace orvane {
namespace {

const char* const variables[] = {"DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS",
                                 "XDG_RUNTIME_DIR"};

std::map<std::string, std::optional<std::string>> snapshot() {
    std::map<std::string, std::optional<std::string>> values;
    for (const char* name : variables) {
        const char* value = std::getenv(name);
        values[name] = value != nullptr ? std::optional<std::string>(value) : std::nullopt;
    }
    return values;
}

TEST(RigEnvironment, EveryRigPutsBackTheVariablesItSet) {
    const std::vector<std::pair<const char*, std::function<void()>>> rigs{
        {"dummy Xorg", [] { test::XorgDummy rig(1); }},
        {"GNOME", [] { test::MutterRig rig(1); }},
        {"KWin", [] { test::KwinRig rig(1); }},
        {"wlroots",
         [] {
             test::WlrootsRig rig(test::WlrootsRig::Compositor::test,
                                  {"--output", "1280x720:ACM:T:S0"});
         }},
        {"display rig on wlroots",
         [] { auto rig = test::DisplayRig::start(test::DisplayRig::Kind::wlroots, 1); }},
    };
    const auto before = snapshot();
    for (const auto& [name, make] : rigs) {
        SCOPED_TRACE(name);
        try {
            make();
        } catch (const std::exception& error) {
            ADD_FAILURE() << error.what();
        }
        EXPECT_EQ(snapshot(), before);
    }
}

} // namespace
} // namespace orvane
