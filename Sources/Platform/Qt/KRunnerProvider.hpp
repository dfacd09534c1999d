#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QVariantMap>

namespace orvane {

// Declared only: moc reads this header and cannot parse the task header behind the search.
class PresetSearch;

// One match for KRunner: (id, text, icon name, match type, relevance, properties), D-Bus
// signature (sssida{sv}).
struct RunnerMatch {
    QString id;
    QString text;
    QString icon;
    int type = 0;
    double relevance = 0;
    QVariantMap properties;
};
using RunnerMatches = QList<RunnerMatch>;
// One action offered on every match, (id, text, icon name); Orvane offers none.
struct RunnerAction {
    QString id;
    QString text;
    QString icon;
};
using RunnerActions = QList<RunnerAction>;

// The presets in KRunner: org.kde.krunner1 at `objectPath` on the application's bus
// connection, under the name it owns (the .desktop file installed under krunner/dbusplugins
// tells KRunner where). Run answers once the preset is applied.
class KRunnerProvider final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.krunner1")
public:
    static constexpr const char* objectPath = "/io/orvane/Orvane/KRunner";
    // KRunner's match types: the query named the preset (100) or part of it (30).
    static constexpr int exactMatch = 100;
    static constexpr int possibleMatch = 30;

    KRunnerProvider(QDBusConnection bus, const PresetSearch& search);
    ~KRunnerProvider() override;
    KRunnerProvider(const KRunnerProvider&) = delete;
    KRunnerProvider& operator=(const KRunnerProvider&) = delete;

public slots:
    Q_SCRIPTABLE RunnerActions Actions();
    Q_SCRIPTABLE RunnerMatches Match(const QString& query);
    Q_SCRIPTABLE void Run(const QString& matchId, const QString& actionId,
                          const QDBusMessage& message);

private:
    QDBusConnection bus_;
    const PresetSearch& search_;
    bool registered_ = false;
};

} // namespace orvane

Q_DECLARE_METATYPE(orvane::RunnerMatch)
Q_DECLARE_METATYPE(orvane::RunnerAction)
