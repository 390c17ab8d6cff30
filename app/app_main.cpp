#include "app/app_main.h"

#include "app/app_services.h"
#include "app/log_file.h"
#include "app/views/root_view.h"
#include "platform/app_host.h"
#include "platform/global_hot_keys.h"
#include "platform/method_channel.h"
#include "platform/platform_services.h"
#include "platform/ui/app_window.h"
#include "zq_core/clock.h"
#include "zq_core/timers.h"

#include <QCoreApplication>

#include <memory>

namespace zq {

namespace {

// What appMain builds. It lives until the application object ends, after the window and the root
// view that point into it.
struct AppRoot {
    std::unique_ptr<LogFile> log;
    SystemClock clock;
    QtTimers timers;
    AppServices services;
    // The App's ends of the host's event channels.
    std::unique_ptr<MethodChannel> appEvents;
    std::unique_ptr<MethodChannel> pointerEvents;
    std::unique_ptr<MethodChannel> powerEvents;
};

std::unique_ptr<AppRoot> &appRoot()
{
    static std::unique_ptr<AppRoot> root;
    return root;
}

void openHostEvents(AppRoot &root, BinaryMessenger &messenger, AppWindow *window)
{
    const auto ignore = [](const MethodCall &, const MethodChannel::Respond &respond) { respond(MethodResult::none()); };
    root.appEvents = std::make_unique<MethodChannel>(messenger, QString::fromLatin1(channels::app));
    root.appEvents->setMethodCallHandler([window](const MethodCall &call, const MethodChannel::Respond &respond) {
        if (call.method == QLatin1String("reopen") && window)
            window->bringToFront();
        respond(MethodResult::none());
    });
    root.pointerEvents = std::make_unique<MethodChannel>(messenger, QString::fromLatin1(channels::pointer));
    root.pointerEvents->setMethodCallHandler(ignore);
    root.powerEvents = std::make_unique<MethodChannel>(messenger, QString::fromLatin1(channels::power));
    root.powerEvents->setMethodCallHandler(ignore);
}

} // namespace

void appMain(const AppHost &host)
{
    auto &root = appRoot();
    if (!root)
        qAddPostRoutine([] { appRoot().reset(); });
    root = std::make_unique<AppRoot>();

    if (!host.logFile.isEmpty()) {
        root->log = std::make_unique<LogFile>(host.logFile);
        root->log->install();
    }

    // The services in their start-up order. Built so far: those that change nothing by existing.
    // Next come prefs, the secure store, device prefs, the catalogue, AccountAuth, AppState, E2ee,
    // arrival alerts, scheduled sends, the reminder centre and the quick hug on the hot keys.
    AppServices &services = root->services;
    services.clock = &root->clock;
    services.timers = &root->timers;
    services.hotKeys = host.services ? host.services->get<GlobalHotKeys>() : nullptr;

    AppWindow *window = host.window;
    if (window)
        window->setContent(new RootView(services));

    if (host.messenger)
        openHostEvents(*root, *host.messenger, window);

    if (window) {
        // Until the desktop companions exist, closing the window ends the program.
        window->setCloseRequestHandler([] { QCoreApplication::quit(); });
        window->showWindow();
    }
}

} // namespace zq
