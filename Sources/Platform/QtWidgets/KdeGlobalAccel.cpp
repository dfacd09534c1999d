#include "Platform/QtWidgets/KdeGlobalAccel.hpp"

#include "OrvaneCore/Translation.hpp"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QKeySequence>
#include <QList>
#include <QStringList>

namespace orvane {
namespace {

const QString service = QStringLiteral("org.kde.kglobalaccel");
const QString objectPath = QStringLiteral("/kglobalaccel");
const QString interface = QStringLiteral("org.kde.KGlobalAccel");
const QString componentInterface = QStringLiteral("org.kde.kglobalaccel.Component");
// The keys given are the present ones, whatever the service remembers from before.
constexpr uint setPresent = 2;
constexpr uint noAutoloading = 4;
// A blocking call to the service: it answers from memory, so this is only reached when it is
// stuck or not there.
constexpr int timeout = 3000;

// The service's name of one action: component, action, and their names as people read them.
QStringList actionID(const std::string& action, const std::string& description) {
    return {QString::fromLatin1(KdeGlobalAccel::component), QString::fromStdString(action),
            QStringLiteral("Orvane"), QString::fromStdString(description)};
}

QDBusMessage call(const QString& method, const QList<QVariant>& arguments) {
    QDBusMessage message = QDBusMessage::createMethodCall(service, objectPath, interface, method);
    message.setArguments(arguments);
    return message;
}

// Qt's key code for one chord of `keys` (portable text); 0 when it is not one.
int keyCode(const std::string& keys) {
    const QKeySequence sequence =
        QKeySequence::fromString(QString::fromStdString(keys), QKeySequence::PortableText);
    return sequence.count() == 1 ? sequence[0].toCombined() : 0;
}

} // namespace

KdeGlobalAccel::KdeGlobalAccel(QDBusConnection bus,
                               std::function<void(const std::string& id)> pressed)
    : bus_(std::move(bus)), pressed_(std::move(pressed)) {
    // Any of the service's component objects: the component's name comes with the signal.
    bus_.connect(service, QString(), componentInterface, QStringLiteral("globalShortcutPressed"),
                 this, SLOT(shortcutPressed(QString, QString, qlonglong)));
}

bool KdeGlobalAccel::offered(const QDBusConnection& bus) {
    QDBusConnectionInterface* daemon = bus.interface();
    if (daemon == nullptr) {
        return false;
    }
    if (daemon->isServiceRegistered(service).value()) {
        return true;
    }
    const QDBusReply<QStringList> activatable =
        daemon->call(QStringLiteral("ListActivatableNames"));
    return activatable.isValid() && activatable.value().contains(service);
}

std::set<std::string> KdeGlobalAccel::knownActions() {
    std::set<std::string> known = registered_;
    if (askedForEarlier_) {
        return known;
    }
    askedForEarlier_ = true;
    const QDBusMessage reply = bus_.call(call(QStringLiteral("allActionsForComponent"),
                                              {QStringList{QString::fromLatin1(component)}}),
                                         QDBus::Block, timeout);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        return known; // the service knows no component of that name yet
    }
    const auto list = qdbus_cast<QList<QStringList>>(reply.arguments().first());
    for (const QStringList& action : list) {
        if (action.size() > 1) {
            known.insert(action.at(1).toStdString());
        }
    }
    return known;
}

std::map<std::string, std::string>
KdeGlobalAccel::bind(const std::vector<ShortcutBinding>& bindings) {
    std::map<std::string, std::string> problems;
    std::set<std::string> wanted;
    for (const auto& binding : bindings) {
        wanted.insert(binding.id);
    }
    // Shortcuts no longer wanted, from this run or an earlier one, leave the desktop's list.
    for (const auto& action : knownActions()) {
        if (wanted.count(action) == 0) {
            bus_.call(call(QStringLiteral("unregister"),
                           {QString::fromLatin1(component), QString::fromStdString(action)}),
                      QDBus::Block, timeout);
            registered_.erase(action);
        }
    }
    for (const auto& binding : bindings) {
        const int key = keyCode(binding.keys);
        if (key == 0) {
            continue;
        }
        const QStringList id = actionID(binding.id, binding.description);
        const QDBusMessage registered =
            bus_.call(call(QStringLiteral("doRegister"), {id}), QDBus::Block, timeout);
        const QDBusMessage set = registered.type() == QDBusMessage::ErrorMessage
                                     ? registered
                                     : bus_.call(call(QStringLiteral("setShortcut"),
                                                      {id, QVariant::fromValue(QList<int>{key}),
                                                       setPresent | noAutoloading}),
                                                 QDBus::Block, timeout);
        if (set.type() != QDBusMessage::ReplyMessage || set.arguments().isEmpty()) {
            problems[binding.id] =
                formatText(_("KDE’s shortcut service did not take Orvane’s keyboard shortcuts "
                             "({reason})."),
                           {{"reason", set.errorMessage().toStdString()}});
            continue;
        }
        registered_.insert(binding.id);
        // What the service bound: nothing (or no key) where another program has these keys.
        const auto bound = qdbus_cast<QList<int>>(set.arguments().first());
        if (!bound.contains(key)) {
            problems[binding.id] =
                formatText(_("KDE did not bind {keys} for Orvane: another shortcut may use "
                             "these keys."),
                           {{"keys", binding.keys}});
        }
    }
    return problems;
}

void KdeGlobalAccel::shortcutPressed(const QString& componentName, const QString& action,
                                     qlonglong) {
    if (componentName == QLatin1String(component)) {
        pressed_(action.toStdString());
    }
}

} // namespace orvane
