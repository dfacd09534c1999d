#include "PrivateBus.hpp"

#include "support/TemporaryFiles.hpp"

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace orvane::test {

PrivateBus::PrivateBus() {
    dir_ = makeScratchFolder("orvane-bus-");
    services_ = dir_ + "/services";
    std::filesystem::create_directory(services_);
    // Only the services the test gives the bus, and the two settings stores that tests use as a
    // desktop does: the machine's other session services (its desktop portal, notification
    // servers, key grabbers) would start on the first call to their names and answer slowly or
    // wait for a desktop that is not there, so that a test would wait on them.
    for (const char* store : {"ca.desrt.dconf.service", "org.xfce.Xfconf.service"}) {
        const std::filesystem::path machine =
            std::filesystem::path("/usr/share/dbus-1/services") / store;
        std::error_code missing;
        std::filesystem::copy_file(machine, std::filesystem::path(services_) / store, missing);
    }
    const std::string config = dir_ + "/session.conf";
    {
        std::ofstream out(config);
        out << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration "
               "1.0//EN\"\n"
               " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
               "<busconfig>\n"
               "  <type>session</type>\n"
               "  <keep_umask/>\n"
               "  <listen>unix:tmpdir=/tmp</listen>\n"
               "  <auth>EXTERNAL</auth>\n"
               "  <policy context=\"default\">\n"
               "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
               "    <allow eavesdrop=\"true\"/>\n"
               "    <allow own=\"*\"/>\n"
               "  </policy>\n"
               "  <servicedir>"
            << services_ << "</servicedir>\n</busconfig>\n";
    }
    const std::string configOption = "--config-file=" + config;
    int output[2];
    if (::pipe2(output, O_CLOEXEC) != 0) {
        throw std::runtime_error("cannot create a pipe for dbus-daemon");
    }
    pid_ = ::fork();
    if (pid_ < 0) {
        throw std::runtime_error("cannot fork for dbus-daemon");
    }
    if (pid_ == 0) {
        ::dup2(output[1], STDOUT_FILENO);
        ::execlp("dbus-daemon", "dbus-daemon", configOption.c_str(), "--nofork",
                 "--print-address=1", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(output[1]);
    // The daemon prints its address followed by a newline once it listens.
    std::string text;
    for (;;) {
        pollfd ready{output[0], POLLIN, 0};
        if (::poll(&ready, 1, 10000) <= 0) {
            break;
        }
        char buffer[256];
        const ssize_t count = ::read(output[0], buffer, sizeof buffer);
        if (count <= 0) {
            break;
        }
        text.append(buffer, static_cast<std::size_t>(count));
        if (text.find('\n') != std::string::npos) {
            break;
        }
    }
    ::close(output[0]);
    const auto end = text.find('\n');
    if (end == std::string::npos || end == 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        std::filesystem::remove_all(dir_);
        throw std::runtime_error("dbus-daemon could not be started (is it installed?)");
    }
    address_ = text.substr(0, end);
}

void PrivateBus::kill() {
    if (pid_ <= 0) {
        return;
    }
    ::kill(pid_, SIGKILL);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    // Marks the daemon as reaped, so that neither a second kill() nor the destructor signals an id
    // the system may have given to another process.
    pid_ = -1;
}

PrivateBus::~PrivateBus() {
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        int status = 0;
        // The daemon is waited for before its folder goes; a wait interrupted by a signal is
        // simply repeated.
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
    }
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
}

} // namespace orvane::test
