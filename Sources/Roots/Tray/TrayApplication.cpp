#include "Roots/Tray/TrayApplication.hpp"

#include "Orvane/Displays/DisplayIdentifier.hpp"
#include "Orvane/Displays/DisplayManager.hpp"
#include "Orvane/Presets/PresetController.hpp"
#include "Orvane/Presets/PresetIntents.hpp"
#include "Orvane/Presets/PresetSearch.hpp"
#include "Orvane/Tray/AppDelegate.hpp"
#include "Orvane/Tray/LoginStart.hpp"
#include "OrvaneCore/BuildInfo.hpp"
#include "OrvaneCore/Errors.hpp"
#include "OrvaneCore/FocusBridge.hpp"
#include "OrvaneCore/PresetRepository.hpp"
#include "OrvaneCore/Translation.hpp"
#include "Platform/Display/DisplayBackend.hpp"
#include "Platform/Gnome/MutterBus.hpp"
#include "Platform/Linux/AutostartLoginItem.hpp"
#include "Platform/Linux/FileDefaultsStore.hpp"
#include "Platform/Linux/SessionBusPoster.hpp"
#include "Platform/Linux/SyslogErrorLog.hpp"
#include "Platform/Linux/TrayHint.hpp"
#include "Platform/Qt/DBusNotificationListener.hpp"
#include "Platform/Qt/DesktopNotification.hpp"
#include "Platform/Qt/DisplayChangeWatch.hpp"
#include "Platform/Qt/GnomeSearchProvider.hpp"
#include "Platform/Qt/KRunnerProvider.hpp"
#include "Platform/Qt/PresetsService.hpp"
#include "Platform/Qt/QtApplication.hpp"
#include "Platform/Qt/QtClock.hpp"
#include "Platform/Qt/SingleInstance.hpp"
#include "Platform/Qt/TerminationSignals.hpp"
#include "Platform/Qt/WakeSignals.hpp"
#include "Platform/QtWidgets/QtAboutPanel.hpp"
#include "Platform/QtWidgets/QtAlerts.hpp"
#include "Platform/QtWidgets/QtDesktopLinks.hpp"
#include "Platform/QtWidgets/QtIdentifyOverlays.hpp"
#include "Platform/QtWidgets/QtNotices.hpp"
#include "Platform/QtWidgets/QtSettingsWindow.hpp"
#include "Platform/QtWidgets/QtStatusItem.hpp"
#include "Platform/QtWidgets/QtWindowLook.hpp"
#include "Platform/QtWidgets/QtWindowPlacement.hpp"
#include "Platform/QtWidgets/TrayHostProbe.hpp"
#include "Roots/Tray/TrayFocusHost.hpp"
#include "Roots/Tray/TrayShortcuts.hpp"
#include "Roots/Tray/TrayStandIn.hpp"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusPendingReply>
#include <QEventLoop>
#include <QLibraryInfo>
#include <QLocale>
#include <QSessionManager>
#include <QTranslator>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

namespace orvane::tray {
namespace {

// Qt ends the process when it cannot reach a display; a missing one is said in a sentence.
void requireDesktop() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        throw Error(_("Orvane needs a desktop session for its tray icon, but neither DISPLAY nor "
                      "WAYLAND_DISPLAY is set."));
    }
}

// While the application object starts its display platform, Qt's complaints are held back, and
// its fatal message (no platform could start: no display reachable, or the session's platform
// plugin missing) becomes one sentence and exit code 1 instead of an abort.
class PlatformStart {
public:
    PlatformStart() : previous_(qInstallMessageHandler(&PlatformStart::message)) {}
    ~PlatformStart() { qInstallMessageHandler(previous_); }
    PlatformStart(const PlatformStart&) = delete;
    PlatformStart& operator=(const PlatformStart&) = delete;

private:
    static void message(QtMsgType type, const QMessageLogContext&, const QString&) {
        if (type != QtFatalMsg) {
            return;
        }
        const auto named = [](const char* variable) {
            const QByteArray value = qgetenv(variable);
            return value.isEmpty()
                       ? formatText(_("{variable} not set"), {{"variable", variable}})
                       : formatText(_("{variable} “{value}”"),
                                    {{"variable", variable}, {"value", value.toStdString()}});
        };
        const std::string sentence =
            formatText(_("Orvane could not start its tray application because no Qt platform "
                         "could connect to this desktop session ({wayland}, {x11}, {platform}); on "
                         "a Wayland session without XWayland, install qt6-wayland."),
                       {{"wayland", named("WAYLAND_DISPLAY")},
                        {"x11", named("DISPLAY")},
                        {"platform", named("QT_QPA_PLATFORM")}}) +
            "\n";
        std::fputs(sentence.c_str(), stderr);
        std::_Exit(1);
    }

    QtMessageHandler previous_;
};

std::filesystem::path executablePath() {
    std::error_code error;
    auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path("Orvane") : path;
}

// Clears the process's controller when the application ends, however it ends.
struct SharedController {
    explicit SharedController(PresetController& controller) {
        PresetController::setShared(&controller);
    }
    ~SharedController() { PresetController::setShared(nullptr); }
    SharedController(const SharedController&) = delete;
    SharedController& operator=(const SharedController&) = delete;
};

// The session manager's end of session is one more termination request. Its answer is needed
// before this returns, so a later answer is awaited here with the loop turning.
// Started by the bus daemon's activation: it names the bus in DBUS_STARTER_ADDRESS and is the
// parent. The variable alone would not do: programs started from a terminal that the bus
// started inherit it.
bool startedByTheBus() {
    if (qEnvironmentVariableIsEmpty("DBUS_STARTER_ADDRESS")) {
        return false;
    }
    std::ifstream comm("/proc/" + std::to_string(::getppid()) + "/comm");
    std::string parent;
    std::getline(comm, parent);
    return parent.starts_with("dbus-daemon") || parent.starts_with("dbus-broker");
}

void endOfSession(QtApplication& application, QSessionManager& manager) {
    if (application.decide() == TerminateReply::later) {
        QEventLoop wait;
        while (application.awaitingReply()) {
            wait.processEvents(QEventLoop::WaitForMoreEvents);
        }
    }
    if (!application.terminating() && manager.allowsInteraction()) {
        // The guard refused (a change is in progress, or screens are still dark).
        manager.cancel();
        manager.release();
    }
}

PresetsService::EntityList entities(const std::vector<PresetEntity>& list) {
    PresetsService::EntityList result;
    for (const auto& entity : list) {
        result.emplace_back(entity.id, entity.name);
    }
    return result;
}

} // namespace

int run(int argc, char** argv) {
    // Requests to end, from signals (another copy's quit request, the system) and from the
    // session manager, all go to the quit guard. The signals are caught before the start's
    // first call to a display server or a bus, any of which may block for seconds: one that
    // comes meanwhile waits for the launch sequence, which brings back what a previous run
    // left dark, and then for the guard.
    TerminationSignals terminationSignals;
    requireDesktop();
    std::vector<std::string> arguments(argv, argv + argc);
    // A start by D-Bus activation (a search in the overview, a call to the running
    // application) opens no window, as a start at login does.
    if (startedByTheBus()) {
        arguments.emplace_back(AppDelegate::quietArgument);
    }
    const bool quiet = AppDelegate::quietStart(arguments);

    std::optional<PlatformStart> platformStart(std::in_place);
    QApplication app(argc, argv);
    platformStart.reset();
    // The application lives in the tray: closing its last window does not end it.
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setApplicationName(QStringLiteral("Orvane"));
    QApplication::setApplicationVersion(QString::fromLatin1(build::version));
    QApplication::setDesktopFileName(QString::fromLatin1(build::bundleID));
    // Qt's own words (the names of keys in a shortcut, a text field's context menu) in the
    // user's language, from Qt's translations where they are installed.
    QTranslator qtTexts;
    if (qtTexts.load(QLocale::system(), QStringLiteral("qtbase"), QStringLiteral("_"),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QApplication::installTranslator(&qtTexts);
    }
    keepWindowsOnLitScreens();

    QDBusConnection session = QDBusConnection::sessionBus();
    // Whether GNOME's display configuration is on the bus, asked over the connection the
    // application has open (the display layer opens one of its own only for GNOME), and asked
    // ahead: the answer comes while the single-instance name is requested.
    std::optional<QDBusPendingReply<bool>> gnomeAsked;
    if (session.isConnected()) {
        gnomeAsked = session.interface()->asyncCall(QStringLiteral("NameHasOwner"),
                                                    QString::fromLatin1(mutter::serviceName));
    }
    AppDelegate* delegate = nullptr;
    SingleInstance single(
        session,
        [&] {
            if (delegate != nullptr) {
                delegate->applicationShouldHandleReopen();
            }
        },
        !quiet);
    if (!single.isFirst()) {
        // The running copy shows its Settings window; one tray icon is enough.
        return 0;
    }
    // Asks for a tray host now; the answer is read once the launch is over, below.
    auto trayHostAsked = TrayHostProbe::ask(session);
    // Switches or check boxes as the desktop draws its settings, and the palette of its light
    // or dark style, followed while the application runs; set before any window is built.
    const QtWindowLook look(session);

    QtClock clock;
    FileDefaultsStore defaults(FileDefaultsStore::standardFile());
    SyslogErrorLog log("DisplayManager");
    std::optional<bool> gnomeOnBus;
    if (gnomeAsked) {
        gnomeAsked->waitForFinished();
        if (gnomeAsked->isValid()) {
            gnomeOnBus = gnomeAsked->value();
        }
    }
    DisplayBackend displays(defaults, log, gnomeOnBus);
    SessionBusPoster poster;
    PresetController controller(std::make_unique<DisplayManager>(displays.server(), defaults, log),
                                clock, PresetRepository::standard(),
                                FocusBridge::standard(&poster));
    const SharedController shared(controller);
    // Scripts and keyboard shortcuts apply presets over the bus. The interface is there before
    // the event loop first turns, so a call that started this process through activation
    // (queued for the name's owner) finds it.
    const PresetQuery presetQuery;
    const PresetsService presetsService(
        single, session,
        {[&] { return entities(presetQuery.suggestedEntities()); },
         [&](const std::vector<std::string>& ids) { return entities(presetQuery.entities(ids)); },
         [](std::string id) { return applyPresetIntent(std::move(id)); },
         [](bool enabled, std::string uuid) {
             return switchDisplayIntent(enabled, std::move(uuid));
         },
         [] { return reconnectAllIntent(); },
         [&](const std::string& sentence) {
             notifyDesktop(session, QStringLiteral("Orvane"), QString::fromStdString(sentence));
         }});
    // Typing a preset's name in the GNOME overview or in KRunner offers to apply it.
    const PresetSearch presetSearch(
        {[&] { return presetQuery.suggestedEntities(); },
         [](std::string id) { return applyPresetIntent(std::move(id)); }});
    const GnomeSearchProvider gnomeSearch(session, presetSearch);
    const KRunnerProvider krunner(session, presetSearch);

    QtAlerts alerts;
    QtStatusItem statusItem(
        [&] { delegate->menuWillOpen(); },
        [&](MenuAction action, const std::string& object) { delegate->perform(action, object); });
    QtApplication application([&] { return delegate->applicationShouldTerminate(); });
    AutostartLoginItem loginItem(executablePath());
    // Where the desktop never reads the autostart entry, the menu and the window both show the
    // line of its own configuration instead.
    const auto loginLine =
        loginConfigurationLine({qEnvironmentVariable("XDG_CURRENT_DESKTOP").toStdString(),
                                !qEnvironmentVariableIsEmpty("SWAYSOCK")},
                               executablePath().string());
    QtDesktopLinks desktopLinks;
    QtAboutPanel aboutPanel(displays.description());
    // Do Not Disturb runs the Focus filter as a Focus would; "Do Not Disturb Settings…" shows the
    // window where the user links a preset to it. The host starts watching further down, once
    // the application listens for what the filter records.
    TrayFocusHost focusHost(session, executablePath(),
                            desktopLinks.canOpenNotificationSettings() ? std::function<void()>([&] {
                                desktopLinks.openNotificationSettings();
                            })
                                                                       : std::function<void()>());
    // A shortcut's keys do what the menu's items do.
    TrayShortcuts shortcuts(
        controller, defaults, executablePath(),
        {[&](const Uuid& id) { delegate->perform(MenuAction::applyPreset, id.string()); },
         [&] { delegate->perform(MenuAction::reconnectAll, {}); }});
    QtIdentifyOverlays identifyOverlays;
    DisplayIdentifier identifier(clock, identifyOverlays);
    const auto identify = [&] {
        try {
            identifier.identify(controller.manager().displays());
        } catch (const Error&) {
            // Nothing to number: the window's Displays section says the list cannot be read.
        }
    };
    QtSettingsWindow settings(
        controller, {.quit = [&] { application.requestTermination(); },
                     .openFocusSettings = [&] { focusHost.host().showSettings(); },
                     .doNotDisturbPreset = [&] { return focusHost.host().chosenPreset(); },
                     .shortcuts = &shortcuts.shortcuts(),
                     .identify = identify,
                     .floating = !qEnvironmentVariableIsEmpty("SWAYSOCK"),
                     .startAtLogin =
                         QtStartAtLogin::Port{
                             .isOn = [&] { return loginItem.status() == LoginItemStatus::enabled; },
                             .toggle = [&] { delegate->toggleLogin(); },
                             .configurationLine = loginLine}});
    TrayStandIn standIn({statusItem, settings, controller, session, identify});

    AppDelegate appDelegate(controller, {alerts, standIn, application, loginItem, desktopLinks,
                                         aboutPanel, settings, defaults, clock, loginLine});
    delegate = &appDelegate;
    // Presets that apply themselves say so, with "Undo", in a desktop notification.
    QtNotices notices(session);
    appDelegate.setNotices(&notices);
    // The stand-in runs the delegate's flows; it lets go of it before the delegate goes.
    const struct LetGo {
        TrayStandIn& standIn;
        ~LetGo() { standIn.stepDown(); }
    } letGo{standIn};

    terminationSignals.listen([&](int) { appDelegate.terminationSignalled(); });
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &app,
                     [&](QSessionManager& manager) { endOfSession(application, manager); });

    appDelegate.applicationDidFinishLaunching(arguments);

    // The tray icon only where a host shows it; otherwise the Settings window stands in for it
    // and says how to get one, and the icon comes as soon as a host does.
    TrayHostProbe trayHost(session, std::move(trayHostAsked));
    if (trayHost.available()) {
        statusItem.show();
    } else {
        standIn.standIn(appDelegate,
                        QString::fromStdString(
                            trayHint(qEnvironmentVariable("XDG_CURRENT_DESKTOP").toStdString() +
                                     // sway names itself by its socket, not always in the list
                                     (qEnvironmentVariableIsEmpty("SWAYSOCK") ? "" : ":sway"))),
                        !quiet);
        trayHost.watch([&] {
            standIn.stepDown();
            statusItem.show();
        });
    }

    WakeSignals wake(session, QDBusConnection::systemBus(), [&] { delegate->woke(); });
    // The display server's own notifications: monitors plugged in and unplugged are followed
    // as they come, between the poll's ticks.
    // ORVANE_DISPLAY_WATCH=off leaves them unwatched, as the tray was before it followed them:
    // bench/tray-events.sh compares the two.
    const auto displayChanges = displayChangeWatch(displays.kind(), session, log);
    appDelegate.followChanges(
        qEnvironmentVariable("ORVANE_DISPLAY_WATCH") != "off" ? displayChanges.get() : nullptr);
    DBusNotificationListener focus(session, FocusBridge::notificationName(),
                                   [&] { delegate->focusSelectionChanged(); });
    // What the filter records comes back through the listener above.
    focusHost.host().start();

    return QApplication::exec();
}

} // namespace orvane::tray
