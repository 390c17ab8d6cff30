#pragma once

#include "zq_api/backend_config.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

namespace zq {

class AnimationSwitch;
class BinaryMessenger;
class Clock;
class FloatWindow;
class RtcStack;
class ScreenCastPortal;
class GlobalHotKeys;
class Notifier;
class Prefs;
class SecureStore;
class Sounds;
class Timers;
class TrayIcon;
class WindowHost;
struct AppServices;

// Everything start-up takes from outside: the host passes the keychain, the settings file and the
// real platform; tests pass in-memory stores, virtual time and a free port.
struct AppEnvironment {
    Clock *clock = nullptr;
    Timers *timers = nullptr;
    Prefs *prefs = nullptr;
    SecureStore *secureStore = nullptr;
    BackendConfig backend;
    // The loopback port of the single-instance claim.
    quint16 instancePort = 47809;
    // `count` bytes from the secure random source.
    std::function<QByteArray(qsizetype count)> random;
    // The app's version text, as the package gives it.
    QString version;
    // The folder of the log file "vimbo.log"; empty: no log.
    QString logFolder;

    // The host's end of the method channels; none: no host events.
    BinaryMessenger *messenger = nullptr;
    GlobalHotKeys *hotKeys = nullptr;
    // The desktop's tray; none: no icon, and closing the window quits.
    TrayIcon *trayIcon = nullptr;
    // The app window; none: nothing to show.
    WindowHost *window = nullptr;
    // The ordinary window as the party's floating switch shapes it; none: no floating window.
    FloatWindow *floatWindow = nullptr;
    // The loopback ports the browser extension's bridge tries in order; none: no bridge.
    QList<quint16> bridgePorts;
    // The call's WebRTC stack; none: the platform's own.
    std::function<std::unique_ptr<RtcStack>()> makeRtcStack;
    // Where the desktop shares screens itself (Wayland); none: only X11 capture.
    ScreenCastPortal *screenCast = nullptr;
    // The desktop's switch for animations, which the Couch follows; none: always animated.
    AnimationSwitch *animations = nullptr;
    std::function<std::unique_ptr<Sounds>()> makeSounds;
    std::function<std::unique_ptr<Notifier>()> makeNotifier;
    // Shows the root view over the services; none: no view.
    std::function<void(const AppServices &)> runRootView;
    // The app-wide pop-up message; none while no message host is present.
    std::function<void(const QString &)> say;
    // Opens a web address in the default browser.
    std::function<bool(const QUrl &)> openUrl;
    // Hands the exit-request hook to whatever reports that the system asks the app to end; the hook
    // completes when the exit may go ahead.
    std::function<void(std::function<QCoro::Task<void>()> exitRequested)> listenForExit;
    // Ends the process with a status.
    std::function<void(int status)> exit;
};

} // namespace zq
