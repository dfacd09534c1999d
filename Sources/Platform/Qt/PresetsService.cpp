/*
 * Exports presets and display switching on D-Bus as an adaptor on another object, with the work
 * itself done by the handlers given at construction. Queries run at once through answer() and
 * return a list of entries; changes go through replyLater(), which leaves the reply to
 * replyWhenDone. Failures reach the caller as a D-Bus error under errorName.
 */
#include "Platform/Qt/PresetsService.hpp"

#include "Platform/Qt/DelayedReply.hpp"

#include <QDBusArgument>
#include <QDBusMetaType>

#include <exception>
#include <optional>

namespace orvane {

// Written as a structure of two strings, (ss); operator>> reads them in the same order.
QDBusArgument& operator<<(QDBusArgument& argument, const PresetEntry& entry) {
    argument.beginStructure();
    argument << entry.id << entry.name;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, PresetEntry& entry) {
    argument.beginStructure();
    argument >> entry.id >> entry.name;
    argument.endStructure();
    return argument;
}

namespace {

QString sentence(const std::exception& error) {
    return QString::fromUtf8(error.what());
}

} // namespace

PresetsService::PresetsService(QObject& exported, QDBusConnection bus, Handlers handlers)
    : QDBusAbstractAdaptor(&exported), bus_(std::move(bus)), handlers_(std::move(handlers)) {
    qDBusRegisterMetaType<PresetEntry>();
    qDBusRegisterMetaType<PresetEntries>();
}

// Runs `produce` before returning, so it may capture the caller's locals by reference, as Entities
// does with `wanted`.
PresetEntries PresetsService::answer(const QDBusMessage& message,
                                     const std::function<EntityList()>& produce) {
    PresetEntries result;
    try {
        for (const auto& [id, name] : produce()) {
            result.append({QString::fromStdString(id), QString::fromStdString(name)});
        }
    } catch (const std::exception& error) {
        // Tells QtDBus not to send the return value, so the caller gets the error alone and the
        // empty list below goes nowhere.
        message.setDelayedReply(true);
        bus_.send(message.createErrorReply(QString::fromLatin1(errorName), sentence(error)));
        return {};
    }
    return result;
}

PresetEntries PresetsService::SuggestedEntities(const QDBusMessage& message) {
    return answer(message, handlers_.suggested);
}

PresetEntries PresetsService::Entities(const QStringList& ids, const QDBusMessage& message) {
    std::vector<std::string> wanted;
    for (const auto& id : ids) {
        wanted.push_back(id.toStdString());
    }
    return answer(message, [&] { return handlers_.resolve(wanted); });
}

// Unlike the search providers, this also hands replyWhenDone the changeFailed handler.
void PresetsService::replyLater(const QDBusMessage& message,
                                const std::function<Task<void>()>& work) {
    replyWhenDone(bus_, message, work, errorName, handlers_.changeFailed);
}

void PresetsService::ApplyPreset(const QString& id, const QDBusMessage& message) {
    replyLater(message, [&] { return handlers_.apply(id.toStdString()); });
}

void PresetsService::DisconnectDisplay(const QString& uuid, const QDBusMessage& message) {
    // The flag is the wanted state: false disconnects the display, true reconnects it.
    replyLater(message, [&] { return handlers_.switchDisplay(false, uuid.toStdString()); });
}

void PresetsService::ReconnectDisplay(const QString& uuid, const QDBusMessage& message) {
    replyLater(message, [&] { return handlers_.switchDisplay(true, uuid.toStdString()); });
}

void PresetsService::ReconnectAllDisplays(const QDBusMessage& message) {
    replyLater(message, [&] { return handlers_.reconnectAll(); });
}

} // namespace orvane
