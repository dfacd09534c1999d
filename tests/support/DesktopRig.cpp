/*
 * Runs one headless desktop shell by calling a script with start and stop on the same scratch
 * folder. The constructor reads the variables found in session.env there, and inSession hands them
 * to each command it runs. Logs come from that folder too, so they must be read while the object
 * lives.
 */
#include "support/DesktopRig.hpp"

#include "support/TemporaryFiles.hpp"

#include <filesystem>
#include <sstream>
#include <stdexcept>

namespace orvane::test {
namespace {

std::string desktopScript() {
    return sourceDir() + "/scripts/desktop-headless.sh";
}

} // namespace

std::string scriptName(Desktop desktop) {
    switch (desktop) {
    case Desktop::Gnome:
        return "gnome";
    case Desktop::GnomeWithoutTray:
        return "gnome-plain";
    case Desktop::Plasma:
        return "plasma";
    case Desktop::Sway:
        return "sway";
    }
    return "";
}

DesktopRig::DesktopRig(Desktop desktop, const std::string& dataDirs, const std::string& fakeInput)
    : desktop_(desktop) {
    dir_ = makeScratchFolder("orvane-desktop-test.");
    const Finished started =
        run({"bash", desktopScript(), "start", scriptName(desktop), dir_},
            {{"ORVANE_DATA_DIRS", dataDirs}, {"ORVANE_FAKE_INPUT", fakeInput}});
    if (started.exitCode != 0) {
        // The destructor does not run for an object whose constructor throws, so the stop and the
        // removal are done here as well.
        run({"bash", desktopScript(), "stop", dir_});
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
        throw std::runtime_error(scriptName(desktop) + " could not be started: " + started.err);
    }
    std::istringstream lines(readBytes(dir_ + "/session.env"));
    for (std::string line; std::getline(lines, line);) {
        // Splits at the first equals sign only: NAME=unix:path=/bus gives the value
        // unix:path=/bus.
        const auto equals = line.find('=');
        if (equals != std::string::npos) {
            environment_[line.substr(0, equals)] = line.substr(equals + 1);
        }
    }
}

DesktopRig::~DesktopRig() {
    run({"bash", desktopScript(), "stop", dir_});
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
}

Finished DesktopRig::inSession(const std::vector<std::string>& command,
                               const std::map<std::string, std::string>& extra) const {
    std::vector<std::string> full;
    if (desktop_ == Desktop::Sway) {
        // setpriv leads, so env and the command after it both run as nobody.
        full = {"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"};
    }
    full.insert(full.end(), {"env", "-i", "PATH=/usr/bin:/bin"});
    auto variables = environment_;
    for (const auto& [name, value] : extra) {
        // An entry in extra replaces the session's variable of that name, in a copy made for this
        // call.
        variables[name] = value;
    }
    for (const auto& [name, value] : variables) {
        full.push_back(name + "=" + value);
    }
    full.insert(full.end(), command.begin(), command.end());
    return run(full);
}

std::string DesktopRig::log(const std::string& name) const {
    return readIfPresent(dir_ + "/" + name + ".log");
}

} // namespace orvane::test
