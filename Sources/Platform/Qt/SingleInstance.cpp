#include "Platform/Qt/SingleInstance.hpp"

#include <QDBusConnectionInterface>
#include <QDBusMessage>

namespace orvane {

SingleInstance::SingleInstance(QDBusConnection bus, std::function<void()> reopen, bool wakeTheOther)
    : bus_(std::move(bus)), reopen_(std::move(reopen)) {
    if (!bus_.isConnected()) {
        return;
    }
    const QString name = QString::fromLatin1(serviceName);
    // The object goes first, so that a copy started right after the name is taken finds
    // someone to answer it.
    bus_.registerObject(QString::fromLatin1(objectPath), this,
                        QDBusConnection::ExportScriptableSlots | QDBusConnection::ExportAdaptors);
    const auto reply =
        bus_.interface()->registerService(name, QDBusConnectionInterface::DontQueueService,
                                          QDBusConnectionInterface::DontAllowReplacement);
    if (reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered) {
        owns_ = true;
        return;
    }
    bus_.unregisterObject(QString::fromLatin1(objectPath));
    if (!reply.isValid()) {
        // The bus would not tell: behave as the only copy rather than not start at all.
        return;
    }
    first_ = false;
    if (!wakeTheOther) {
        return;
    }
    QDBusMessage activate = QDBusMessage::createMethodCall(
        name, QString::fromLatin1(objectPath), QStringLiteral("org.freedesktop.Application"),
        QStringLiteral("Activate"));
    activate << QVariantMap();
    bus_.call(activate, QDBus::Block, 5000);
}

SingleInstance::~SingleInstance() {
    if (owns_) {
        bus_.unregisterObject(QString::fromLatin1(objectPath));
        bus_.interface()->unregisterService(QString::fromLatin1(serviceName));
    }
}

void SingleInstance::Activate(const QVariantMap&) {
    reopen_();
}

void SingleInstance::Open(const QStringList&, const QVariantMap&) {
    reopen_();
}

void SingleInstance::ActivateAction(const QString&, const QVariantList&, const QVariantMap&) {}

} // namespace orvane
