#include "Roots/Tray/TrayShortcuts.hpp"

#include "Platform/Qt/GnomeCustomKeybindings.hpp"
#include "Platform/Qt/PortalGlobalShortcuts.hpp"
#include "Platform/QtWidgets/KdeGlobalAccel.hpp"
#include "Platform/QtWidgets/XcbKeyGrabs.hpp"

#include <QDBusConnection>
#include <QString>
#include <QStringList>

namespace orvane::tray {
namespace {

bool wlrootsCompositor() {
    if (!qEnvironmentVariableIsEmpty("SWAYSOCK") ||
        !qEnvironmentVariableIsEmpty("HYPRLAND_INSTANCE_SIGNATURE")) {
        return true;
    }
    const QStringList names = qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(QLatin1Char(':'));
    for (const char* name : {"sway", "Hyprland", "river", "labwc", "Wayfire"}) {
        if (names.contains(QLatin1String(name), Qt::CaseInsensitive)) {
            return true;
        }
    }
    return false;
}

// Everything but the portal's answer, which comes later. Asking for GNOME's schema runs a
// program, so this is read once; whether KDE's service is there is the bus daemon's answer.
ShortcutEnvironment currentEnvironment() {
    ShortcutEnvironment environment;
    environment.currentDesktop = qEnvironmentVariable("XDG_CURRENT_DESKTOP").toStdString();
    environment.waylandSession = !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
    environment.x11Display = XcbKeyGrabs::available();
    environment.gnomeKeybindings = QString::fromStdString(environment.currentDesktop)
                                       .split(QLatin1Char(':'))
                                       .contains(QLatin1String("GNOME"), Qt::CaseInsensitive) &&
                                   GnomeCustomKeybindings::available();
    environment.wlrootsCompositor = wlrootsCompositor();
    environment.kdeGlobalAccel = QString::fromStdString(environment.currentDesktop)
                                     .split(QLatin1Char(':'))
                                     .contains(QLatin1String("KDE"), Qt::CaseInsensitive) &&
                                 KdeGlobalAccel::offered(QDBusConnection::sessionBus());
    return environment;
}

} // namespace

TrayShortcuts::TrayShortcuts(PresetController& controller, DefaultsStore& defaults,
                             const std::filesystem::path& program, PresetShortcuts::Actions actions)
    : controller_(controller), environment_(currentEnvironment()),
      probeContext_(std::make_unique<QObject>()) {
    // Until the portal answers, the editor works on what the session would offer without it;
    // nothing is bound yet.
    shortcuts_.emplace(defaults, chooseShortcutDesktop(environment_), nullptr, program.string(),
                       std::move(actions));
    subscription_ = controller_.observe([this](PresetController::Field field) {
        if (field == PresetController::Field::collection) {
            follow();
        }
    });
    // The portal is asked only where its answer matters; the choice is then made once it comes,
    // however long that takes, so that a slow start never changes what is chosen.
    if (shortcutChoiceNeedsPortal(environment_)) {
        PortalGlobalShortcuts::probe(QDBusConnection::sessionBus(), probeContext_.get(),
                                     [this](bool offered) { choose(offered); });
    } else {
        choose(false);
    }
}

void TrayShortcuts::choose(bool portalOffersShortcuts) {
    environment_.portalHasShortcuts = portalOffersShortcuts;
    const ShortcutDesktop desktop = chooseShortcutDesktop(environment_);
    switch (desktop) {
    case ShortcutDesktop::kde:
        registry_ = std::make_unique<KdeGlobalAccel>(
            QDBusConnection::sessionBus(),
            [this](const std::string& id) { shortcuts_->activated(id); });
        break;
    case ShortcutDesktop::portal:
        registry_ = std::make_unique<PortalGlobalShortcuts>(
            QDBusConnection::sessionBus(),
            [this](const std::string& id) { shortcuts_->activated(id); },
            [this](const PortalGlobalShortcuts::Problems& problems) {
                shortcuts_->desktopReported(problems);
            });
        break;
    case ShortcutDesktop::gnome:
        registry_ = std::make_unique<GnomeCustomKeybindings>();
        break;
    case ShortcutDesktop::x11:
        registry_ = std::make_unique<XcbKeyGrabs>(
            [this](const std::string& id) { shortcuts_->activated(id); });
        break;
    default:
        break;
    }
    shortcuts_->setDesktop(desktop, registry_.get());
    chosen_ = true;
    follow();
}

// Bound again only when the presets change (not at every status message), since binding may
// run programs.
void TrayShortcuts::follow() {
    // Presets that could not be loaded are not gone: their shortcuts stay.
    if (!chosen_ || controller_.loadError()) {
        return;
    }
    if (synced_ != controller_.collection()) {
        synced_ = controller_.collection();
        shortcuts_->sync(*synced_);
    }
}

TrayShortcuts::~TrayShortcuts() = default;

} // namespace orvane::tray
