/*
 * Builds App's long-lived objects, describes them and the host's parts in an AppEnvironment, and
 * starts AppStartup with it as a coroutine. The environment carries raw pointers into a single
 * static AppRoot, so that root has to outlive the startup object and the view. The view is made
 * later, when runRootView is called with the finished services. appShutdown takes everything down
 * in the opposite direction, and a post routine drops the root if the application object ends
 * without that call.
 */
#include "app/app_main.h"

#include "app/app_services.h"
#include "app/services/audio_sounds.h"
#include "app/services/system_notifier.h"
#include "app/shell/window_manager_host.h"
#include "app/startup/app_startup.h"
#include "app/ui/controls/messenger.h"
#include "app/views/vimbo_zorli_app.h"
#include "app/watch/window_manager_float.h"
#include "platform/animation_switch.h"
#include "platform/app_host.h"
#include "platform/global_hot_keys.h"
#include "platform/notification_service.h"
#include "platform/platform_services.h"
#include "platform/screen_cast_portal.h"
#include "platform/screen_information.h"
#include "platform/tray_icon.h"
#include "platform/ui/app_window.h"
#include "platform/window_manager.h"
#include "zq_core/clock.h"
#include "zq_core/prefs.h"
#include "zq_core/secure_store.h"
#include "zq_core/timers.h"
#include "zq_crypto/primitives.h"
#include "zq_watch/browser_bridge.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QEvent>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>

#include <memory>

namespace zq {

namespace {

// What appMain builds. It lives until appShutdown (or else until the application object ends),
// after the root view that points into it and before the host's parts that it points into.
struct AppRoot {
    // Members are destroyed in reverse order: running goes first, then startup, and the clock,
    // timers, prefs and other objects that startup was handed as raw pointers go after it. Keep
    // new dependencies of startup above it.
    SystemClock clock;
    QtTimers timers;
    std::unique_ptr<SettingsPrefs> prefs;
    std::unique_ptr<KeychainStore> keychain;
    std::unique_ptr<WindowManagerHost> window;
    std::unique_ptr<WindowManagerFloat> floatWindow;
    std::unique_ptr<AnimationSwitch> animations;
    std::unique_ptr<AppStartup> startup;
    std::optional<QCoro::Task<void>> running;
    AppWindow *appWindow = nullptr;
    // Becomes null by itself when the widget is deleted elsewhere, so appShutdown cannot delete it
    // a second time.
    QPointer<QWidget> rootView;
};

// Held in a function-local static because appMain, appShutdown, the post routine and the
// runRootView callback all need the same owner.
std::unique_ptr<AppRoot> &appRoot()
{
    static std::unique_ptr<AppRoot> root;
    return root;
}

} // namespace

void appMain(const AppHost &host)
{
    auto &root = appRoot();
    // Qt runs post routines when the application object is destroyed. The routine is registered
    // only while there is no root yet, and after appShutdown its reset finds an empty pointer and
    // does nothing.
    if (!root)
        qAddPostRoutine([] { appRoot().reset(); });
    root = std::make_unique<AppRoot>();
    root->prefs = std::make_unique<SettingsPrefs>();
    root->keychain = std::make_unique<KeychainStore>();
    // Without a host window both window objects stay null, and env.window and env.floatWindow pass
    // that null on.
    if (host.window)
        root->window = std::make_unique<WindowManagerHost>(
            host.window, host.services ? host.services->get<WindowManager>() : nullptr,
            host.services ? host.services->get<ScreenInformation>() : nullptr, host.messenger);

    if (host.window)
        root->floatWindow = std::make_unique<WindowManagerFloat>(host.services ? host.services->get<WindowManager>() : nullptr,
                                                                 host.services ? host.services->get<ScreenInformation>() : nullptr);

    AppEnvironment env;
    env.clock = &root->clock;
    env.timers = &root->timers;
    env.prefs = root->prefs.get();
    env.secureStore = root->keychain.get();
    env.backend = BackendConfig::build();
    // A local backend on another port (the end-to-end tests run one per test).
    if (const QString address = qEnvironmentVariable("ZQ_BACKEND_URL"); !address.isEmpty())
        env.backend = BackendConfig::at(address, env.backend.publishableKey);
    env.instancePort = host.instancePort;
    env.random = secureRandom();
    env.version = QCoreApplication::applicationVersion();
    // Takes the folder of the log file: /data/logs/app.log gives /data/logs. Without a log file
    // logFolder keeps its default.
    if (!host.logFile.isEmpty())
        env.logFolder = QFileInfo(host.logFile).absolutePath();
    env.messenger = host.messenger;
    env.hotKeys = host.services ? host.services->get<GlobalHotKeys>() : nullptr;
    env.trayIcon = host.services ? host.services->get<TrayIcon>() : nullptr;
    env.window = root->window.get();
    env.floatWindow = root->floatWindow.get();
    env.bridgePorts = BrowserBridge::defaultPorts();
    env.screenCast = host.services ? host.services->get<ScreenCastPortal>() : nullptr;
    root->animations = makePortalAnimationSwitch();
    env.animations = root->animations.get();
    NotificationService *notifications = host.services ? host.services->get<NotificationService>() : nullptr;
    env.makeSounds = [] { return std::make_unique<AudioSounds>(); };
    // Captures the pointer itself and not host, which is only a reference for the length of
    // appMain. The pointer is null when the host has no services.
    env.makeNotifier = [notifications]() -> std::unique_ptr<Notifier> { return std::make_unique<SystemNotifier>(notifications); };
    AppWindow *window = host.window;
    root->appWindow = window;
    // The view is created here and not in appMain because it needs the finished services. Without
    // a window there is nothing to show it in, so no view is made.
    env.runRootView = [window](const AppServices &services) {
        if (!window)
            return;
        auto *view = new VimboZorliApp(services);
        appRoot()->rootView = view;
        window->setContent(view);
        window->showWindow();
    };
    env.say = [](const QString &text) {
        if (Messenger *messenger = Messenger::appWide())
            messenger->show(text);
    };
    env.listenForExit = host.listenForExit;
    env.openUrl = [](const QUrl &url) { return QDesktopServices::openUrl(url); };
    env.exit = [](int status) {
        // Also before the event loop runs: the exit waits for it.
        QTimer::singleShot(0, QCoreApplication::instance(), [status] { QCoreApplication::exit(status); });
    };
    // Moves env away, so every field has to be set above this line.
    root->startup = std::make_unique<AppStartup>(std::move(env));
    // The task is kept in the root because startup may still be suspended when appMain returns.
    root->running.emplace(root->startup->runOrExit());
}

void appShutdown()
{
    auto &root = appRoot();
    if (!root)
        return;
    // The root view points into the services, and the services into the host's parts: the view
    // goes first, then the services, and the host's parts after this returns.
    if (root->appWindow)
        root->appWindow->setContent(nullptr);
    // If the view is already gone the QPointer yields null, and deleting null does nothing.
    delete root->rootView.data();
    root.reset();
}

} // namespace zq
