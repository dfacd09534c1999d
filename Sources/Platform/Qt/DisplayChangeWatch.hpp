#pragma once

#include "OrvaneCore/DisplayChanges.hpp"
#include "OrvaneCore/ErrorLog.hpp"
#include "Platform/Display/DisplayBackend.hpp"
#include "Platform/Display/DisplayEventSocket.hpp"

#include <QDBusConnection>
#include <QObject>
#include <QSocketNotifier>

#include <functional>
#include <memory>

namespace orvane {

// The watch on the chosen display server's notifications, on the Qt event loop: GNOME's
// MonitorsChanged on the session bus; RandR's notifications on an X connection of its own;
// on a wlroots compositor, its output manager's heads and `done` on a Wayland connection of its
// own; on KWin, its output devices' `done`s and removals on a Wayland connection of its own
// (failures of that connection go to `log`). Where none is there, watch() gives false.
std::unique_ptr<DisplayChangeSource> displayChangeWatch(DisplayBackend::Kind kind,
                                                        QDBusConnection session, ErrorLog& log);

// A connection whose socket the event loop watches: each time it is readable, the connection
// takes in what arrived and `changed` is called once when that held a complete batch. A
// connection that breaks is closed and not watched any more (the periodic checks remain).
class SocketDisplayChanges final : public QObject, public DisplayChangeSource {
    Q_OBJECT
public:
    explicit SocketDisplayChanges(std::unique_ptr<DisplayEventSocket> events);
    ~SocketDisplayChanges() override;
    bool watch(std::function<void()> changed) override;

private:
    void readable();

    std::unique_ptr<DisplayEventSocket> events_;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::function<void()> changed_;
};

// GNOME's display configuration's MonitorsChanged, sent after every change of its monitors.
class MutterDisplayChanges final : public QObject, public DisplayChangeSource {
    Q_OBJECT
public:
    explicit MutterDisplayChanges(QDBusConnection bus);
    ~MutterDisplayChanges() override;
    bool watch(std::function<void()> changed) override;

private slots:
    void monitorsChanged();

private:
    QDBusConnection bus_;
    bool connected_ = false;
    std::function<void()> changed_;
};

} // namespace orvane
