#include "support/Processes.hpp"
#include "support/TemporaryFiles.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// An install for one user, as the README gives it, and the command it gives for the one part
// that needs the system's folders: GNOME Shell reads search providers only from there.

namespace orvane {
namespace {

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

std::string valueOf(const std::string& text, const std::string& key) {
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(key + "=", 0) == 0) {
            return line.substr(key.size() + 1);
        }
    }
    return {};
}

TEST(UserInstall, TheReadmesCommandPutsTheSearchProviderWhereGnomeShellReadsIt) {
    const test::TemporaryHome home;
    const auto prefix = home.path() / ".local";
    const auto installed =
        test::run({"cmake", "--install", test::binaryDir(), "--prefix", prefix.string()});
    ASSERT_EQ(installed.exitCode, 0) << installed.err;
    const auto provider =
        prefix / "share/gnome-shell/search-providers/io.orvane.Orvane.search-provider.ini";
    ASSERT_TRUE(std::filesystem::exists(provider)) << installed.out;
    // What the provider names is found under the same prefix.
    const std::string ini = test::readBytes(provider);
    EXPECT_TRUE(std::filesystem::exists(prefix / "share/applications" / valueOf(ini, "DesktopId")))
        << ini;
    EXPECT_TRUE(std::filesystem::exists(prefix / "share/dbus-1/services" /
                                        (valueOf(ini, "BusName") + ".service")))
        << ini;

    // The README's one command for it, copying from ~/.local into a system data folder.
    std::ifstream readme(test::sourceDir() + "/README.md");
    std::vector<std::string> commands;
    for (std::string line; std::getline(readme, line);) {
        if (line.find("sudo ") != std::string::npos &&
            line.find("search-provider.ini") != std::string::npos) {
            commands.push_back(line);
        }
    }
    ASSERT_EQ(commands.size(), 1U);
    const std::string system = "/usr/local/share/gnome-shell/search-providers/";
    ASSERT_NE(commands[0].find(system), std::string::npos) << commands[0];
    const auto root = home.path() / "system";
    std::string command = replaced(commands[0], "sudo ", "");
    command = replaced(command, "~/.local", prefix.string());
    command = replaced(command, "/usr/local", root.string());
    const auto copied = test::run({"bash", "-c", command});
    ASSERT_EQ(copied.exitCode, 0) << command << "\n" << copied.err;
    const auto placed = root / "share/gnome-shell/search-providers" / provider.filename();
    ASSERT_TRUE(std::filesystem::exists(placed)) << command;
    EXPECT_EQ(test::readBytes(placed), ini);
}

} // namespace
} // namespace orvane
