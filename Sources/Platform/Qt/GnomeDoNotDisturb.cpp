#include "Platform/Qt/GnomeDoNotDisturb.hpp"

#include "OrvaneCore/Translation.hpp"

#include <QStringList>

#include <algorithm>
#include <csignal>

#include <sys/prctl.h>

namespace orvane {

namespace {

const QString program = QStringLiteral("gsettings");
const QString schema = QStringLiteral("org.gnome.desktop.notifications");
const QString key = QStringLiteral("show-banners");

// The value `gsettings` printed for a boolean ("true"/"false"); none for anything else.
std::optional<bool> boolean(const QByteArray& text) {
    const QByteArray value = text.trimmed();
    if (value == "true") {
        return true;
    }
    if (value == "false") {
        return false;
    }
    return std::nullopt;
}

} // namespace

std::unique_ptr<GnomeDoNotDisturb> GnomeDoNotDisturb::open() {
    std::unique_ptr<GnomeDoNotDisturb> source(new GnomeDoNotDisturb);
    GnomeDoNotDisturb* self = source.get();
    QProcess& monitor = self->monitor_;
    monitor.setStandardInputFile(QProcess::nullDevice());
    monitor.setStandardErrorFile(QProcess::nullDevice());
    // It ends with the application however that ends (a crash included), instead of living on
    // with nobody reading it.
    monitor.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    // The monitor first: a change made while the value is read is then reported, not lost.
    if (!self->startMonitor()) {
        return nullptr;
    }
    const auto banners = readBanners();
    if (!banners) {
        return nullptr;
    }
    self->on_ = !*banners;
    QObject::connect(&monitor, &QProcess::readyReadStandardOutput, &monitor,
                     [self] { self->readLines(); });
    QObject::connect(&monitor, &QProcess::finished, &monitor, [self] { self->monitorEnded(); });
    self->restart_.setSingleShot(true);
    QObject::connect(&self->restart_, &QTimer::timeout, &self->restart_,
                     [self] { self->restartMonitor(); });
    return source;
}

GnomeDoNotDisturb::~GnomeDoNotDisturb() {
    restart_.stop();
    monitor_.disconnect();
    monitor_.kill();
    monitor_.waitForFinished(1000);
}

bool GnomeDoNotDisturb::startMonitor() {
    monitor_.start(program, {QStringLiteral("monitor"), schema, key});
    return monitor_.waitForStarted(5000);
}

std::optional<bool> GnomeDoNotDisturb::readBanners() {
    QProcess get;
    get.setStandardInputFile(QProcess::nullDevice());
    get.start(program, {QStringLiteral("get"), schema, key});
    const bool read = get.waitForFinished(5000) && get.exitStatus() == QProcess::NormalExit &&
                      get.exitCode() == 0;
    return read ? boolean(get.readAllStandardOutput()) : std::nullopt;
}

void GnomeDoNotDisturb::monitorEnded() {
    // The monitor ends when the session's settings service goes away or it is killed; without
    // it no change would ever be seen again. It is started again, later each time it keeps
    // ending.
    restart_.start(backOff_);
    backOff_ = std::min(backOff_ * 2, maximumBackOff);
}

void GnomeDoNotDisturb::restartMonitor() {
    if (!startMonitor()) {
        monitorEnded();
        return;
    }
    // Changes made while nobody watched are read now.
    if (const auto banners = readBanners(); banners && *banners == on_) {
        on_ = !*banners;
        if (changed_) {
            changed_(on_);
        }
    }
}

std::string GnomeDoNotDisturb::description() const {
    return _("GNOME’s notification setting “show-banners”");
}

void GnomeDoNotDisturb::readLines() {
    pending_ += monitor_.readAllStandardOutput();
    // One line per change: "show-banners: false".
    for (auto end = pending_.indexOf('\n'); end >= 0; end = pending_.indexOf('\n')) {
        const QByteArray line = pending_.left(end);
        pending_.remove(0, end + 1);
        const auto colon = line.indexOf(':');
        if (colon < 0 || line.left(colon).trimmed() != key.toLatin1()) {
            continue;
        }
        if (const auto banners = boolean(line.mid(colon + 1))) {
            backOff_ = firstBackOff;
            on_ = !*banners;
            if (changed_) {
                changed_(on_);
            }
        }
    }
}

} // namespace orvane
