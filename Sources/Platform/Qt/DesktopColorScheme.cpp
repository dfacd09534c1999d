/*
 * Reports the desktop's colour scheme through one callback, from the portal when it gives a usable
 * value and from gsettings otherwise. follow() subscribes to the portal's signal and then asks for
 * the current value; a reply without a usable scheme starts two gsettings processes, one that
 * monitors and one that reads once. The paths share portalAnswered_: once a portal value has been
 * accepted, what gsettings prints is no longer reported.
 */
#include "Platform/Qt/DesktopColorScheme.hpp"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QMap>
#include <QStringList>
#include <QVariantMap>

#include <csignal>

#include <sys/prctl.h>

namespace orvane {
namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString appearance = QStringLiteral("org.freedesktop.appearance");
const QString colorSchemeKey = QStringLiteral("color-scheme");

const QString gsettings = QStringLiteral("gsettings");
const QString gnomeSchema = QStringLiteral("org.gnome.desktop.interface");

// A child that ends with the application however that ends, and reads nothing.
std::unique_ptr<QProcess> child() {
    auto process = std::make_unique<QProcess>();
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    // Runs in the child between fork and exec. The setting survives the exec, so it is gsettings
    // that gets the SIGTERM.
    process->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    return process;
}

} // namespace

DesktopColorScheme::DesktopColorScheme(QDBusConnection bus) : bus_(std::move(bus)) {}

DesktopColorScheme::~DesktopColorScheme() {
    for (auto* process : {get_.get(), monitor_.get()}) {
        if (process != nullptr) {
            // Disconnected before the kill, as waitForFinished() can emit the process's signals
            // from here and the handlers would then run during destruction. The wait is at most
            // one second for each process.
            process->disconnect();
            process->kill();
            process->waitForFinished(1000);
        }
    }
}

std::optional<ColorScheme> DesktopColorScheme::fromPortal(const QVariant& value) {
    bool number = false;
    const uint scheme = value.toUInt(&number);
    // A failed conversion also yields 0, which would read as no preference, so the flag decides
    // and not the number.
    if (!number) {
        return std::nullopt;
    }
    switch (scheme) {
    case 0:
        return ColorScheme::noPreference;
    case 1:
        return ColorScheme::dark;
    case 2:
        return ColorScheme::light;
    default:
        return std::nullopt;
    }
}

std::optional<ColorScheme> DesktopColorScheme::fromGsettings(const QByteArray& printed) {
    // gsettings prints a string with its quotes and a newline, so the quotes belong to the
    // comparison: "'prefer-dark'\n" gives dark, while prefer-dark without quotes gives none.
    const QByteArray value = printed.trimmed();
    if (value == "'prefer-dark'") {
        return ColorScheme::dark;
    }
    if (value == "'prefer-light'") {
        return ColorScheme::light;
    }
    if (value == "'default'") {
        return ColorScheme::noPreference;
    }
    return std::nullopt;
}

void DesktopColorScheme::follow(std::function<void(ColorScheme)> changed) {
    changed_ = std::move(changed);
    // The signal first: a change made while the value is read is then reported, not lost.
    bus_.connect(portalService, portalPath, settingsInterface, QStringLiteral("SettingChanged"),
                 this, SLOT(settingChanged(QDBusMessage)));
    readPortal();
}

void DesktopColorScheme::readPortal() {
    QDBusMessage read = QDBusMessage::createMethodCall(portalService, portalPath, settingsInterface,
                                                       QStringLiteral("ReadAll"));
    read << QStringList{appearance};
    // A portal that is not running stays so: the answer is then GNOME's setting.
    read.setAutoStartService(false);
    // Owned by this object, so a reply that comes after its destruction calls nothing.
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(read), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this](QDBusPendingCallWatcher* call) {
                call->deleteLater();
                const QDBusMessage reply = call->reply();
                std::optional<ColorScheme> scheme;
                if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
                    QMap<QString, QVariantMap> groups;
                    // The argument is a map of namespaces to maps of keys and values, which Qt
                    // leaves to be unpacked by hand. With color-scheme at 1 under the appearance
                    // namespace, the result is dark.
                    reply.arguments().constFirst().value<QDBusArgument>() >> groups;
                    const QVariantMap values = groups.value(appearance);
                    if (values.contains(colorSchemeKey)) {
                        scheme = fromPortal(values.value(colorSchemeKey));
                    }
                }
                // An error reply, a missing key and an unknown number all leave the scheme empty
                // and lead to gsettings, unless a change signal has meanwhile brought a usable
                // value.
                if (scheme) {
                    portalAnswered_ = true;
                    report(*scheme);
                } else if (!portalAnswered_) {
                    readGsettings();
                }
            });
}

void DesktopColorScheme::settingChanged(const QDBusMessage& message) {
    // (namespace, key, value)
    const QVariantList arguments = message.arguments();
    // The signal reports changes of other settings too. The count is tested first because the
    // indexing after it relies on three arguments.
    if (arguments.size() != 3 || arguments[0].toString() != appearance ||
        arguments[1].toString() != colorSchemeKey) {
        return;
    }
    // The value arrives wrapped in a D-Bus variant and is unwrapped first. An unknown value is
    // dropped and the last reported scheme stands; a known one takes over from gsettings from here
    // on.
    if (const auto scheme = fromPortal(arguments[2].value<QDBusVariant>().variant())) {
        portalAnswered_ = true;
        report(*scheme);
    }
}

void DesktopColorScheme::readGsettings() {
    // get_ is kept after its process has ended, so the two processes are started at most once,
    // even if follow() is called again.
    if (get_ != nullptr) {
        return;
    }
    // The monitor first, for the same reason as the signal above.
    monitor_ = child();
    connect(monitor_.get(), &QProcess::readyReadStandardOutput, this, [this] { monitorLines(); });
    monitor_->start(gsettings, {QStringLiteral("monitor"), gnomeSchema, colorSchemeKey});
    get_ = child();
    connect(get_.get(), &QProcess::finished, this, [this](int code, QProcess::ExitStatus status) {
        // The portal may have answered by signal while gsettings ran; its value then wins. A
        // failed read reports nothing.
        if (status == QProcess::NormalExit && code == 0 && !portalAnswered_) {
            if (const auto scheme = fromGsettings(get_->readAllStandardOutput())) {
                report(*scheme);
            }
        }
    });
    get_->start(gsettings, {QStringLiteral("get"), gnomeSchema, colorSchemeKey});
}

void DesktopColorScheme::monitorLines() {
    // Output can arrive cut anywhere, so an unfinished line stays in pending_ until its newline
    // comes: "color-sch" is held until "eme: 'default'\n" completes it.
    pending_ += monitor_->readAllStandardOutput();
    // One line per change: "color-scheme: 'prefer-dark'".
    for (auto end = pending_.indexOf('\n'); end >= 0; end = pending_.indexOf('\n')) {
        const QByteArray line = pending_.left(end);
        pending_.remove(0, end + 1);
        const auto colon = line.indexOf(':');
        // The portal flag is tested inside the loop, so lines are still taken out of pending_ and
        // it does not grow once the portal has answered.
        if (colon < 0 || line.left(colon).trimmed() != colorSchemeKey.toLatin1() ||
            portalAnswered_) {
            continue;
        }
        if (const auto scheme = fromGsettings(line.mid(colon + 1))) {
            report(*scheme);
        }
    }
}

void DesktopColorScheme::report(ColorScheme scheme) {
    if (changed_) {
        changed_(scheme);
    }
}

} // namespace orvane
