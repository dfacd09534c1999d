#pragma once

#include "Orvane/Shortcuts/ShortcutPorts.hpp"

#include <QDBusConnection>
#include <QObject>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace orvane {

// Shortcuts through KDE's global-shortcut service (org.kde.kglobalaccel on the session bus), as
// KDE's own programs register theirs: each shortcut an action of Orvane's component, its keys
// set as the present ones, and what the service answers read back as what it bound. The
// component's globalShortcutPressed signal is the key press. The service answers at once, so
// bind() reports every shortcut it did not bind.
class KdeGlobalAccel final : public QObject, public ShortcutRegistry {
    Q_OBJECT
public:
    // The component the actions belong to: the desktop entry's name, under which KDE's
    // shortcut settings list them.
    static constexpr const char* component = "io.orvane.Orvane";

    KdeGlobalAccel(QDBusConnection bus, std::function<void(const std::string& id)> pressed);

    // Whether the service is there or can be started: asked of the bus daemon itself, which
    // answers at once.
    static bool offered(const QDBusConnection& bus);

    std::map<std::string, std::string> bind(const std::vector<ShortcutBinding>& bindings) override;

private slots:
    void shortcutPressed(const QString& componentName, const QString& action, qlonglong timestamp);

private:
    // The actions of the component the service knows, from this run or an earlier one.
    std::set<std::string> knownActions();

    QDBusConnection bus_;
    std::function<void(const std::string&)> pressed_;
    std::set<std::string> registered_;
    bool askedForEarlier_ = false;
};

} // namespace orvane
