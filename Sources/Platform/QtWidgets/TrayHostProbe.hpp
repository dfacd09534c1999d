#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>

namespace orvane {

// Whether a tray host can show Orvane's icon, asked without Qt's own tray code (which decides
// once per process): a StatusNotifierWatcher on the session bus with a host registered, or,
// on X11, a system-tray manager (the _NET_SYSTEM_TRAY_S<screen> selection has an owner).
// watch() calls `appeared` once, from the event loop, when either shows up.
class TrayHostProbe final : public QObject {
    Q_OBJECT
public:
    explicit TrayHostProbe(QDBusConnection session) : session_(std::move(session)) {}

    bool statusNotifierHost() const;
    static bool xembedTray();
    bool available() const { return statusNotifierHost() || xembedTray(); }

    void watch(std::function<void()> appeared);

private slots:
    void check();

private:
    QDBusConnection session_;
    std::function<void()> appeared_;
    QTimer poll_;
    QPointer<QObject> names_;
};

} // namespace orvane
