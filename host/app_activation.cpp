/*
 * Answers the desktop's D-Bus activation calls: all three slots drop their arguments and emit the
 * same reopen signal.
 */
#include "host/app_activation.h"

namespace zq {

AppActivation::AppActivation(QObject *parent) : QObject(parent) {}

bool AppActivation::registerOn(QDBusConnection bus)
{
    if (!bus.isConnected())
        return false;
    // The object goes up before the name, so a caller that finds the name finds the object too.
    if (!bus.registerObject(QString::fromLatin1(kPath), this, QDBusConnection::ExportScriptableSlots))
        return false;
    return bus.registerService(QString::fromLatin1(kService));
}

void AppActivation::Activate(const QVariantMap &) { emit reopen(); }

void AppActivation::Open(const QStringList &, const QVariantMap &) { emit reopen(); }

void AppActivation::ActivateAction(const QString &, const QVariantList &, const QVariantMap &) { emit reopen(); }

} // namespace zq
