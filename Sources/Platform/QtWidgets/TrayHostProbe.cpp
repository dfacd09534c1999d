#include "Platform/QtWidgets/TrayHostProbe.hpp"

#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cstdlib>
#include <string>

namespace orvane {
namespace {

const QString watcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString watcherPath = QStringLiteral("/StatusNotifierWatcher");

QDBusMessage hostQuestion() {
    QDBusMessage get = QDBusMessage::createMethodCall(
        watcherService, watcherPath, QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("Get"));
    get << watcherService << QStringLiteral("IsStatusNotifierHostRegistered");
    // Only a watcher that runs answers: the bus starts none for the question, and without one
    // it answers with an error at once. One round trip, where asking first whether the name
    // has an owner took two.
    get.setAutoStartService(false);
    return get;
}

constexpr int answerTimeout = 2000;

} // namespace

std::optional<QDBusPendingCall> TrayHostProbe::ask(QDBusConnection session) {
    if (!session.isConnected()) {
        return std::nullopt;
    }
    return session.asyncCall(hostQuestion(), answerTimeout);
}

bool TrayHostProbe::statusNotifierHost() const {
    if (!session_.isConnected()) {
        return false;
    }
    QDBusMessage answer;
    if (early_) {
        QDBusPendingCall asked = std::move(*early_);
        early_.reset();
        asked.waitForFinished();
        answer = asked.reply();
    } else {
        answer = session_.call(hostQuestion(), QDBus::Block, answerTimeout);
    }
    const QDBusReply<QDBusVariant> reply = answer;
    return reply.isValid() && reply.value().variant().toBool();
}

bool TrayHostProbe::xembedTray() {
    // Only Qt's X11 platform embeds tray icons; other platforms may still offer an X11
    // interface (the offscreen one does) without a connection behind it.
    if (qGuiApp == nullptr || QGuiApplication::platformName() != QLatin1String("xcb")) {
        return false;
    }
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 != nullptr ? x11->connection() : nullptr;
    if (connection == nullptr) {
        return false;
    }
    // Qt's screen number is the default screen of the display it opened.
    int screen = 0;
    if (const char* display = std::getenv("DISPLAY")) {
        const std::string text(display);
        const auto dot = text.rfind('.');
        if (dot != std::string::npos && text.find(':') < dot) {
            screen = std::atoi(text.c_str() + dot + 1);
        }
    }
    const std::string name = "_NET_SYSTEM_TRAY_S" + std::to_string(screen);
    const auto atomCookie =
        xcb_intern_atom(connection, 1, static_cast<uint16_t>(name.size()), name.c_str());
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(connection, atomCookie, nullptr);
    if (atom == nullptr) {
        return false;
    }
    const xcb_atom_t selection = atom->atom;
    std::free(atom);
    if (selection == XCB_ATOM_NONE) {
        return false;
    }
    xcb_get_selection_owner_reply_t* owner = xcb_get_selection_owner_reply(
        connection, xcb_get_selection_owner(connection, selection), nullptr);
    const bool present = owner != nullptr && owner->owner != XCB_NONE;
    std::free(owner);
    return present;
}

void TrayHostProbe::watch(std::function<void()> appeared) {
    appeared_ = std::move(appeared);
    if (session_.isConnected()) {
        // A watcher that starts announces its name; its host announces itself to it.
        auto* names = new QDBusServiceWatcher(watcherService, session_,
                                              QDBusServiceWatcher::WatchForRegistration, this);
        connect(names, &QDBusServiceWatcher::serviceRegistered, this, &TrayHostProbe::check);
        names_ = names;
        session_.connect(QString(), watcherPath, watcherService,
                         QStringLiteral("StatusNotifierHostRegistered"), this, SLOT(check()));
    }
    // Tray managers announce themselves to the root window, which Qt does not pass on: look
    // every two seconds while no host is there.
    poll_.setInterval(2000);
    connect(&poll_, &QTimer::timeout, this, &TrayHostProbe::check);
    poll_.start();
}

void TrayHostProbe::check() {
    if (!appeared_ || !available()) {
        return;
    }
    poll_.stop();
    if (session_.isConnected()) {
        if (names_) {
            names_->deleteLater(); // check() may run inside its signal
        }
        session_.disconnect(QString(), watcherPath, watcherService,
                            QStringLiteral("StatusNotifierHostRegistered"), this, SLOT(check()));
    }
    auto appeared = std::move(appeared_);
    appeared_ = nullptr;
    appeared();
}

} // namespace orvane
