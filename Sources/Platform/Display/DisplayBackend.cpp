#include "Platform/Display/DisplayBackend.hpp"

#include "OrvaneCore/Translation.hpp"
#include "Platform/Gnome/MutterDisplays.hpp"
#include "Platform/Kwin/KwinDisplays.hpp"
#include "Platform/Wlroots/WlrConnection.hpp"
#include "Platform/Wlroots/WlrootsDisplays.hpp"
#include "Platform/X11/X11Displays.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace orvane {
namespace {

// An unset variable and one set to nothing both give "", so the choice treats them alike.
std::string variable(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

// Where no display server is usable: nothing to list, nothing to switch.
class NoServer : public DisplayServer {
public:
    explicit NoServer(std::string why) : why_(std::move(why)) {}

    std::string description() override { return why_; }
    // One sentence serves as both the description and the reason why switching is refused; the
    // switching calls below do nothing.
    std::optional<std::string> cannotSwitch() override { return why_; }
    bool listsSwitchedOff() override { return false; }
    DisplayListing displays() override { return {}; }
    std::vector<Screen> screens() override { return {}; }
    ConfigurationStart beginSwitch() override { return {0, std::nullopt}; }
    DisplayResult setEnabled(ConfigurationHandle, DisplayNumber, bool) override { return 0; }
    DisplayResult completeForSession(ConfigurationHandle) override { return 0; }
    void cancelSwitch(ConfigurationHandle) override {}

private:
    std::string why_;
};

// The socket WAYLAND_DISPLAY names: a path, or a name in XDG_RUNTIME_DIR; "" when neither
// tells where.
std::string namedWaylandSocket() {
    const std::string name = variable("WAYLAND_DISPLAY");
    if (name.empty() || name.front() == '/') {
        return name;
    }
    const std::string runtime = variable("XDG_RUNTIME_DIR");
    return runtime.empty() ? std::string() : runtime + "/" + name;
}

// Whether a program listens at the Unix socket `path`: a socket file outlives a compositor
// that crashed.
bool listening(const std::string& path) {
    sockaddr_un address{};
    if (path.empty() || path.size() >= sizeof(address.sun_path)) {
        return false;
    }
    const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket < 0) {
        return false;
    }
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const bool connected =
        ::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
    ::close(socket);
    return connected;
}

} // namespace

DisplayBackend::Choice DisplayBackend::choose(const Session& session) {
    if (session.gnomeAnswers) {
        return {Kind::gnome, MutterDisplays::name};
    }
    if (session.kwinAnswers) {
        return {Kind::kwin, KwinDisplays::name};
    }
    if (session.wlrootsAnswers) {
        return {Kind::wlroots, session.wlrootsName};
    }
    // The session type alone counts only where no Wayland display is named: one that is named
    // and cannot be reached says more about the session than a type that may be as old.
    const bool wayland =
        session.waylandDisplay.empty() ? session.sessionType == "wayland" : !session.waylandGone;
    if (wayland) {
        return {Kind::none,
                _("Display controls are unavailable: this Wayland session’s compositor offers "
                  "neither GNOME’s display configuration nor KDE’s or wlroots’ output "
                  "management, and X11 RandR cannot switch its displays.")};
    }
    if (session.display.empty()) {
        return {Kind::none, _("Display controls are unavailable: GNOME’s display configuration "
                              "is not on the session bus, and neither WAYLAND_DISPLAY nor "
                              "DISPLAY names a display server.")};
    }
    return {Kind::x11, X11Displays::name};
}

// Compares whole list entries, with case: "ubuntu:KDE" matches, "KDE-test" and "kde" do not.
bool DisplayBackend::asksKwinFirst(const std::string& currentDesktop) {
    std::size_t at = 0;
    while (at <= currentDesktop.size()) {
        // The last entry has no ':' after it, so find gives npos and min cuts that to the size.
        // For "X:KDE" the entries span 0 to 1 and 2 to 5; at then becomes 6 and the loop ends.
        const auto end = std::min(currentDesktop.find(':', at), currentDesktop.size());
        if (currentDesktop.compare(at, end - at, "KDE") == 0) {
            return true;
        }
        at = end + 1;
    }
    return false;
}

DisplayBackend::DisplayBackend(DefaultsStore& defaults, ErrorLog& log,
                               std::optional<bool> gnomeOnBus) {
    std::unique_ptr<MutterDisplays> gnome;
    if (gnomeOnBus.value_or(true)) {
        gnome = std::make_unique<MutterDisplays>(defaults, log);
    }
    Session session{gnome && gnome->available(), variable("WAYLAND_DISPLAY"),
                    variable("XDG_SESSION_TYPE"), variable("DISPLAY")};
    // Wayland compositors are asked only where GNOME is not, and only when a Wayland socket
    // exists, so that an X11 session never waits for a Wayland connection: KWin's output
    // management and a wlroots compositor's output manager, the one the desktop suggests first.
    std::unique_ptr<KwinDisplays> kwin;
    std::unique_ptr<WlrootsDisplays> wlroots;
    if (!session.gnomeAnswers && !wlr::waylandSocket().empty()) {
        const auto askKwin = [&] {
            kwin = std::make_unique<KwinDisplays>(defaults, log);
            session.kwinAnswers = kwin->available();
            return session.kwinAnswers;
        };
        const auto askWlroots = [&] {
            wlroots = std::make_unique<WlrootsDisplays>(defaults, log);
            session.wlrootsAnswers = wlroots->available();
            if (session.wlrootsAnswers) {
                session.wlrootsName = wlroots->description();
            }
            return session.wlrootsAnswers;
        };
        if (asksKwinFirst(variable("XDG_CURRENT_DESKTOP"))) {
            askKwin() || askWlroots();
        } else {
            askWlroots() || askKwin();
        }
    }
    if (!session.gnomeAnswers && !session.waylandDisplay.empty() && !session.kwinAnswers &&
        !session.wlrootsAnswers) {
        session.waylandGone = !listening(namedWaylandSocket());
    }
    const Choice choice = choose(session);
    kind_ = choice.kind;
    if (kind_ == Kind::gnome) {
        server_ = std::move(gnome);
    } else if (kind_ == Kind::kwin) {
        server_ = std::move(kwin);
    } else if (kind_ == Kind::wlroots) {
        server_ = std::move(wlroots);
    } else if (kind_ == Kind::x11) {
        server_ = std::make_unique<X11Displays>(defaults);
    } else {
        server_ = std::make_unique<NoServer>(choice.description);
    }
    description_ = server_->description();
}

DisplayBackend::~DisplayBackend() = default;

} // namespace orvane
