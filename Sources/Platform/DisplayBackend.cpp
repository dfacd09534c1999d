/*
 * Chooses one display adapter at construction and hands out its services and loader from then on.
 * The GNOME adapter is built first because whether it answers is an input to the choice, and it is
 * kept only when GNOME is chosen; the X11 adapter is built only when X11 is. With neither, both
 * accessors return empty implementations that list no displays and open no library, so callers get
 * a valid reference in each case.
 */
#include "Platform/DisplayBackend.hpp"

#include "Platform/MutterDisplays.hpp"
#include "Platform/X11Displays.hpp"

#include <cstdlib>
#include <string_view>

namespace orvane {
namespace {

std::string variable(const char* name) {
    const char* value = std::getenv(name);
    // An unset variable becomes an empty string, so choose treats unset and empty alike.
    return value == nullptr ? std::string() : std::string(value);
}

class NoServices : public DisplayServices {
public:
    DisplayResult onlineDisplayList(std::uint32_t, DisplayNumber*, std::uint32_t& count) override {
        count = 0;
        return 0;
    }
    std::optional<std::string> uuid(DisplayNumber) override { return std::nullopt; }
    bool isBuiltin(DisplayNumber) override { return false; }
    bool isActive(DisplayNumber) override { return false; }
    bool isInMirrorSet(DisplayNumber) override { return false; }
    std::int64_t pixelsWide(DisplayNumber) override { return 0; }
    std::int64_t pixelsHigh(DisplayNumber) override { return 0; }
    std::vector<Screen> screens() override { return {}; }
    // Success without a handle: there is no transaction to add to, complete or cancel.
    ConfigurationStart beginConfiguration() override { return {0, std::nullopt}; }
    void cancelConfiguration(ConfigurationHandle) override {}
    DisplayResult completeConfiguration(ConfigurationHandle, ConfigureOption) override { return 0; }
};

class NoLoader : public LibraryLoader {
public:
    std::optional<LibraryHandle> open(std::string_view) override { return std::nullopt; }
    std::optional<LibrarySymbol> symbol(LibraryHandle, std::string_view) override {
        return std::nullopt;
    }
};

} // namespace

DisplayBackend::Choice DisplayBackend::choose(const Session& session) {
    if (session.gnomeAnswers) {
        return {Kind::gnome, "GNOME (Mutter display configuration)"};
    }
    // This test must come before the one for DISPLAY, since XWayland sets DISPLAY inside Wayland
    // sessions too. With WAYLAND_DISPLAY "wayland-0" and DISPLAY ":0" the result is none, not x11.
    if (!session.waylandDisplay.empty() || session.sessionType == "wayland") {
        return {Kind::none,
                "Display controls are unavailable: this Wayland session’s compositor does not "
                "offer GNOME’s display configuration, and X11 RandR cannot switch its displays."};
    }
    if (session.display.empty()) {
        return {Kind::none, "Display controls are unavailable: neither GNOME’s display "
                            "configuration is on the session bus nor an X server is named by "
                            "DISPLAY."};
    }
    return {Kind::x11, "X11 (RandR)"};
}

DisplayBackend::DisplayBackend(DefaultsStore& defaults, ErrorLog& log)
    : noServices_(std::make_unique<NoServices>()), noLoader_(std::make_unique<NoLoader>()) {
    // A local owner: unless it is moved into gnome_ below, the adapter and its bus connection end
    // with this constructor.
    auto gnome = std::make_unique<MutterDisplays>(defaults, log);
    const Choice choice = choose({gnome->available(), variable("WAYLAND_DISPLAY"),
                                  variable("XDG_SESSION_TYPE"), variable("DISPLAY")});
    kind_ = choice.kind;
    description_ = choice.description;
    if (kind_ == Kind::gnome) {
        gnome_ = std::move(gnome);
    } else if (kind_ == Kind::x11) {
        x11_ = std::make_unique<X11Displays>(defaults);
    }
}

DisplayBackend::~DisplayBackend() = default;

DisplayServices& DisplayBackend::services() {
    if (gnome_) {
        return gnome_->services();
    }
    return x11_ ? x11_->services() : *noServices_;
}

LibraryLoader& DisplayBackend::loader() {
    if (gnome_) {
        return gnome_->loader();
    }
    return x11_ ? x11_->loader() : *noLoader_;
}

} // namespace orvane
