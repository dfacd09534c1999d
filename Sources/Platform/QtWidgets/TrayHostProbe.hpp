#pragma once

#include <QDBusConnection>
#include <QDBusPendingCall>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <optional>

namespace orvane {

// Whether a tray host can show Orvane's icon, asked without Qt's own tray code (which decides
// once per process): a StatusNotifierWatcher on the session bus with a host registered, or,
// on X11, a system-tray manager (the _NET_SYSTEM_TRAY_S<screen> selection has an owner).
// watch() calls `appeared` once, from the event loop, when either shows up.
class TrayHostProbe final : public QObject {
    Q_OBJECT
public:
    // `asked`: the question of ask(), sent earlier; the first statusNotifierHost() takes its
    // answer. Without it, each one asks and waits.
    explicit TrayHostProbe(QDBusConnection session,
                           std::optional<QDBusPendingCall> asked = std::nullopt)
        : session_(std::move(session)), early_(std::move(asked)) {}
    // Asks the watcher for a host without waiting, so that the caller can do other work while
    // the question travels; none without a bus.
    static std::optional<QDBusPendingCall> ask(QDBusConnection session);

    bool statusNotifierHost() const;
    static bool xembedTray();
    bool available() const { return statusNotifierHost() || xembedTray(); }

    void watch(std::function<void()> appeared);

private slots:
    void check();

private:
    QDBusConnection session_;
    mutable std::optional<QDBusPendingCall> early_;
    std::function<void()> appeared_;
    QTimer poll_;
    QPointer<QObject> names_;
};

} // namespace orvane
