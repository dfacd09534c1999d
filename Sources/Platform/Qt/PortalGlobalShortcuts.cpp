/*
 * Binds keyboard shortcuts through the desktop portal as a chain of requests, each started by the
 * Response to the one before: CreateSession, BindShortcuts, ListShortcuts. `waiting_` names the
 * request in flight, and responded() uses it to tell what an answer is about. A bind() during the
 * chain only stores the new list and sets `dirty_`; the next answer then starts the chain over.
 * Problems go to `refused_` at the end of a chain or where it breaks off, and presses go to
 * `pressed_` for the current session alone.
 */
#include "Platform/Qt/PortalGlobalShortcuts.hpp"

#include "OrvaneCore/Translation.hpp"

#include "OrvaneCore/KeyChord.hpp"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusReply>
#include <QDBusVariant>

#include <algorithm>

namespace {

// One shortcut as the portal takes it: (sa{sv}).
struct PortalShortcut {
    QString id;
    QVariantMap properties;
};

// Argument-dependent lookup finds these operators beside the type when it is registered with
// QtDBus.
QDBusArgument& operator<<(QDBusArgument& out, const PortalShortcut& shortcut) {
    out.beginStructure();
    out << shortcut.id << shortcut.properties;
    out.endStructure();
    return out;
}

const QDBusArgument& operator>>(const QDBusArgument& in, PortalShortcut& shortcut) {
    in.beginStructure();
    in >> shortcut.id >> shortcut.properties;
    in.endStructure();
    return in;
}

} // namespace

// The macro specialises a Qt template and has to stand at global scope, which is why
// PortalShortcut is declared outside orvane.
Q_DECLARE_METATYPE(PortalShortcut)

namespace orvane {
namespace {

const QString service = QStringLiteral("org.freedesktop.portal.Desktop");
const QString objectPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString interface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
const QString requestInterface = QStringLiteral("org.freedesktop.portal.Request");
const QString sessionInterface = QStringLiteral("org.freedesktop.portal.Session");

} // namespace

PortalGlobalShortcuts::PortalGlobalShortcuts(QDBusConnection bus,
                                             std::function<void(const std::string&)> pressed,
                                             std::function<void(const Problems&)> refused)
    : bus_(std::move(bus)), pressed_(std::move(pressed)), refused_(std::move(refused)) {
    qDBusRegisterMetaType<PortalShortcut>();
    qDBusRegisterMetaType<QList<PortalShortcut>>();
    // Connected once for all sessions; activated() sorts out which session a press belongs to.
    bus_.connect(service, objectPath, interface, QStringLiteral("Activated"), this,
                 SLOT(activated(QDBusObjectPath, QString, qulonglong, QVariantMap)));
}

void PortalGlobalShortcuts::probe(const QDBusConnection& bus, QObject* context,
                                  std::function<void(bool offered)> answered) {
    QDBusMessage get = QDBusMessage::createMethodCall(
        service, objectPath, QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("Get"));
    get << interface << QStringLiteral("version");
    // The watcher is a child of `context`, so it goes with it and the answer is then dropped.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(get), context);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context,
                     [answered = std::move(answered)](QDBusPendingCallWatcher* call) {
                         call->deleteLater();
                         // Any reply without an error counts as offered; the version number itself
                         // is not looked at.
                         answered(!call->isError());
                     });
}

// Replaces the whole set of shortcuts. An empty list takes the same way: the old session is closed
// and the new one has nothing to bind. If the portal rejects the first call outright, `refused_`
// runs before bind() returns.
PortalGlobalShortcuts::Problems
PortalGlobalShortcuts::bind(const std::vector<ShortcutBinding>& bindings) {
    wanted_ = bindings;
    dirty_ = true;
    // With a request in flight, its Response has to come first: responded() sees `dirty_` and
    // starts over with the newest list, so several quick calls lead to one new session.
    if (waiting_ == Waiting::nothing) {
        startSession();
    }
    return {}; // what the desktop did not bind comes with its answers
}

// Called for CreateSession and again for BindShortcuts, so `sentIds_` is rebuilt each time rather
// than added to.
QVariant PortalGlobalShortcuts::shortcutList() {
    QList<PortalShortcut> shortcuts;
    sentIds_.clear();
    for (const auto& binding : wanted_) {
        const auto chord = KeyChord::parse(binding.keys);
        if (!chord) {
            continue;
        }
        shortcuts.push_back(
            {QString::fromStdString(binding.id),
             {{QStringLiteral("description"), QString::fromStdString(binding.description)},
              {QStringLiteral("preferred_trigger"),
               QString::fromStdString(chord->portalTrigger())}}});
        // Only what is really sent is noted: a binding whose keys do not parse is skipped above,
        // and the final comparison with the portal's list does not cover it.
        sentIds_.push_back(binding.id);
    }
    return QVariant::fromValue(shortcuts);
}

// Every change of the shortcuts gets a session of its own, created with them: KDE's portal of
// Plasma 5.27 takes shortcuts only from CreateSession's "shortcuts" option and answers
// BindShortcuts with none, while others take them from BindShortcuts. Both are asked, and
// what the portal lists afterwards is what counts as bound.
void PortalGlobalShortcuts::startSession() {
    // Cleared before the list is read, so that a bind() from here on marks it again.
    dirty_ = false;
    bound_.clear();
    if (session_) {
        bus_.asyncCall(QDBusMessage::createMethodCall(service, session_->path(), sessionInterface,
                                                      QStringLiteral("Close")));
        // Without a session, activated() drops late presses from the old one; the answer to Close
        // is not waited for.
        session_.reset();
    }
    // The session token is read before request() raises the counter, so both tokens of this call
    // are equal: with `tokens_` at 0, each is orvane1.
    request(QStringLiteral("CreateSession"),
            {QVariantMap{{QStringLiteral("session_handle_token"),
                          QStringLiteral("orvane%1").arg(tokens_ + 1)},
                         {QStringLiteral("shortcuts"), shortcutList()}}},
            Waiting::session);
}

void PortalGlobalShortcuts::sendBindings() {
    request(QStringLiteral("BindShortcuts"),
            {QVariant::fromValue(*session_), shortcutList(), QString(), QVariantMap()},
            Waiting::binding);
}

void PortalGlobalShortcuts::listBindings() {
    request(QStringLiteral("ListShortcuts"), {QVariant::fromValue(*session_), QVariantMap()},
            Waiting::listing);
}

// Only adds: an id counts as bound if either the BindShortcuts or the ListShortcuts answer names
// it. startSession() empties the set.
void PortalGlobalShortcuts::noteBound(const QVariantMap& results) {
    const QVariant listed = results.value(QStringLiteral("shortcuts"));
    // Nested structures usually arrive as a raw QDBusArgument that still has to be demarshalled.
    const auto shortcuts = listed.canConvert<QDBusArgument>()
                               ? qdbus_cast<QList<PortalShortcut>>(listed)
                               : listed.value<QList<PortalShortcut>>();
    for (const auto& shortcut : shortcuts) {
        bound_.insert(shortcut.id.toStdString());
    }
}

// Blocks for up to five seconds, but only until the portal names the request object; the real
// result comes later to responded(). Returns false once it has reported a failed call for all
// wanted bindings.
bool PortalGlobalShortcuts::request(const QString& method, QList<QVariant> arguments,
                                    Waiting waiting) {
    const QString token = QStringLiteral("orvane%1").arg(++tokens_);
    QVariantMap options = arguments.takeLast().toMap();
    options.insert(QStringLiteral("handle_token"), token);
    arguments.push_back(options);
    // Where the portal puts its answer: listened to before asking, so it is never missed.
    QString sender = bus_.baseService().mid(1);
    // For the unique name :1.42 and the first token, the path ends in /request/1_42/orvane1.
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    listenForResponse(objectPath + QStringLiteral("/request/") + sender + QLatin1Char('/') + token);
    QDBusMessage call = QDBusMessage::createMethodCall(service, objectPath, interface, method);
    call.setArguments(arguments);
    waiting_ = waiting;
    const QDBusReply<QDBusObjectPath> reply = bus_.call(call, QDBus::Block, 5000);
    if (!reply.isValid()) {
        // Reset before reporting, or the next bind() would wait for a Response that does not come.
        waiting_ = Waiting::nothing;
        Problems problems;
        for (const auto& binding : wanted_) {
            problems[binding.id] = formatText(
                _("The desktop portal did not take Orvane’s keyboard shortcuts ({reason})."),
                {{"reason", reply.error().message().toStdString()}});
        }
        refused_(problems);
        return false;
    }
    // Older portals name the request object their own way.
    listenForResponse(reply.value().path());
    return true;
}

// Follows one request object at a time. When the portal uses the predicted path, the second call
// from request() ends here and the subscription made before asking stays in place.
void PortalGlobalShortcuts::listenForResponse(const QString& path) {
    if (path == listening_) {
        return;
    }
    if (!listening_.isEmpty()) {
        bus_.disconnect(service, listening_, requestInterface, QStringLiteral("Response"), this,
                        SLOT(responded(uint, QVariantMap)));
    }
    listening_ = path;
    bus_.connect(service, path, requestInterface, QStringLiteral("Response"), this,
                 SLOT(responded(uint, QVariantMap)));
}

void PortalGlobalShortcuts::responded(uint response, const QVariantMap& results) {
    // Taken and cleared first, because the steps below send the next request and set `waiting_`
    // anew.
    const Waiting answered = waiting_;
    waiting_ = Waiting::nothing;
    if (dirty_) {
        startSession(); // the shortcuts changed meanwhile: this answer is about old ones
        return;
    }
    Problems problems;
    if (answered == Waiting::session) {
        const QVariant handle = results.value(QStringLiteral("session_handle"));
        if (response == 0 && handle.isValid()) {
            // The handle is accepted as an object path or as a plain string.
            session_ = QDBusObjectPath(handle.canConvert<QDBusObjectPath>()
                                           ? handle.value<QDBusObjectPath>().path()
                                           : handle.toString());
            sendBindings();
            return;
        }
        for (const auto& binding : wanted_) {
            problems[binding.id] =
                _("The desktop portal refused Orvane a session for keyboard shortcuts.");
        }
    } else if (answered == Waiting::binding) {
        if (response != 0) {
            for (const auto& id : sentIds_) {
                problems[id] = _("The desktop did not accept Orvane’s keyboard shortcuts.");
            }
        } else {
            noteBound(results);
            // The chain goes on to the listing, so nothing is reported yet.
            listBindings();
            return;
        }
    } else if (answered == Waiting::listing) {
        // A failed listing is not an error by itself: the ids from the BindShortcuts answer still
        // count.
        if (response == 0) {
            noteBound(results);
        }
        // Never a silent shortcut: one the desktop does not list does nothing.
        for (const auto& id : sentIds_) {
            if (bound_.count(id) == 0) {
                problems[id] = _("The desktop did not bind this shortcut for Orvane.");
            }
        }
    }
    // After a listing, an empty map means that all the shortcuts sent are bound.
    refused_(problems);
}

void PortalGlobalShortcuts::activated(const QDBusObjectPath& session, const QString& id, qulonglong,
                                      const QVariantMap&) {
    if (session_ && session == *session_) {
        pressed_(id.toStdString());
    }
}

} // namespace orvane
