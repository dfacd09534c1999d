#include "Platform/Qt/DisplayChangeWatch.hpp"

#include "Platform/Kwin/KwinChangeEvents.hpp"
#include "Platform/Wlroots/WlrChangeEvents.hpp"
#include "Platform/X11/RandrChangeEvents.hpp"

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
    bool watch(std::function<void()>) override { return false; }
};

} // namespace

std::unique_ptr<DisplayChangeSource> displayChangeWatch(DisplayBackend::Kind kind,
                                                        QDBusConnection session, ErrorLog& log) {
    std::unique_ptr<DisplayEventSocket> events;
    switch (kind) {
    case DisplayBackend::Kind::gnome:
        return std::make_unique<MutterDisplayChanges>(std::move(session));
    case DisplayBackend::Kind::x11:
        events = randr::RandrChangeEvents::open();
        break;
    case DisplayBackend::Kind::wlroots:
        events = wlr::WlrChangeEvents::open();
        break;
    case DisplayBackend::Kind::kwin:
        events = kwin::KwinChangeEvents::open(log);
        break;
    case DisplayBackend::Kind::none:
        break;
    }
    if (!events) {
        return std::make_unique<NoDisplayChanges>();
    }
    return std::make_unique<SocketDisplayChanges>(std::move(events));
}

SocketDisplayChanges::SocketDisplayChanges(std::unique_ptr<DisplayEventSocket> events)
    : events_(std::move(events)) {}

SocketDisplayChanges::~SocketDisplayChanges() = default;

bool SocketDisplayChanges::watch(std::function<void()> changed) {
    const int fd = events_->fileDescriptor();
    if (fd < 0) {
        return false;
    }
    changed_ = std::move(changed);
    notifier_ = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, [this] { readable(); });
    return true;
}

void SocketDisplayChanges::readable() {
    const int batches = events_->takeEvents();
    if (batches < 0) {
        // The server went away or closed the connection: nothing more will come on it. The
        // notifier goes once its signal has returned.
        notifier_->setEnabled(false);
        notifier_.release()->deleteLater();
        return;
    }
    if (batches > 0 && changed_) {
        changed_();
    }
}

MutterDisplayChanges::MutterDisplayChanges(QDBusConnection bus) : bus_(std::move(bus)) {}

MutterDisplayChanges::~MutterDisplayChanges() {
    if (connected_) {
        bus_.disconnect(mutterService, mutterPath, mutterInterface, mutterSignal, this,
                        SLOT(monitorsChanged()));
    }
}

bool MutterDisplayChanges::watch(std::function<void()> changed) {
    changed_ = std::move(changed);
    connected_ = bus_.isConnected() && bus_.connect(mutterService, mutterPath, mutterInterface,
                                                    mutterSignal, this, SLOT(monitorsChanged()));
    return connected_;
}

void MutterDisplayChanges::monitorsChanged() {
    if (changed_) {
        changed_();
    }
}

} // namespace orvane
