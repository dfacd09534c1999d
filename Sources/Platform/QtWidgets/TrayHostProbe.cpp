#include "Platform/QtWidgets/TrayHostProbe.hpp"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cstdlib>
#include <string>
#include <utility>

namespace orvane {
namespace {

const QString watcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString watcherPath = QStringLiteral("/StatusNotifierWatcher");

} // namespace

bool TrayHostProbe::statusNotifierHost() const {
    if (!session_.isConnected() || !session_.interface()->isServiceRegistered(watcherService)) {
        return false;
    }
    QDBusMessage get = QDBusMessage::createMethodCall(
        watcherService, watcherPath, QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("Get"));
    get << watcherService << QStringLiteral("IsStatusNotifierHostRegistered");
    const QDBusReply<QDBusVariant> reply = session_.call(get, QDBus::Block, 2000);
    return reply.isValid() && reply.value().variant().toBool();
}

namespace {

xcb_atom_t internAtom(xcb_connection_t* connection, const std::string& name) {
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
        connection,
        xcb_intern_atom(connection, 1, static_cast<uint16_t>(name.size()), name.c_str()), nullptr);
    const xcb_atom_t result = atom != nullptr ? atom->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(atom);
    return result;
}

// The X connection and the window of the system-tray manager of Qt's screen; no connection
// where Qt does not embed tray icons, no window where no manager runs.
std::pair<xcb_connection_t*, xcb_window_t> trayManager() {
    // Only Qt's X11 platform embeds tray icons; other platforms may still offer an X11
    // interface (the offscreen one does) without a connection behind it.
    if (qGuiApp == nullptr || QGuiApplication::platformName() != QLatin1String("xcb")) {
        return {nullptr, XCB_NONE};
    }
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 != nullptr ? x11->connection() : nullptr;
    if (connection == nullptr) {
        return {nullptr, XCB_NONE};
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
    const xcb_atom_t selection =
        internAtom(connection, "_NET_SYSTEM_TRAY_S" + std::to_string(screen));
    if (selection == XCB_ATOM_NONE) {
        return {connection, XCB_NONE};
    }
    xcb_get_selection_owner_reply_t* owner = xcb_get_selection_owner_reply(
        connection, xcb_get_selection_owner(connection, selection), nullptr);
    const xcb_window_t window = owner != nullptr ? owner->owner : XCB_NONE;
    std::free(owner);
    return {connection, window};
}

} // namespace

bool TrayHostProbe::xembedTray() {
    return trayManager().second != XCB_NONE;
}

std::optional<QColor> TrayHostProbe::xembedTrayForeground() {
    const auto [connection, manager] = trayManager();
    if (manager == XCB_NONE) {
        return std::nullopt;
    }
    const xcb_atom_t colors = internAtom(connection, "_NET_SYSTEM_TRAY_COLORS");
    if (colors == XCB_ATOM_NONE) {
        return std::nullopt;
    }
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, manager, colors, XCB_ATOM_CARDINAL, 0, 12),
        nullptr);
    std::optional<QColor> foreground;
    // Foreground, error, warning and success colours, each red, green and blue in 0–65535.
    if (reply != nullptr && reply->format == 32 && xcb_get_property_value_length(reply) >= 12) {
        const auto* values = static_cast<const uint32_t*>(xcb_get_property_value(reply));
        foreground =
            QColor::fromRgba64(static_cast<quint16>(values[0]), static_cast<quint16>(values[1]),
                               static_cast<quint16>(values[2]));
    }
    std::free(reply);
    return foreground;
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
