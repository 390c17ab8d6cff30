/*
 * Turns D-Bus signals into two Qt signals: seen for sleep, lock and screen saver, lowPowerChanged
 * for the power profile. Construction subscribes on each connected bus and reads the present
 * profile once; after that the slots react to what the services send. seen is emitted for every
 * report without comparing it with the last, so listeners must accept repeats, while setLowPower()
 * lets only real changes through.
 */
#include "host/power_monitor.h"

#include <QDBusInterface>
#include <QDBusReply>
#include <QDBusVariant>

namespace zq {

namespace {
const QString kLogin1 = QStringLiteral("org.freedesktop.login1");
const QString kProfiles = QStringLiteral("net.hadess.PowerProfiles");
const QString kProfilesPath = QStringLiteral("/net/hadess/PowerProfiles");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
} // namespace

PowerMonitor::PowerMonitor(QObject *parent)
    : PowerMonitor(QDBusConnection::systemBus(), QDBusConnection::sessionBus(), parent)
{
}

PowerMonitor::PowerMonitor(const QDBusConnection &system, const QDBusConnection &session, QObject *parent) : QObject(parent)
{
    watch(system, session);
}

void PowerMonitor::watch(const QDBusConnection &system, const QDBusConnection &session)
{
    if (system.isConnected()) {
        // connect() is not const, so it needs a copy; the copy shares the underlying connection,
        // and the subscriptions outlive it.
        QDBusConnection bus = system;
        bus.connect(kLogin1, QStringLiteral("/org/freedesktop/login1"), QStringLiteral("org.freedesktop.login1.Manager"),
                    QStringLiteral("PrepareForSleep"), this, SLOT(onPrepareForSleep(bool)));
        // Lock and Unlock are sent on the session's own object; any session of ours will do.
        bus.connect(kLogin1, QString(), QStringLiteral("org.freedesktop.login1.Session"), QStringLiteral("Lock"), this,
                    SLOT(onLock()));
        bus.connect(kLogin1, QString(), QStringLiteral("org.freedesktop.login1.Session"), QStringLiteral("Unlock"), this,
                    SLOT(onUnlock()));
        bus.connect(kProfiles, kProfilesPath, kProperties, QStringLiteral("PropertiesChanged"), this,
                    SLOT(onPowerProperties(QString, QVariantMap, QStringList)));
        // PropertiesChanged tells only of later changes, so the present value is fetched here,
        // after subscribing so that no switch falls in between. This runs during construction,
        // before anyone can connect to lowPowerChanged: owners read lowPower() for the starting
        // state.
        readProfile(system);
    }
    if (session.isConnected()) {
        QDBusConnection bus = session;
        // The interface is named like its service, hence service passed twice. If both services
        // announce one change, seen is emitted twice.
        for (const auto &[service, path] : {std::pair{QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("/org/freedesktop/ScreenSaver")},
                                            std::pair{QStringLiteral("org.gnome.ScreenSaver"), QStringLiteral("/org/gnome/ScreenSaver")}})
            bus.connect(service, path, service, QStringLiteral("ActiveChanged"), this, SLOT(onScreenSaverActive(bool)));
    }
}

void PowerMonitor::readProfile(const QDBusConnection &system)
{
    QDBusInterface props(kProfiles, kProfilesPath, kProperties, system);
    if (!props.isValid())
        return;
    // The Get call blocks the constructing thread, so a silent service may hold it for 500 ms at
    // most. A failed reply leaves _lowPower as it was.
    props.setTimeout(500);
    QDBusReply<QDBusVariant> reply = props.call(QStringLiteral("Get"), kProfiles, QStringLiteral("ActiveProfile"));
    if (reply.isValid())
        setLowPower(reply.value().variant().toString() == QLatin1String("power-saver"));
}

// The signal carries true before sleep and false after waking, the reverse of seen.
void PowerMonitor::onPrepareForSleep(bool sleeping) { emit seen(!sleeping); }

void PowerMonitor::onLock() { emit seen(false); }

void PowerMonitor::onUnlock() { emit seen(true); }

void PowerMonitor::onScreenSaverActive(bool active) { emit seen(!active); }

void PowerMonitor::onPowerProperties(const QString &interface, const QVariantMap &changed, const QStringList &)
{
    if (interface != kProfiles)
        return;
    // The map holds just the properties that changed; without ActiveProfile in it the known state
    // stands.
    auto it = changed.constFind(QStringLiteral("ActiveProfile"));
    if (it != changed.constEnd())
        setLowPower(it->toString() == QLatin1String("power-saver"));
}

void PowerMonitor::setLowPower(bool low)
{
    if (low == _lowPower)
        return;
    _lowPower = low;
    emit lowPowerChanged(low);
}

} // namespace zq
