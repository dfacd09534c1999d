/*
 * Offers the presets to KRunner over D-Bus. Match turns the typed text into scored matches from
 * the borrowed PresetSearch, and Run takes the id of one of them back and applies it, answering
 * through replyWhenDone. The stream operators above the class's methods define how matches and
 * actions are laid out on the bus, and the constructor registers them with QtDBus.
 */
#include "Platform/Qt/KRunnerProvider.hpp"

#include "Orvane/Presets/PresetSearch.hpp"

#include "OrvaneCore/BuildInfo.hpp"
#include "OrvaneCore/TextRules.hpp"
#include "Platform/Qt/DelayedReply.hpp"
#include "Platform/Qt/PresetsService.hpp"

#include <QDBusArgument>
#include <QDBusMetaType>

namespace orvane {

// The order of the fields is the wire format: it has to stay in step with operator>> and with the
// signature given at RunnerMatch.
QDBusArgument& operator<<(QDBusArgument& argument, const RunnerMatch& match) {
    argument.beginStructure();
    argument << match.id << match.text << match.icon << match.type << match.relevance
             << match.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, RunnerMatch& match) {
    argument.beginStructure();
    argument >> match.id >> match.text >> match.icon >> match.type >> match.relevance >>
        match.properties;
    argument.endStructure();
    return argument;
}

QDBusArgument& operator<<(QDBusArgument& argument, const RunnerAction& action) {
    argument.beginStructure();
    argument << action.id << action.text << action.icon;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, RunnerAction& action) {
    argument.beginStructure();
    argument >> action.id >> action.text >> action.icon;
    argument.endStructure();
    return argument;
}

KRunnerProvider::KRunnerProvider(QDBusConnection bus, const PresetSearch& search)
    : bus_(std::move(bus)), search_(search) {
    // Both the structures and their lists are registered, since the slots return the lists and
    // QtDBus refuses types it does not know.
    qDBusRegisterMetaType<RunnerMatch>();
    qDBusRegisterMetaType<RunnerMatches>();
    qDBusRegisterMetaType<RunnerAction>();
    qDBusRegisterMetaType<RunnerActions>();
    if (bus_.isConnected()) {
        registered_ = bus_.registerObject(QString::fromLatin1(objectPath), this,
                                          QDBusConnection::ExportScriptableSlots);
    }
}

KRunnerProvider::~KRunnerProvider() {
    // Stays false without a bus or when the path was taken, so another object's registration is
    // left alone.
    if (registered_) {
        bus_.unregisterObject(QString::fromLatin1(objectPath));
    }
}

RunnerActions KRunnerProvider::Actions() {
    return {};
}

RunnerMatches KRunnerProvider::Match(const QString& query) {
    const std::string typed = TextRules::trimmed(query.toStdString());
    RunnerMatches matches;
    for (const auto& result : search_.find({typed})) {
        // The whole title is "Apply preset NAME": a query that is the name is an exact match.
        const bool exact = TextRules::sameName(PresetSearch::title(typed), result.title);
        // An exact name scores 100 with relevance 1.0, a partial one 30 with 0.7, so typing the
        // whole name of one preset puts it ahead of others that merely contain it.
        matches.append({QString::fromStdString(result.id),
                        QString::fromStdString(result.title),
                        QString::fromLatin1(build::bundleID),
                        exact ? exactMatch : possibleMatch,
                        exact ? 1.0 : 0.7,
                        {}});
    }
    return matches;
}

// The action id is ignored because Actions() offers none.
void KRunnerProvider::Run(const QString& matchId, const QString&, const QDBusMessage& message) {
    replyWhenDone(
        bus_, message, [&] { return search_.choose(matchId.toStdString()); },
        PresetsService::errorName);
}

} // namespace orvane
