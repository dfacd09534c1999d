#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

namespace orvane {

// Declared only: moc reads this header and cannot parse the task header behind the search.
class PresetSearch;

// The presets in the GNOME overview's search: org.gnome.Shell.SearchProvider2 at `objectPath`
// on the application's bus connection, under the name it owns (the .ini file installed under
// gnome-shell/search-providers tells the shell where). ActivateResult answers once the preset
// is applied; a failure is the error io.orvane.Orvane.Error with the sentence.
class GnomeSearchProvider final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.gnome.Shell.SearchProvider2")
public:
    static constexpr const char* objectPath = "/io/orvane/Orvane/SearchProvider";

    GnomeSearchProvider(QDBusConnection bus, const PresetSearch& search);
    ~GnomeSearchProvider() override;
    GnomeSearchProvider(const GnomeSearchProvider&) = delete;
    GnomeSearchProvider& operator=(const GnomeSearchProvider&) = delete;

public slots:
    Q_SCRIPTABLE QStringList GetInitialResultSet(const QStringList& terms);
    Q_SCRIPTABLE QStringList GetSubsearchResultSet(const QStringList& previousResults,
                                                   const QStringList& terms);
    Q_SCRIPTABLE QList<QVariantMap> GetResultMetas(const QStringList& identifiers);
    Q_SCRIPTABLE void ActivateResult(const QString& identifier, const QStringList& terms,
                                     uint timestamp, const QDBusMessage& message);
    // Nothing to open beyond the results themselves.
    Q_SCRIPTABLE void LaunchSearch(const QStringList& terms, uint timestamp);

private:
    QDBusConnection bus_;
    const PresetSearch& search_;
    bool registered_ = false;
};

} // namespace orvane
