// The app as a user runs it, in a session of its own: Xvfb with a window manager, a compositor and a
// tray panel, a private bus and keyring, the local backend on a free port and twenty friends made
// over the relay. It walks the steps a user takes and prints what each cost: resident memory
// (/proc/<pid>/status and smaps_rollup), processor time (/proc/<pid>/stat) and start times, as
// medians of several runs with their range. The app runs pinned to core 7 (--cores to change).
//
//   bench_session [--runs N] [--friends N] [--rest SECONDS] [--cores LIST] [--pictures NAME]
//                 [--wrap "heaptrack -o FILE"]

#include "bench/session/app_under_bench.h"
#include "bench/session/session_scenario.h"
#include "host/session_tests/private_desktop.h"

#include <QApplication>
#include <QStringList>

#include <cstdio>
#include <cstring>

int main(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--app-under-bench") == 0)
            return zq::bench::runAppUnderBench(argc, argv);

    zq::bench::ScenarioOptions options;
    for (int i = 1; i + 1 < argc; i += 2) {
        const QString name = QString::fromUtf8(argv[i]);
        const QString value = QString::fromUtf8(argv[i + 1]);
        if (name == QLatin1String("--runs"))
            options.runs = value.toInt();
        else if (name == QLatin1String("--friends"))
            options.friends = value.toInt();
        else if (name == QLatin1String("--rest"))
            options.restSeconds = value.toInt();
        else if (name == QLatin1String("--cores"))
            options.cores = value;
        else if (name == QLatin1String("--pictures"))
            options.pictures = value;
        else if (name == QLatin1String("--wrap"))
            options.wrapper = value.split(u' ', Qt::SkipEmptyParts);
    }

    zq::testing::PrivateHome home;
    zq::testing::PrivateDesktop desktop;
    zq::testing::DesktopSetup setup;
    setup.keyring = true;
    setup.compositor = true;
    setup.windowManager = zq::testing::WindowManager::Openbox;
    setup.tray = zq::testing::TrayPanel::Dark;
    if (!desktop.start(setup))
        return 1;
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("VimboZorli"));
    QCoreApplication::setApplicationName(QStringLiteral("vimbozorli-session-bench"));

    zq::bench::SessionScenario scenario(options);
    const bool done = scenario.run();
    std::printf("\nThe app in a session of its own (%d friends; medians of %d runs, range in brackets)\n%s",
                options.friends, options.runs, qPrintable(scenario.table().text()));
    std::fflush(stdout);
    return done ? 0 : 1;
}
