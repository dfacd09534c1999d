#include "support/XorgDummy.hpp"

#include "support/Processes.hpp"
#include "support/TemporaryFiles.hpp"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <stdexcept>

namespace orvane::test {
namespace {

std::string xorgScript() {
    return sourceDir() + "/scripts/xorg-dummy.sh";
}

} // namespace

XorgDummy::XorgDummy(int lit, const std::vector<std::string>& modes) {
    dir_ = makeScratchFolder("orvane-xorg-test.");
    // The destructor does not run for an object whose constructor failed: a server that could
    // not start takes its folder with it here.
    try {
        start(lit, modes);
    } catch (...) {
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
        throw;
    }
}

void XorgDummy::start(int lit, const std::vector<std::string>& modes) {
    std::vector<std::string> arguments{"bash", xorgScript(), "start", dir_, std::to_string(lit)};
    arguments.insert(arguments.end(), modes.begin(), modes.end());
    const Finished started = run(arguments);
    const std::string pidText = readIfPresent(dir_ + "/pid");
    if (!pidText.empty()) {
        pid_ = static_cast<pid_t>(std::stol(pidText));
        running_ = true;
    }
    if (started.exitCode != 0) {
        const std::string log = readIfPresent(dir_ + "/Xorg.log");
        std::string stopped;
        try {
            stop();
        } catch (const std::exception& error) {
            stopped = std::string("\n") + error.what();
        }
        throw std::runtime_error("Xorg with the dummy driver could not be started: " + started.err +
                                 "\n" + log + stopped);
    }
    display_ = started.out.substr(0, started.out.find('\n'));
    setenv("DISPLAY", display_.c_str(), 1);
}

XorgDummy::~XorgDummy() {
    try {
        stop();
    } catch (...) {
    }
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
}

void XorgDummy::rig(const std::vector<std::string>& arguments) {
    std::vector<std::string> command{"bash", xorgScript()};
    command.insert(command.end(), arguments.begin(), arguments.end());
    const Finished done = run(command, {{"DISPLAY", display_}});
    if (done.exitCode != 0) {
        throw std::runtime_error("xorg-dummy.sh " + arguments.front() + " failed: " + done.err);
    }
}

std::string XorgDummy::xrandr(const std::vector<std::string>& arguments) {
    std::vector<std::string> command{"xrandr"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return run(command, {{"DISPLAY", display_}}).out;
}

std::string XorgDummy::geometry(const std::string& output) {
    std::istringstream lines(xrandr());
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string name;
        std::string state;
        words >> name >> state;
        if (name != output) {
            continue;
        }
        std::string word;
        while (words >> word) {
            if (word != "primary" && word.find('+') != std::string::npos) {
                return word;
            }
            if (word != "primary") {
                return "";
            }
        }
        return "";
    }
    return "";
}

bool XorgDummy::primary(const std::string& output) {
    return xrandr().find(output + " connected primary") != std::string::npos;
}

void XorgDummy::kill() {
    if (!running_) {
        return;
    }
    running_ = false;
    ::kill(pid_, SIGKILL);
    // The server is not this process's child: wait until it is gone (or a zombie), then take
    // away the lock and socket it could not remove itself.
    for (int i = 0; i < 100; ++i) {
        const std::string stat = readIfPresent("/proc/" + std::to_string(pid_) + "/stat");
        const auto close = stat.rfind(')');
        if (stat.empty() ||
            (close != std::string::npos && stat.size() > close + 2 && stat[close + 2] == 'Z')) {
            break;
        }
        usleep(50 * 1000);
    }
    // Only while the lock still names this server: another one may have taken the number.
    const std::string number = display_.substr(1);
    const std::string lock = "/tmp/.X" + number + "-lock";
    std::string owner = readIfPresent(lock);
    owner.erase(0, owner.find_first_not_of(' '));
    if (!owner.empty() && std::stol(owner) == pid_) {
        std::error_code ignored;
        std::filesystem::remove("/tmp/.X11-unix/X" + number, ignored);
        std::filesystem::remove(lock, ignored);
    }
}

void XorgDummy::stop() {
    if (!running_) {
        return;
    }
    running_ = false;
    const Finished stopped = run({"bash", xorgScript(), "stop", dir_});
    if (stopped.exitCode != 0) {
        throw std::runtime_error("Xorg did not stop cleanly: " + stopped.err);
    }
}

UnusedDisplay::UnusedDisplay() {
    // Far above the numbers servers started by the tests take (the lowest free ones), and
    // spread by process so that test programs running at once rarely try the same ones.
    const int first = 2000 + static_cast<int>(getpid() % 1000) * 8;
    for (int number = first; number < first + 64; ++number) {
        const std::string lock = "/tmp/.X" + std::to_string(number) + "-lock";
        if (std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(number))) {
            continue;
        }
        const int fd = ::open(lock.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0444);
        if (fd < 0) {
            continue;
        }
        // The format X servers write and read: the process id in ten columns.
        char text[16];
        const int length = std::snprintf(text, sizeof text, "%10d\n", static_cast<int>(getpid()));
        const bool written = ::write(fd, text, static_cast<size_t>(length)) == length;
        ::close(fd);
        if (!written) {
            ::unlink(lock.c_str());
            continue;
        }
        lock_ = lock;
        // Built in a fresh string and moved in: g++ 12 at -O3 takes `":" + …` and assigning
        // the text to the member for overlapping copies (-Wrestrict).
        std::string display(":");
        display.append(std::to_string(number));
        display_ = std::move(display);
        return;
    }
    throw std::runtime_error("Cannot reserve an unused X display number.");
}

UnusedDisplay::~UnusedDisplay() {
    ::unlink(lock_.c_str());
}

} // namespace orvane::test
