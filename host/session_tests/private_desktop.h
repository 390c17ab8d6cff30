#pragma once

// A desktop of the test program's own: Xvfb (1440 by 900 unless asked otherwise), a private session
// bus, and when asked for a keyring, a window manager (openbox), a compositor (xcompmgr) and a tray
// host on a dark or light panel (tint2, or trayer without a window manager); and the status-notifier watcher a panel would run, so tray
// icons register and their menus can be read and clicked over D-Bus as a panel does.
//
//     PrivateDesktop desktop;
//     desktop.start({.compositor = true, .windowManager = WindowManager::Openbox, .tray = TrayPanel::Dark});
//     ... QApplication, tests; screenshot(desktop.trayPanelArea()) is the panel as the user sees it.

#include <QColor>
#include <QMutex>
#include <QObject>
#include <QProcess>
#include <QRect>
#include <QSemaphore>
#include <QSize>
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

// What a desktop is made of. The window manager, the compositor and the tray host start in that
// order, each waited for (the manager's check window, the tray's selection) before start() returns.
enum class WindowManager { None, Openbox };
// The tray host: a panel along the bottom of the screen holding only a system tray (XEmbed, the
// tray Qt uses when no status-notifier watcher runs on the bus), on a dark or a light panel: tint2
// under a window manager, trayer without one (tint2 shows nothing until a manager runs).
enum class TrayPanel { None, Dark, Light };

struct DesktopSetup {
    QSize screen{1440, 900}; // empty: no X server, only the bus (and the keyring)
    bool keyring = false;
    bool compositor = false; // xcompmgr, so see-through windows look as on a desktop
    WindowManager windowManager = WindowManager::None;
    TrayPanel tray = TrayPanel::None;
};

// "openbox" or "none" in ZQ_WINDOW_MANAGER (none when unset), so ctest runs one program per manager.
WindowManager windowManagerFromEnvironment();

// A session bus, with Xvfb and what DesktopSetup asks for, for the life of this object; the
// environment of this process points at them once started. The pictures of the tray come from
// screenshots of trayPanelArea().
class PrivateDesktop {
public:
    ~PrivateDesktop();
    // False, with the reason on standard error, when something did not start.
    bool start(const DesktopSetup &setup);
    bool start(bool display, bool keyring, bool compositor = false);

    // Replaces the tray host by one on a panel of the other colour (or none); tray icons move to
    // the new one as they do when a panel restarts.
    bool startTray(TrayPanel panel);
    // Where the tray host's panel lies on the screen, and its colour; empty without a tray host.
    QRect trayPanelArea() const;
    QColor trayPanelColour() const;

private:
    bool startWindowManager(WindowManager manager);

    DesktopSetup _setup;
    QTemporaryDir _config;
    QProcess _server;
    QProcess _windowManager;
    QProcess _compositor;
    QProcess _tray;
    QProcess _bus;
    QProcess _keyring;
};

} // namespace zq::testing
