/*
 * Serves preset search to the GNOME shell through exported D-Bus slots. A query goes to the
 * borrowed PresetSearch and comes back as a list of ids; the shell then returns ids to learn their
 * names and icons, and one id to activate. No results are kept between calls, so a follow-up call
 * brings the ids it is about. The PresetSearch is held by reference and must outlive this object.
 */
#include "Platform/Qt/GnomeSearchProvider.hpp"

#include "Orvane/Presets/PresetSearch.hpp"

#include "OrvaneCore/BuildInfo.hpp"
#include "Platform/Qt/DelayedReply.hpp"
#include "Platform/Qt/PresetsService.hpp"

#include <QDBusMetaType>

#include <string>
#include <vector>

namespace orvane {

namespace {

std::vector<std::string> strings(const QStringList& list) {
    std::vector<std::string> result;
    for (const auto& text : list) {
        result.push_back(text.toStdString());
    }
    return result;
}

QStringList ids(const std::vector<PresetSearch::Result>& results) {
    QStringList list;
    for (const auto& result : results) {
        list.append(QString::fromStdString(result.id));
    }
    return list;
}

} // namespace

GnomeSearchProvider::GnomeSearchProvider(QDBusConnection bus, const PresetSearch& search)
    : bus_(std::move(bus)), search_(search) {
    // QtDBus can marshal only registered types, and GetResultMetas returns this one.
    qDBusRegisterMetaType<QList<QVariantMap>>();
    if (bus_.isConnected()) {
        registered_ = bus_.registerObject(QString::fromLatin1(objectPath), this,
                                          QDBusConnection::ExportScriptableSlots);
    }
}

GnomeSearchProvider::~GnomeSearchProvider() {
    // Registration fails when the path is already taken; unregistering then would withdraw an
    // object that is not this one.
    if (registered_) {
        bus_.unregisterObject(QString::fromLatin1(objectPath));
    }
}

QStringList GnomeSearchProvider::GetInitialResultSet(const QStringList& terms) {
    return ids(search_.find(strings(terms)));
}

QStringList GnomeSearchProvider::GetSubsearchResultSet(const QStringList& previousResults,
                                                       const QStringList& terms) {
    // The terms only grow while the user types: the presets found now are among those before.
    QStringList narrowed;
    // Searches in full again and keeps the order of the new search: with [a, b] before and [b, c]
    // found now, the answer is [b].
    for (const auto& id : ids(search_.find(strings(terms)))) {
        if (previousResults.contains(id)) {
            narrowed.append(id);
        }
    }
    return narrowed;
}

QList<QVariantMap> GnomeSearchProvider::GetResultMetas(const QStringList& identifiers) {
    QList<QVariantMap> metas;
    for (const auto& result : search_.describe(strings(identifiers))) {
        metas.append({{QStringLiteral("id"), QString::fromStdString(result.id)},
                      {QStringLiteral("name"), QString::fromStdString(result.title)},
                      {QStringLiteral("gicon"), QString::fromLatin1(build::bundleID)}});
    }
    return metas;
}

void GnomeSearchProvider::ActivateResult(const QString& identifier, const QStringList&, uint,
                                         const QDBusMessage& message) {
    // The lambda borrows `identifier`, so it may be called only while this slot runs.
    replyWhenDone(
        bus_, message, [&] { return search_.choose(identifier.toStdString()); },
        PresetsService::errorName);
}

void GnomeSearchProvider::LaunchSearch(const QStringList&, uint) {}

} // namespace orvane
