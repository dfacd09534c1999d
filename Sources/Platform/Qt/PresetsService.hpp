#pragma once

#include "OrvaneCore/Task.hpp"

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace orvane {

// One preset on the bus: (id, name), D-Bus signature (ss).
struct PresetEntry {
    QString id;
    QString name;
};
using PresetEntries = QList<PresetEntry>;

// The presets for scripts and keyboard shortcuts, as interface io.orvane.Orvane.Presets on
// the object that SingleInstance exports at /io/orvane/Orvane under the bus name it owns:
//
//   SuggestedEntities() → a(ss)   the presets, (id, name), in the user's order
//   Entities(as) → a(ss)          those of the given ids, in the user's order
//   ApplyPreset(s)                applies the preset with that id, as the menu does
//   DisconnectDisplay(s)          switches the display with that UUID off, without the
//                                 question the menu asks (a shortcut's user means it)
//   ReconnectDisplay(s)           switches the display with that UUID on
//   ReconnectAllDisplays()        switches every display on, as Reconnect All in the menu
//
// A failure is the D-Bus error io.orvane.Orvane.Error whose message is the sentence.
// ApplyPreset answers only once the preset is applied and every change verified (or the apply
// failed); the event loop keeps turning meanwhile. Each change is given up to about 5 s to
// show, so a preset with several changes can come near the usual 25 s default timeout of a
// D-Bus call: callers should allow more, e.g. `gdbus call --timeout 60 …`.
class PresetsService final : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "io.orvane.Orvane.Presets")
public:
    static constexpr const char* interfaceName = "io.orvane.Orvane.Presets";
    static constexpr const char* errorName = "io.orvane.Orvane.Error";

    // (id, name) of each preset, in order.
    using EntityList = std::vector<std::pair<std::string, std::string>>;
    struct Handlers {
        std::function<EntityList()> suggested;
        std::function<EntityList(const std::vector<std::string>& ids)> resolve;
        // Ends when the preset is applied, or fails with a sentence.
        std::function<Task<void>(std::string id)> apply;
        // Ends when the display reports the state, or fails with a sentence.
        std::function<Task<void>(bool enabled, std::string uuid)> switchDisplay = {};
        // Ends when every display is lit, or fails with a sentence.
        std::function<Task<void>()> reconnectAll = {};
        // Gets the sentence of every change asked for that failed (apply, switch, reconnect
        // all): its caller is often a keyboard binding whose output nobody reads.
        std::function<void(const std::string& sentence)> changeFailed = {};
    };

    // Adds the interface to `exported`, an object registered on `bus` with its adaptors
    // exported. The adaptor belongs to `exported` and is destroyed with it at the latest.
    PresetsService(QObject& exported, QDBusConnection bus, Handlers handlers);

public slots:
    PresetEntries SuggestedEntities(const QDBusMessage& message);
    PresetEntries Entities(const QStringList& ids, const QDBusMessage& message);
    void ApplyPreset(const QString& id, const QDBusMessage& message);
    void DisconnectDisplay(const QString& uuid, const QDBusMessage& message);
    void ReconnectDisplay(const QString& uuid, const QDBusMessage& message);
    void ReconnectAllDisplays(const QDBusMessage& message);

private:
    // Runs `produce`; on a failure the caller gets the error, and the empty list goes nowhere.
    PresetEntries answer(const QDBusMessage& message, const std::function<EntityList()>& produce);
    // Starts `work` and answers the caller once it has ended.
    void replyLater(const QDBusMessage& message, const std::function<Task<void>()>& work);

    QDBusConnection bus_;
    Handlers handlers_;
};

} // namespace orvane

Q_DECLARE_METATYPE(orvane::PresetEntry)
