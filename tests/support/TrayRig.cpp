/*
 * Runs the built tray program as a child process against a private X server and private buses,
 * with a KWin or Mutter rig added on request. environment() ties these together: the application,
 * the display listing and the bus calls all get their variables from it. A test therefore picks
 * its compositor and language before startOrvane() or allowActivation(), which pass on the values
 * of that moment. Results are read from outside the application: from the display servers, the
 * settings file, the bus and /proc.
 */
#include "support/TrayRig.hpp"

#include "support/ListedDisplays.hpp"

#include <nlohmann/json.hpp>

#include <csignal>
#include <fstream>
#include <sstream>
#include <thread>

namespace orvane::test {

// Checks before looking at the time, so a condition that already holds succeeds even with a limit
// of zero. The check after the limit catches a condition that came true during the last sleep.
bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) {
            return done();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

TrayRig::TrayRig() {
    std::filesystem::create_directories(defaultsFile().parent_path());
    // Written before the application can start, which also gives recoveryRecord() a file to parse
    // from the beginning.
    writeBytes(defaultsFile(), R"({"hasSeenSettings": true})");
}

TrayRig::~TrayRig() {
    for (auto* child : {&orvane, &watcher}) {
        // SIGKILL cannot be caught, so the wait for the application does not depend on its
        // shutdown working. The servers are members and go after this body, so they outlast both
        // children.
        if (*child) {
            (*child)->signal(child == &orvane ? SIGKILL : SIGTERM);
            (*child)->wait();
        }
    }
}

std::filesystem::path TrayRig::defaultsFile() const {
    return home.path() / ".config/io.orvane.Orvane/defaults.json";
}

std::map<std::string, std::string> TrayRig::environment() const {
    std::map<std::string, std::string> variables{
        {"DISPLAY", xorg.display()},
        {"DBUS_SESSION_BUS_ADDRESS", session.address()},
        {"DBUS_SYSTEM_BUS_ADDRESS", system.address()},
        {"QT_QPA_PLATFORM", "xcb"},
        {"XDG_CURRENT_DESKTOP", "GNOME"},
        {"WAYLAND_DISPLAY", waylandDisplay},
        {"LANGUAGE", language},
        // In the sanitizer build memory errors end the application as usual, but Qt's own
        // platform menus and D-Bus caches outlive it by design; the Qt tests check the
        // adapters' objects for leaks.
        {"ASAN_OPTIONS", "detect_leaks=0:abort_on_error=1"}};
    // Replaces the Wayland display set above and adds the runtime folder its socket name is looked
    // up in. DISPLAY and the xcb platform stay, so the application's own windows remain on the X
    // server.
    if (kwin) {
        const auto wayland = kwin->environment();
        variables["WAYLAND_DISPLAY"] = wayland.at("WAYLAND_DISPLAY");
        variables["XDG_RUNTIME_DIR"] = wayland.at("XDG_RUNTIME_DIR");
    }
    return variables;
}

void TrayRig::useKwin(int count) {
    kwin = std::make_unique<KwinRig>(count);
}

void TrayRig::useMutter(int count, const std::vector<std::string>& modes) {
    // Mutter gets the same session bus as the application, which is where the two can reach each
    // other.
    mutter = std::make_unique<MutterRig>(count, modes, session.address());
}

std::string TrayRig::executable() {
    return binaryDir() + "/Sources/Orvane";
}

void TrayRig::startOrvane(const std::vector<std::string>& arguments) {
    std::vector<std::string> command{executable()};
    command.insert(command.end(), arguments.begin(), arguments.end());
    orvane = std::make_unique<Child>(command, environment());
}

// Needs a started application. Child::wait() has no time limit, so the end is first watched for
// through /proc. When the limit passes, the child is kept and still runs; otherwise `orvane` is
// emptied and the destructor skips it.
std::optional<Finished> TrayRig::orvaneEnded(std::chrono::milliseconds limit) {
    // Until it is waited for, an ended child stays in the process table as a zombie.
    const auto ended = [this] {
        std::ifstream stat("/proc/" + std::to_string(orvane->pid()) + "/stat");
        std::string line;
        if (!std::getline(stat, line)) {
            return true;
        }
        // The state letter follows the program name, which stands in parentheses and may itself
        // hold spaces or a ")", hence the search from the end. In "1234 (Orvane) Z 1" the letter
        // is two places after the last ")".
        const auto close = line.rfind(')');
        return close != std::string::npos && line.size() > close + 2 && line[close + 2] == 'Z';
    };
    if (!eventually(ended, limit)) {
        return std::nullopt;
    }
    const Finished finished = orvane->wait();
    orvane.reset();
    return finished;
}

// Asks the compositor when there is one, since the X server does not know its outputs. An output
// that KWin does not list counts as dark.
bool TrayRig::lit(const std::string& output) {
    if (kwin) {
        for (const auto& listed : kwin->outputs()) {
            if (listed.connector == output) {
                return listed.active;
            }
        }
        return false;
    }
    if (mutter) {
        return mutter->state().logicalMonitorOf(output) != nullptr;
    }
    return !xorg.geometry(output).empty();
}

std::string TrayRig::displayUUID(const std::string& output) {
    const auto listing = listDisplays(executable(), environment());
    if (const auto display = listing.named(output)) {
        return display->uuid;
    }
    // Marks the test as failed but lets it go on, with an empty UUID.
    ADD_FAILURE() << "no " << output << " is listed: " << listing.describe();
    return "";
}

std::vector<std::string> TrayRig::recoveryRecord() {
    const auto document = nlohmann::json::parse(readBytes(defaultsFile()));
    // A missing key gives an empty record, while a file that does not parse throws.
    return document.value("disconnectedDisplayUUIDs", std::vector<std::string>{});
}

namespace {

Finished callBus(const std::map<std::string, std::string>& environment, const std::string& method,
                 const std::vector<std::string>& arguments) {
    std::vector<std::string> command = {"gdbus",
                                        "call",
                                        "--session",
                                        "--dest",
                                        "org.freedesktop.DBus",
                                        "--object-path",
                                        "/org/freedesktop/DBus",
                                        "--method",
                                        "org.freedesktop.DBus." + method};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return run(command, environment);
}

} // namespace

void TrayRig::allowActivation() {
    // Has to be in place before ReloadConfig makes the bus read its folder again. The copy throws
    // when the target exists, so this works once per rig.
    std::filesystem::copy_file(binaryDir() + "/share/dbus-1/services/io.orvane.Orvane.service",
                               session.servicesDir() + "/io.orvane.Orvane.service");
    std::string variables;
    for (const auto& [name, value] : environment()) {
        // The bus itself gives this address to the programs it starts. The other variables must be
        // handed over, because an activated program inherits the daemon's environment and not the
        // one built here.
        if (name != "DBUS_SESSION_BUS_ADDRESS") {
            variables += (variables.empty() ? "{'" : ", '") + name + "': '" + value + "'";
        }
    }
    variables += "}";
    const auto reloaded = callBus(environment(), "ReloadConfig", {});
    EXPECT_EQ(reloaded.exitCode, 0) << reloaded.err;
    const auto updated = callBus(environment(), "UpdateActivationEnvironment", {variables});
    EXPECT_EQ(updated.exitCode, 0) << updated.err;
}

pid_t TrayRig::busOwner() {
    // The call fails when nobody owns the name, which gives -1. Otherwise the number starts after
    // the first space of the reply and stoi stops at the comma.
    const auto owner = callBus(environment(), "GetConnectionUnixProcessID", {"io.orvane.Orvane"});
    if (owner.exitCode != 0) {
        return -1;
    }
    // "(uint32 1234,)"
    return std::stoi(owner.out.substr(owner.out.find(' ') + 1));
}

} // namespace orvane::test
