// zq-backend: the local backend (sign-in service and relay) on loopback, stored in one SQLite file.

#include "backend/backend_log.h"
#include "backend/backend_server.h"
#include "backend/backend_settings.h"
#include "backend/sync_hub.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// onSignal writes to [1] and the event loop watches [0], which moves the shutdown work out of the
// signal handler.
int signalPipe[2] = {-1, -1};

// Does nothing but write(), which is async-signal-safe; logging or Qt calls could deadlock here.
void onSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(signalPipe[1], &byte, 1);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("zq-backend"));

    QString error;
    const auto settings = zq::backend::BackendSettings::fromArguments(app.arguments(), &error);
    if (!settings) {
        // A help request also arrives without settings, with its text in error. It goes to stdout
        // with exit code 0, while bad arguments go to stderr with 2.
        const bool help = app.arguments().contains(QStringLiteral("--help")) || app.arguments().contains(QStringLiteral("-h"));
        std::fprintf(help ? stdout : stderr, "%s\n", error.toUtf8().constData());
        return help ? 0 : 2;
    }

    zq::backend::Backend backend(*settings);
    if (!backend.start(&error)) {
        zq::backend::logLine(QStringLiteral("Could not start: ") + error);
        return 1;
    }

    // SIGTERM and SIGINT end the process cleanly: held polls are answered, the store is closed.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) == 0) {
        auto *notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
        QObject::connect(notifier, &QSocketNotifier::activated, &app, [&backend] {
            char byte;
            [[maybe_unused]] const auto got = ::read(signalPipe[0], &byte, 1);
            zq::backend::logLine(QStringLiteral("Stopping."));
            backend.context().hub->releaseAll();
            // Lets the event loop send the released answers before stop() ends the server.
            QCoreApplication::processEvents();
            backend.stop();
            QCoreApplication::quit();
        });
        struct sigaction action {};
        // Installed only once the socket pair and its notifier exist, so the handler never writes
        // to the initial -1.
        action.sa_handler = onSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        sigaction(SIGTERM, &action, nullptr);
        sigaction(SIGINT, &action, nullptr);
    }

    // Uses the port reported by the running backend rather than the one from the settings.
    const QString address = settings->host + u':' + QString::number(backend.port());
    if (settings->host != QLatin1String("127.0.0.1") && settings->host != QLatin1String("::1"))
        zq::backend::logLine(QStringLiteral("Listening beyond loopback on ") + address + QStringLiteral(": anyone who reaches it can use it."));
    zq::backend::logLine(QStringLiteral("Listening on ") + address + QStringLiteral(" with data in ") + settings->dataDir);
    std::printf("listening on %s\n", address.toUtf8().constData());
    // Piped stdout is block-buffered, so without the flush a parent process waiting for this line
    // wouldn't see it while exec() runs.
    std::fflush(stdout);
    return app.exec();
}
