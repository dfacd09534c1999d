/*
 * Picks a source of display change notifications for the backend and implements two kinds, one fed
 * by a connection's socket and one by a D-Bus signal. In both, watch() takes the callbacks and
 * tells whether the watch holds. A loss is reported once, and watch() has to be called again to go
 * on.
 */
#include "Platform/Qt/DisplayChangeWatch.hpp"

#include "Platform/Kwin/KwinChangeEvents.hpp"
#include "Platform/Wlroots/WlrChangeEvents.hpp"
#include "Platform/X11/RandrChangeEvents.hpp"

#include <QDBusConnectionInterface>
#include <QString>

#include <utility>

namespace orvane {
namespace {

const QString mutterService = QStringLiteral("org.gnome.Mutter.DisplayConfig");
const QString mutterPath = QStringLiteral("/org/gnome/Mutter/DisplayConfig");
const QString mutterInterface = QStringLiteral("org.gnome.Mutter.DisplayConfig");
const QString mutterSignal = QStringLiteral("MonitorsChanged");

// Where the server offers no notification Orvane can follow.
class NoDisplayChanges final : public DisplayChangeSource {
public:
    bool watch(std::function<void()>, std::function<void()>) override { return false; }
};

} // namespace

std::unique_ptr<DisplayChangeSource> displayChangeWatch(DisplayBackend::Kind kind,
                                                        QDBusConnection session, ErrorLog& log) {
    SocketDisplayChanges::Opener open;
    switch (kind) {
    case DisplayBackend::Kind::gnome:
        return std::make_unique<MutterDisplayChanges>(std::move(session));
    case DisplayBackend::Kind::x11:
        open = [] { return std::unique_ptr<DisplayEventSocket>(randr::RandrChangeEvents::open()); };
        break;
    case DisplayBackend::Kind::wlroots:
        open = [] { return std::unique_ptr<DisplayEventSocket>(wlr::WlrChangeEvents::open()); };
        break;
    case DisplayBackend::Kind::kwin:
        // The log is captured by reference and used at each opening, so it has to outlive the
        // returned source.
        open = [&log] {
            return std::unique_ptr<DisplayEventSocket>(kwin::KwinChangeEvents::open(log));
        };
        break;
    case DisplayBackend::Kind::none:
        break;
    }
    // Kind::none leaves the opener empty; the caller then still gets an object, whose watch()
    // gives false, and not a null pointer.
    if (!open) {
        return std::make_unique<NoDisplayChanges>();
    }
    return std::make_unique<SocketDisplayChanges>(std::move(open));
}

SocketDisplayChanges::SocketDisplayChanges(Opener open) : open_(std::move(open)) {}

SocketDisplayChanges::~SocketDisplayChanges() = default;

bool SocketDisplayChanges::watch(std::function<void()> changed, std::function<void()> lost) {
    // A repeated watch() drops the previous connection before it opens the next, so at most one is
    // held.
    close();
    events_ = open_();
    const int fd = events_ ? events_->fileDescriptor() : -1;
    if (fd < 0) {
        events_.reset();
        return false;
    }
    changed_ = std::move(changed);
    lost_ = std::move(lost);
    notifier_ = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, [this] { readable(); });
    return true;
}

void SocketDisplayChanges::close() {
    if (notifier_) {
        // Possibly from inside its own signal: it goes once that has returned.
        notifier_->setEnabled(false);
        notifier_.release()->deleteLater();
    }
    // The notifier is disabled by now, so readable() is not called with events_ empty.
    events_.reset();
}

void SocketDisplayChanges::readable() {
    // Negative means the connection broke, 0 that no batch is complete yet. Three batches taken in
    // together still call changed_ once.
    const int batches = events_->takeEvents();
    if (batches < 0) {
        // The server went away or closed the connection: nothing more will come on it.
        close();
        // The callback may watch again at once, which replaces it.
        if (const auto lost = std::exchange(lost_, {})) {
            lost();
        }
        return;
    }
    if (batches > 0 && changed_) {
        changed_();
    }
}

MutterDisplayChanges::MutterDisplayChanges(QDBusConnection bus)
    : bus_(std::move(bus)),
      owner_(mutterService, bus_, QDBusServiceWatcher::WatchForUnregistration) {
    connect(&owner_, &QDBusServiceWatcher::serviceUnregistered, this, [this] { ownerGone(); });
}

MutterDisplayChanges::~MutterDisplayChanges() {
    if (connected_) {
        bus_.disconnect(mutterService, mutterPath, mutterInterface, mutterSignal, this,
                        SLOT(monitorsChanged()));
    }
}

bool MutterDisplayChanges::watch(std::function<void()> changed, std::function<void()> lost) {
    changed_ = std::move(changed);
    lost_ = std::move(lost);
    if (!bus_.isConnected()) {
        return false;
    }
    // The subscription is made once and kept through losses; connected_ also tells the destructor
    // whether there is one to undo.
    if (!connected_) {
        connected_ = bus_.connect(mutterService, mutterPath, mutterInterface, mutterSignal, this,
                                  SLOT(monitorsChanged()));
    }
    // Started again after a loss: only once the compositor is back on the bus.
    const auto owned = bus_.interface()->isServiceRegistered(mutterService);
    // A failed query counts as no owner. The bus has to be known to be connected before the query,
    // as interface() is null otherwise.
    watching_ = connected_ && owned.isValid() && owned.value();
    return watching_;
}

void MutterDisplayChanges::monitorsChanged() {
    // The subscription outlives a loss, so signals can arrive while no watch holds; they are
    // dropped.
    if (watching_ && changed_) {
        changed_();
    }
}

void MutterDisplayChanges::ownerGone() {
    // Cleared before lost() runs, so that a watch() made from that callback can set it again and
    // keep it.
    if (!std::exchange(watching_, false)) {
        return;
    }
    // Moved out first, since the callback may call watch(), which assigns lost_ while the old
    // function is still running.
    if (const auto lost = std::exchange(lost_, {})) {
        lost();
    }
}

} // namespace orvane
