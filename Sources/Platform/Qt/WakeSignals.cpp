/*
 * Merges several D-Bus signals into one callback. The constructor subscribes to the fixed paths at
 * once, while the path of the login session comes from an asynchronous reply that leads to
 * watchSession. The slots then let through only the change to "awake" or "unlocked" and drop the
 * opposite one. Nothing merges duplicates: one unlock reported by two sources runs the callback
 * twice, so it must bear repeated calls.
 */
#include "Platform/Qt/WakeSignals.hpp"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

#include <unistd.h>

namespace orvane {
namespace {

const QString login1 = QStringLiteral("org.freedesktop.login1");
const QString managerPath = QStringLiteral("/org/freedesktop/login1");
const QString managerInterface = QStringLiteral("org.freedesktop.login1.Manager");
const QString sessionInterface = QStringLiteral("org.freedesktop.login1.Session");
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

struct ScreenSaver {
    const char* path;
    const char* interface;
};
// The constructor and the destructor both walk this table, so each subscription made is also
// removed with the same path and interface.
constexpr ScreenSaver screenSavers[] = {
    {"/org/gnome/ScreenSaver", "org.gnome.ScreenSaver"},
    {"/ScreenSaver", "org.freedesktop.ScreenSaver"},
    {"/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver"},
};

} // namespace

WakeSignals::WakeSignals(QDBusConnection session, QDBusConnection system,
                         std::function<void()> woke)
    : session_(std::move(session)), system_(std::move(system)), woke_(std::move(woke)) {
    if (system_.isConnected()) {
        system_.connect(QString(), managerPath, managerInterface, QStringLiteral("PrepareForSleep"),
                        this, SLOT(prepareForSleep(bool)));
        // The session this process belongs to: XDG_SESSION_ID names it; otherwise logind
        // finds it from the process.
        const QString id = qEnvironmentVariable("XDG_SESSION_ID");
        QDBusMessage ask =
            id.isEmpty() ? QDBusMessage::createMethodCall(login1, managerPath, managerInterface,
                                                          QStringLiteral("GetSessionByPID"))
                         : QDBusMessage::createMethodCall(login1, managerPath, managerInterface,
                                                          QStringLiteral("GetSession"));
        if (id.isEmpty()) {
            // The cast gives the argument the D-Bus type "u" that GetSessionByPID takes; a signed
            // int would be sent as "i" and not match the method's signature.
            ask << static_cast<uint>(::getpid());
        } else {
            ask << id;
        }
        // Asynchronous, so that construction does not wait for logind, for up to the 5000 ms
        // timeout. The watcher is a child of this object and goes with it, so a late reply cannot
        // reach a destroyed object.
        auto* watcher = new QDBusPendingCallWatcher(system_.asyncCall(ask, 5000), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this,
                [this](QDBusPendingCallWatcher* call) {
                    const QDBusPendingReply<QDBusObjectPath> reply = *call;
                    // On an error or a timeout sessionPath_ stays empty and LockedHint is not
                    // followed; the other subscriptions work on without it.
                    if (reply.isValid()) {
                        watchSession(reply.value().path());
                    }
                    call->deleteLater();
                });
    }
    if (session_.isConnected()) {
        for (const auto& saver : screenSavers) {
            session_.connect(QString(), QString::fromLatin1(saver.path),
                             QString::fromLatin1(saver.interface), QStringLiteral("ActiveChanged"),
                             this, SLOT(screenSaverActiveChanged(bool)));
        }
    }
}

WakeSignals::~WakeSignals() {
    if (system_.isConnected()) {
        system_.disconnect(QString(), managerPath, managerInterface,
                           QStringLiteral("PrepareForSleep"), this, SLOT(prepareForSleep(bool)));
        // Empty until the reply has arrived, in which case there is no session subscription to
        // remove.
        if (!sessionPath_.isEmpty()) {
            system_.disconnect(QString(), sessionPath_, propertiesInterface,
                               QStringLiteral("PropertiesChanged"), this,
                               SLOT(sessionPropertiesChanged(QString, QVariantMap, QStringList)));
        }
    }
    if (session_.isConnected()) {
        for (const auto& saver : screenSavers) {
            session_.disconnect(
                QString(), QString::fromLatin1(saver.path), QString::fromLatin1(saver.interface),
                QStringLiteral("ActiveChanged"), this, SLOT(screenSaverActiveChanged(bool)));
        }
    }
}

void WakeSignals::watchSession(const QString& path) {
    // Kept because the destructor must disconnect with the same path that was connected here.
    sessionPath_ = path;
    system_.connect(QString(), path, propertiesInterface, QStringLiteral("PropertiesChanged"), this,
                    SLOT(sessionPropertiesChanged(QString, QVariantMap, QStringList)));
}

void WakeSignals::prepareForSleep(bool sleeping) {
    // logind sends true before the sleep and false after it; only the second counts.
    if (!sleeping) {
        woke_();
    }
}

void WakeSignals::screenSaverActiveChanged(bool active) {
    if (!active) {
        woke_();
    }
}

void WakeSignals::sessionPropertiesChanged(const QString& interface, const QVariantMap& changed,
                                           const QStringList&) {
    // PropertiesChanged names the interface concerned in its first argument, and other interfaces
    // of the same object send it too.
    if (interface != sessionInterface) {
        return;
    }
    const auto hint = changed.find(QStringLiteral("LockedHint"));
    // The map holds only what changed, so a missing LockedHint must not be read as false: a change
    // of IdleHint alone does nothing, while LockedHint = false calls woke_.
    if (hint != changed.end() && !hint->toBool()) {
        woke_();
    }
}

} // namespace orvane
