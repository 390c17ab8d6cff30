#include "app/app_main.h"
#include "host/app_activation.h"
#include "host/exit_deadline.h"
#include "host/host_channels.h"
#include "host/host_services.h"
#include "host/first_paint.h"
#include "host/focus_report.h"
#include "host/main_window.h"
#include "host/power_monitor.h"
#include "host/raw_motion_watcher.h"
#include "host/unix_signals.h"
#include "platform/app_host.h"
#include "platform/platform_services.h"
#include "platform/window_manager.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QSessionManager>
#include <QStandardPaths>
#include <QTimer>

#include <cstdio>

int main(int argc, char **argv)
{
    // Under Wayland too, X11 (through XWayland) is the one place a client can put its window where it
    // wants and let pointer input through it. A platform asked for by name is kept.
    if (qEnvironmentVariableIsSet("DISPLAY") && !qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("VimboZorli"));
    QCoreApplication::setApplicationName(QStringLiteral("vimbozorli"));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Vimbo Zorli"));
    QGuiApplication::setDesktopFileName(QStringLiteral("vimbozorli"));
    // Closing the window does not end the program; App ends it.
    QApplication::setQuitOnLastWindowClosed(false);
    // App's exit-request hook runs first (it goes offline), then the program ends.
    std::function<QCoro::Task<void>()> exitHook;
    bool exiting = false;
    const auto requestExit = [&exitHook, &exiting] {
        if (exiting)
            return;
        exiting = true;
        // Going offline waits at most 2 s for the relay; whatever hangs after that is cut short.
        zq::endProcessWithin(std::chrono::milliseconds(2500));
        // exit(), not quit(): quit() first asks every window to close, and the window refuses
        // (closing it only puts it away), which would cancel the end.
        if (!exitHook) {
            QCoreApplication::exit(0);
            return;
        }
        [](std::function<QCoro::Task<void>()> hook) -> QCoro::Task<void> {
            co_await hook();
            QCoreApplication::exit(0);
        }(exitHook);
    };
    zq::quitOnTerminationSignals(requestExit);
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &app, [&requestExit](QSessionManager &) { requestExit(); });

    zq::SystemClock clock;
    zq::QtTimers timers;
    zq::MainWindow window(clock, timers, zq::pointerWatcherFactory());
    // Ctrl+Q ends the program the way the tray's Quit does: offline first.
    QObject::connect(window.quitAction(), &QAction::triggered, &app, requestExit, Qt::QueuedConnection);

    zq::PlatformRegistry services;
    zq::registerPlatformServices(services);
    if (auto *manager = services.get<zq::WindowManager>()) {
        window.winId(); // the native window, so the window manager has something to shape
        manager->attach(window.windowHandle());
    }

    zq::MessengerPair messengers;
    zq::PowerMonitor power;
    zq::HostChannels channels(messengers.host(), &window, zq::LoginItem::forCurrentUser(), &power);
    channels.open();

    zq::AppActivation activation;
    QObject::connect(&activation, &zq::AppActivation::reopen, [&channels] { channels.sendReopen(); });
    activation.registerOn(QDBusConnection::sessionBus());

    // $XDG_STATE_HOME/vimbozorli/vimbo.log
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    if (state.isEmpty())
        state = QDir::homePath() + QStringLiteral("/.local/state");
    zq::AppHost host;
    host.window = &window;
    host.messenger = &messengers.app();
    host.services = &services;
    host.logFile = state + QStringLiteral("/vimbozorli/vimbo.log");
    // --instance-port N: another port for the single-instance claim (benchmarks, a second user).
    const QStringList arguments = QCoreApplication::arguments();
    if (const qsizetype at = arguments.indexOf(QStringLiteral("--instance-port")); at >= 0 && at + 1 < arguments.size())
        host.instancePort = quint16(arguments.at(at + 1).toUInt());
    // --report-first-paint: prints the wall-clock time in microseconds once the window's content has
    // painted for the first time, and ends; the start-up benchmark reads it.
    if (arguments.contains(QStringLiteral("--report-first-paint")))
        zq::reportFirstPaint(window);
    // --report-front: prints "front" each time the window is brought to the front (a second launch
    // hands over to this one); the program tests read it.
    if (arguments.contains(QStringLiteral("--report-front")))
        QObject::connect(&window, &zq::MainWindow::broughtToFront, [] {
            std::printf("front\n");
            std::fflush(stdout);
        });
    // --report-focus: where the keyboard focus is, for the keyboard tests.
    if (arguments.contains(QStringLiteral("--report-focus")))
        new zq::FocusReport(&app);
    host.listenForExit = [&exitHook](std::function<QCoro::Task<void>()> hook) { exitHook = std::move(hook); };
    zq::appMain(host);

    if (QCoreApplication::arguments().contains(QStringLiteral("--quit-when-shown")))
        QTimer::singleShot(0, &window, [&window] { window.quitAction()->trigger(); });

    const int status = QApplication::exec();
    // App's parts call into the window, the services and the channels; they end while those exist.
    zq::appShutdown();
    return status;
}
