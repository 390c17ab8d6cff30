#pragma once

#include <QDBusConnection>
#include <QObject>

namespace zq {

// Screen lock, session and sleep state, and the power-saver profile, from the desktop's D-Bus
// services. Without a bus or a service it stays neutral (seen, not low power) and says nothing.
class PowerMonitor : public QObject {
    Q_OBJECT
public:
    explicit PowerMonitor(QObject *parent = nullptr);
    // For tests: watch the given buses instead of the system and session buses.
    PowerMonitor(const QDBusConnection &system, const QDBusConnection &session, QObject *parent = nullptr);

    bool lowPower() const { return _lowPower; }

signals:
    // false when the screen locks, the session goes idle or the machine sleeps; true when it returns.
    void seen(bool seen);
    void lowPowerChanged(bool lowPower);

private slots:
    void onPrepareForSleep(bool sleeping);
    void onLock();
    void onUnlock();
    void onScreenSaverActive(bool active);
    void onPowerProperties(const QString &interface, const QVariantMap &changed, const QStringList &invalidated);

private:
    void watch(const QDBusConnection &system, const QDBusConnection &session);
    void readProfile(const QDBusConnection &system);
    void setLowPower(bool low);

    bool _lowPower = false;
};

} // namespace zq
