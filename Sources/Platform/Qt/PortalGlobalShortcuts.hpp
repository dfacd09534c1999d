#pragma once

#include "Orvane/Shortcuts/ShortcutPorts.hpp"

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QObject>
#include <QVariantMap>

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace orvane {

// Shortcuts through the desktop portal's global shortcuts (org.freedesktop.portal.GlobalShortcuts
// on the session bus): one portal session for the life of the application, the shortcuts bound
// to it, and the portal's Activated signal as the key press. The portal answers every request
// later, with a Response signal on a request object, so bind() reports nothing at once: what the
// desktop refuses comes afterwards through `refused`.
class PortalGlobalShortcuts final : public QObject, public ShortcutRegistry {
    Q_OBJECT
public:
    using Problems = std::map<std::string, std::string>;

    PortalGlobalShortcuts(QDBusConnection bus, std::function<void(const std::string& id)> pressed,
                          std::function<void(const Problems&)> refused);

    // Asks whether the session's portal offers global shortcuts, without waiting: `answered`
    // gets the answer on the event loop (false after D-Bus's own timeout without one), unless
    // `context` has gone by then. Starting the portal for this question may take a moment.
    static void probe(const QDBusConnection& bus, QObject* context,
                      std::function<void(bool offered)> answered);

    Problems bind(const std::vector<ShortcutBinding>& bindings) override;

private slots:
    void activated(const QDBusObjectPath& session, const QString& id, qulonglong timestamp,
                   const QVariantMap& options);
    void responded(uint response, const QVariantMap& results);

private:
    enum class Waiting { nothing, session, binding, listing };

    // Sends `method` with `arguments` (its options last, given a fresh handle token), waiting
    // for its Response on the request object the portal names.
    bool request(const QString& method, QList<QVariant> arguments, Waiting waiting);
    void listenForResponse(const QString& path);
    void startSession();
    void sendBindings();
    void listBindings();
    // The shortcuts to bind, as the portal takes them; their ids become sentIds_.
    QVariant shortcutList();
    // Adds the shortcuts a Response lists to bound_.
    void noteBound(const QVariantMap& results);

    QDBusConnection bus_;
    std::function<void(const std::string&)> pressed_;
    std::function<void(const Problems&)> refused_;
    std::optional<QDBusObjectPath> session_;
    std::vector<ShortcutBinding> wanted_;
    std::vector<std::string> sentIds_;
    std::set<std::string> bound_;
    Waiting waiting_ = Waiting::nothing;
    bool dirty_ = false;
    QString listening_;
    int tokens_ = 0;
};

} // namespace orvane
