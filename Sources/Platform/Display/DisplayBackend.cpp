#include "Platform/Display/DisplayBackend.hpp"

#include "OrvaneCore/Translation.hpp"
#include "Platform/Gnome/MutterDisplays.hpp"
#include "Platform/Kwin/KwinDisplays.hpp"
#include "Platform/Wlroots/WlrConnection.hpp"
#include "Platform/Wlroots/WlrootsDisplays.hpp"
#include "Platform/X11/X11Displays.hpp"

#include <algorithm>
#include <cstdlib>
#include <string_view>
#include <utility>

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

} // namespace

// The order of the tests is the priority: when several servers answer, the first one tested here
// wins.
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
    // This has to come before the look at DISPLAY, because Wayland sessions commonly set that too,
    // for Xwayland. With "wayland-0" and ":0" and no server answering, the result is none, not
    // x11.
    if (!session.waylandDisplay.empty() || session.sessionType == "wayland") {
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

DisplayBackend::DisplayBackend(DefaultsStore& defaults, ErrorLog& log) {
    auto gnome = std::make_unique<MutterDisplays>(defaults, log);
    // The values follow the order of the members in Session. The three strings share a type, so a
    // swapped pair would still compile. The KWin and wlroots answers stay false unless a probe
    // below sets them.
    Session session{gnome->available(), variable("WAYLAND_DISPLAY"), variable("XDG_SESSION_TYPE"),
                    variable("DISPLAY")};
    // Wayland compositors are asked only where GNOME is not, and only when a Wayland socket
    // exists, so that an X11 session never waits for a Wayland connection: KWin's output
    // management and a wlroots compositor's output manager, the one the desktop suggests first.
    std::unique_ptr<KwinDisplays> kwin;
    std::unique_ptr<WlrootsDisplays> wlroots;
    if (!session.gnomeAnswers && !wlr::waylandSocket().empty()) {
        // Each probe notes its answer in the session and also returns it, so the || further down
        // asks the second compositor only when the first does not answer.
        const auto askKwin = [&] {
            kwin = std::make_unique<KwinDisplays>(defaults, log);
            session.kwinAnswers = kwin->available();
            return session.kwinAnswers;
        };
        const auto askWlroots = [&] {
            wlroots = std::make_unique<WlrootsDisplays>(defaults, log);
            session.wlrootsAnswers = wlroots->available();
            if (session.wlrootsAnswers) {
                // Must be set before choose() runs, which uses it as the description of a wlroots
                // choice.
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
    const Choice choice = choose(session);
    kind_ = choice.kind;
    if (kind_ == Kind::gnome) {
        server_ = std::move(gnome);
    } else if (kind_ == Kind::kwin) {
        server_ = std::move(kwin);
    } else if (kind_ == Kind::wlroots) {
        server_ = std::move(wlroots);
    } else if (kind_ == Kind::x11) {
        // Built only once chosen, since the choice of X11 rests on the environment and not on a
        // probe.
        server_ = std::make_unique<X11Displays>(defaults);
    } else {
        server_ = std::make_unique<NoServer>(choice.description);
    }
    description_ = server_->description();
}

DisplayBackend::~DisplayBackend() = default;

} // namespace orvane
