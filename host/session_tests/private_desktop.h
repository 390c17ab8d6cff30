#pragma once

// A desktop of the test program's own: Xvfb (1440 by 900, no window manager), a private session
// bus, a keyring when asked for, and the status-notifier watcher a panel would run, so tray icons
// register and their menus can be read and clicked over D-Bus as a panel does.

#include <QMutex>
#include <QObject>
#include <QProcess>
#include <QSemaphore>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>

namespace zq::testing {

// What a panel offers to tray icons: the watcher that items register with.
class StatusNotifierWatcher final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)

public:
    bool hostRegistered() const { return true; }
    int protocolVersion() const { return 0; }
    QStringList items() const;

public slots:
    void RegisterStatusNotifierItem(const QString &service);
    void RegisterStatusNotifierHost(const QString &) {}

private:
    mutable QMutex _mutex;
    QStringList _registered;
};

// The watcher answers on a thread and a bus connection of its own: tray icons ask it with calls
// that block until the answer comes. Started, it runs until destroyed.
class WatcherThread final : public QThread {
public:
    WatcherThread();
    ~WatcherThread() override;
    // The services registered so far.
    QStringList items() const;

protected:
    void run() override;

private:
    StatusNotifierWatcher *_watcher = nullptr;
    QSemaphore _ready;
};

// The labels of a tray icon's menu in order, as a panel shows them ("_" marks no letter).
QStringList trayMenuLabels(const QString &service);
// Clicks the first item of that label, as a panel does; false when there is none.
bool chooseTrayMenuItem(const QString &service, const QString &label);

// A home folder of the test program's own for the life of this object: HOME and the XDG data,
// config, state and runtime folders point into it, so the keyring, settings and logs of what runs
// in the test stay there.
class PrivateHome {
public:
    PrivateHome();
    QString path() const { return _dir.path(); }

private:
    QTemporaryDir _dir;
};

// A session bus, with Xvfb, a compositor (so see-through windows look as on a desktop) and a
// keyring when asked for, for the life of this object; the environment of this process points at
// them once started.
class PrivateDesktop {
public:
    ~PrivateDesktop();
    // False, with the reason on standard error, when something did not start.
    bool start(bool display, bool keyring, bool compositor = false);

private:
    QProcess _server;
    QProcess _compositor;
    QProcess _bus;
    QProcess _keyring;
};

} // namespace zq::testing
