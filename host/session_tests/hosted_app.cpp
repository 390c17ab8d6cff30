/*
 * Builds the host's window, services and channels inside the test process and hands them to the
 * app through appMain. The constructor needs a QApplication, which runHostedAppTests makes before
 * the tests run. The destructor shuts the app down again.
 */
#include "host/session_tests/hosted_app.h"

#include "app/app_main.h"
#include "app/views/vimbo_zorli_app.h"
#include "host/host_services.h"
#include "host/login_item.h"
#include "host/raw_motion_watcher.h"
#include "host/session_tests/shown_widgets.h"
#include "platform/app_host.h"
#include "platform/window_manager.h"
#include "zq_testing/free_port.h"

#include <QApplication>

#include <gtest/gtest.h>

namespace zq::testing {

HostedApp::HostedApp()
    : window(clock, timers, pointerWatcherFactory()),
      channels(messengers.host(), &window, LoginItem(autostart.path(), QStringLiteral("/bin/true")), nullptr)
{
    registerPlatformServices(services);
    if (auto *manager = services.get<zq::WindowManager>()) {
        // winId() creates the native window now; before that windowHandle() is null and there
        // would be nothing to attach to.
        window.winId();
        manager->attach(window.windowHandle());
    }
    channels.open();
    AppHost host;
    host.window = &window;
    host.messenger = &messengers.app();
    host.services = &services;
    host.logFile = logFile();
    host.instancePort = freePort();
    appMain(host);
}

HostedApp::~HostedApp()
{
    // Runs before the members are destroyed, so the window, services and messengers the app was
    // given still exist while it shuts down.
    appShutdown();
}

VimboZorliApp *HostedApp::root() const
{
    return qobject_cast<VimboZorliApp *>(shownOfClass("zq::VimboZorliApp"));
}

QString HostedApp::logFile() const
{
    return qEnvironmentVariable("XDG_STATE_HOME") + QStringLiteral("/vimbozorli/vimbo.log");
}

void useTheHostProgramsDisplay()
{
    qputenv("QT_QPA_PLATFORM", "xcb");
    qputenv("QT_SCALE_FACTOR", "1");
}

void nameAsTheHostProgram()
{
    QCoreApplication::setOrganizationName(QStringLiteral("VimboZorli"));
    QCoreApplication::setApplicationName(QStringLiteral("vimbozorli"));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Vimbo Zorli"));
    QApplication::setQuitOnLastWindowClosed(false);
}

int runHostedAppTests(int argc, char **argv)
{
    // Qt reads these variables while the QApplication is being constructed, so setting them after
    // it would not change the platform or scale.
    useTheHostProgramsDisplay();
    QApplication app(argc, argv);
    nameAsTheHostProgram();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

} // namespace zq::testing
