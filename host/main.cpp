#include "app/app_main.h"
#include "host/app_activation.h"
#include "host/host_channels.h"
#include "host/host_services.h"
#include "host/main_window.h"
#include "host/power_monitor.h"
#include "host/unix_signals.h"
#include "platform/app_host.h"
#include "platform/platform_services.h"

#include <QAction>
#include <QApplication>
#include <QStandardPaths>
#include <QTimer>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("VimboZorli"));
    QCoreApplication::setApplicationName(QStringLiteral("vimbozorli"));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Vimbo Zorli"));
    QGuiApplication::setDesktopFileName(QStringLiteral("vimbozorli"));
    // Closing the window does not end the program; App ends it.
    QApplication::setQuitOnLastWindowClosed(false);
    zq::quitOnTerminationSignals();

    zq::SystemClock clock;
    zq::QtTimers timers;
    zq::MainWindow window(clock, timers, zq::cursorPollWatcherFactory());

    zq::PlatformRegistry services;
    zq::registerPlatformServices(services);

    zq::MessengerPair messengers;
    zq::PowerMonitor power;
    zq::HostChannels channels(messengers.host(), &window, zq::LoginItem::forCurrentUser(), &power);
    channels.open();

    zq::AppActivation activation;
    QObject::connect(&activation, &zq::AppActivation::reopen, [&channels] { channels.sendReopen(); });
    activation.registerOn(QDBusConnection::sessionBus());

    const QString logFile = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + QStringLiteral("/vimbozorli.log");
    zq::appMain(zq::AppHost{&window, &messengers.app(), &services, logFile});

    if (QCoreApplication::arguments().contains(QStringLiteral("--quit-when-shown")))
        QTimer::singleShot(0, &window, [&window] { window.quitAction()->trigger(); });

    return QApplication::exec();
}
