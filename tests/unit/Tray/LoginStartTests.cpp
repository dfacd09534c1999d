#include "Orvane/Tray/LoginStart.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace orvane {
namespace {

// sway never reads the autostart folder: the line of its configuration that starts Orvane at
// login, its program quoted as a shell needs it; elsewhere the autostart entry does it.
TEST(LoginStart, TheLineIsGivenOnlyWhereTheDesktopsConfigurationStartsPrograms) {
    const struct {
        const char* currentDesktop;
        bool swaySocket;
        const char* program;
        std::optional<std::string> line;
    } cases[] = {
        {"sway", false, "/usr/bin/Orvane", "exec /usr/bin/Orvane --at-login"},
        {"", true, "/usr/bin/Orvane", "exec /usr/bin/Orvane --at-login"},
        {"X-Generic:Sway", false, "/usr/bin/Orvane", "exec /usr/bin/Orvane --at-login"},
        {"sway", false, "/opt/my apps/Orvane", "exec '/opt/my apps/Orvane' --at-login"},
        {"sway", false, "/opt/Bob's/Orvane", R"(exec '/opt/Bob'\''s/Orvane' --at-login)"},
        {"GNOME", false, "/usr/bin/Orvane", std::nullopt},
        {"KDE", false, "/usr/bin/Orvane", std::nullopt},
        {"XFCE", false, "/usr/bin/Orvane", std::nullopt},
        {"swayish", false, "/usr/bin/Orvane", std::nullopt},
        {"", false, "/usr/bin/Orvane", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.currentDesktop) + (c.swaySocket ? " with SWAYSOCK " : " ") +
                     c.program);
        EXPECT_EQ(loginConfigurationLine({c.currentDesktop, c.swaySocket}, c.program), c.line);
    }
}

} // namespace
} // namespace orvane
