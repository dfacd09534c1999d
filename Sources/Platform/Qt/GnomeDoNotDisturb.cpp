#include "Platform/Qt/GnomeDoNotDisturb.hpp"

#include <QStringList>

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
    // The monitor first: a change made while the value is read is then reported, not lost.
    QProcess& monitor = source->monitor_;
    monitor.setStandardInputFile(QProcess::nullDevice());
    monitor.setStandardErrorFile(QProcess::nullDevice());
    // It ends with the application however that ends (a crash included), instead of living on
    // with nobody reading it.
    monitor.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    monitor.start(program, {QStringLiteral("monitor"), schema, key});
    if (!monitor.waitForStarted(5000)) {
        return nullptr;
    }
    QProcess get;
    get.setStandardInputFile(QProcess::nullDevice());
    get.start(program, {QStringLiteral("get"), schema, key});
    const bool read = get.waitForFinished(5000) && get.exitStatus() == QProcess::NormalExit &&
                      get.exitCode() == 0;
    const auto banners = read ? boolean(get.readAllStandardOutput()) : std::nullopt;
    if (!banners) {
        return nullptr;
    }
    source->on_ = !*banners;
    GnomeDoNotDisturb* self = source.get();
    QObject::connect(&monitor, &QProcess::readyReadStandardOutput, &monitor,
                     [self] { self->readLines(); });
    return source;
}

GnomeDoNotDisturb::~GnomeDoNotDisturb() {
    monitor_.disconnect();
    monitor_.kill();
    monitor_.waitForFinished(1000);
}

std::string GnomeDoNotDisturb::description() const {
    return "GNOME’s notification setting “show-banners”";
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
            on_ = !*banners;
            if (changed_) {
                changed_(on_);
            }
        }
    }
}

} // namespace orvane
