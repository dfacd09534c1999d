#include "Platform/Qt/XfceDoNotDisturb.hpp"

#include "OrvaneCore/Translation.hpp"

#include <QDBusMessage>
#include <QDBusVariant>

namespace orvane {

namespace {

const QString service = QStringLiteral("org.xfce.Xfconf");
const QString path = QStringLiteral("/org/xfce/Xfconf");
const QString interface = QStringLiteral("org.xfce.Xfconf");
const QString channel = QStringLiteral("xfce4-notifyd");
const QString doNotDisturb = QStringLiteral("/do-not-disturb");

} // namespace

std::unique_ptr<XfceDoNotDisturb> XfceDoNotDisturb::open(QDBusConnection bus) {
    if (!bus.isConnected()) {
        return nullptr;
    }
    std::unique_ptr<XfceDoNotDisturb> source(new XfceDoNotDisturb(std::move(bus)));
    source->connectSignals(true);
    QDBusMessage get =
        QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("GetProperty"));
    get << channel << doNotDisturb;
    // xfconfd is started by the bus when it is not running yet.
    const QDBusMessage reply = source->bus_.call(get, QDBus::Block, 10000);
    if (reply.type() == QDBusMessage::ReplyMessage && reply.arguments().size() == 1) {
        source->on_ = reply.arguments().front().value<QDBusVariant>().variant().toBool();
    } else if (reply.errorName() != QStringLiteral("org.xfce.Xfconf.Error.PropertyNotFound")) {
        // A property never set is off; any other answer means there is no xfconfd.
        return nullptr;
    }
    return source;
}

XfceDoNotDisturb::~XfceDoNotDisturb() {
    connectSignals(false);
}

void XfceDoNotDisturb::connectSignals(bool connect) {
    // From whoever sends them: the bus starts xfconfd on the first call, so at this point
    // the name may have no owner yet, and it gets a new one whenever xfconfd restarts.
    const QString sender;
    const auto changed = QStringLiteral("PropertyChanged");
    const auto removed = QStringLiteral("PropertyRemoved");
    if (connect) {
        bus_.connect(sender, path, interface, changed, this, SLOT(propertyChanged(QDBusMessage)));
        bus_.connect(sender, path, interface, removed, this, SLOT(propertyRemoved(QDBusMessage)));
    } else {
        bus_.disconnect(sender, path, interface, changed, this,
                        SLOT(propertyChanged(QDBusMessage)));
        bus_.disconnect(sender, path, interface, removed, this,
                        SLOT(propertyRemoved(QDBusMessage)));
    }
}

std::string XfceDoNotDisturb::description() const {
    return _("Xfce’s notification setting “/do-not-disturb”");
}

void XfceDoNotDisturb::propertyChanged(const QDBusMessage& message) {
    // (channel, property, value)
    const auto arguments = message.arguments();
    if (arguments.size() == 3 && arguments[0].toString() == channel &&
        arguments[1].toString() == doNotDisturb) {
        set(arguments[2].value<QDBusVariant>().variant().toBool());
    }
}

void XfceDoNotDisturb::propertyRemoved(const QDBusMessage& message) {
    // (channel, property): a property that is gone is off.
    const auto arguments = message.arguments();
    if (arguments.size() == 2 && arguments[0].toString() == channel &&
        arguments[1].toString() == doNotDisturb) {
        set(false);
    }
}

void XfceDoNotDisturb::set(bool on) {
    on_ = on;
    if (changed_) {
        changed_(on);
    }
}

} // namespace orvane
