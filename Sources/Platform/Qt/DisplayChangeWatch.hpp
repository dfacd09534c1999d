#pragma once

#include "OrvaneCore/DisplayChanges.hpp"
#include "OrvaneCore/ErrorLog.hpp"
#include "Platform/Display/DisplayBackend.hpp"
#include "Platform/Display/DisplayEventSocket.hpp"

#include <QDBusConnection>
#include <QDBusServiceWatcher>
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
// connection that breaks is closed and reported lost; each watch() opens a new one through
// `open` (none: the server offers none or cannot be reached).
class SocketDisplayChanges final : public QObject, public DisplayChangeSource {
    Q_OBJECT
public:
    using Opener = std::function<std::unique_ptr<DisplayEventSocket>()>;
    explicit SocketDisplayChanges(Opener open);
    ~SocketDisplayChanges() override;
    bool watch(std::function<void()> changed, std::function<void()> lost) override;

private:
    void readable();
    // Stops watching the connection and closes it.
    void close();

    Opener open_;
    std::unique_ptr<DisplayEventSocket> events_;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::function<void()> changed_;
    std::function<void()> lost_;
};

// GNOME's display configuration's MonitorsChanged, sent after every change of its monitors.
// The watch is lost when the configuration's name loses its owner (the compositor ended); a
// watch started again holds once the name has an owner again, whose signals the subscription
// by name then receives.
class MutterDisplayChanges final : public QObject, public DisplayChangeSource {
    Q_OBJECT
public:
    explicit MutterDisplayChanges(QDBusConnection bus);
    ~MutterDisplayChanges() override;
    bool watch(std::function<void()> changed, std::function<void()> lost) override;

private slots:
    void monitorsChanged();

private:
    void ownerGone();

    QDBusConnection bus_;
    QDBusServiceWatcher owner_;
    bool connected_ = false;
    // Between a loss and the next watch: nothing is passed on.
    bool watching_ = false;
    std::function<void()> changed_;
    std::function<void()> lost_;
};

} // namespace orvane
