#pragma once

// The host program's parts around the app, in this process: its window, platform services and
// channels, as the program's main builds them, and the app started in them.

#include "host/host_channels.h"
#include "host/main_window.h"
#include "platform/method_channel.h"
#include "platform/platform_services.h"
#include "zq_core/clock.h"
#include "zq_core/timers.h"

#include <QTemporaryDir>

namespace zq {
class VimboZorliApp;
}

namespace zq::testing {

struct HostedApp {
    HostedApp();
    ~HostedApp();

    // The root view once it stands.
    VimboZorliApp *root() const;
    QString logFile() const;

    SystemClock clock;
    QtTimers timers;
    QTemporaryDir autostart;
    MainWindow window;
    PlatformRegistry services;
    MessengerPair messengers;
    HostChannels channels;
};

// Names the application as the host program names it, on the real display at scale 1 (before the
// QApplication is made, the display settings; after, the names).
void useTheHostProgramsDisplay();
void nameAsTheHostProgram();

// The rest of a hosted-app test program's main, once its desktop stands: the application object
// named as the host program names it, then the tests.
int runHostedAppTests(int argc, char **argv);

} // namespace zq::testing
