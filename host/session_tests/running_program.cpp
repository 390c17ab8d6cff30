/*
 * Starts the program as a child process with its own instance port and a backend address in its
 * environment, then lets a test signal it, read its lines and wait for its end. Whether it still
 * runs is read from the QProcess state, which catches up as this process turns its event loop or
 * waits on the child. Apart from that, the window search walks the X tree from the root, and
 * runSessionTests sets up home and desktop before Qt connects to the display.
 */
#include "host/session_tests/running_program.h"

#include "host/session_tests/private_desktop.h"
#include "host/session_tests/x11_probe.h"
#include "zq_testing/free_port.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcessEnvironment>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>

namespace zq::testing {

RunningProgram::RunningProgram(const QString &backend, const ProgramOptions &options)
{
    const quint16 port = freePort();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ZQ_BACKEND_URL"), backend);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("QT_SCALE_FACTOR"), options.scale);
    // Cut at the first '=' alone, so "A=b=c" sets A to "b=c". Being inserted last, these override
    // the variables set above.
    for (const QString &variable : std::as_const(options.environment))
        env.insert(variable.section(u'=', 0, 0), variable.section(u'=', 1));
    _process.setProcessEnvironment(env);
    // What it prints is read only when it was asked to report something.
    _process.setProcessChannelMode(options.arguments.isEmpty() ? QProcess::ForwardedChannels
                                                               : QProcess::ForwardedErrorChannel);
    const QStringList arguments =
        QStringList{QStringLiteral("--instance-port"), QString::number(port)} + options.arguments;
    // Another build of the program, to measure it against this one.
    const QString program = qEnvironmentVariable("ZQ_HOST_PROGRAM", QStringLiteral(ZQ_HOST_PROGRAM));
    // taskset replaces itself by the program, so the process id is the program's.
    if (options.cores.isEmpty())
        _process.start(program, arguments);
    else
        _process.start(QStringLiteral("taskset"), QStringList{QStringLiteral("-c"), options.cores, program} + arguments);
}

RunningProgram::~RunningProgram()
{
    if (running()) {
        _process.kill();
        _process.waitForFinished(5000);
    }
}

const QStringList &RunningProgram::output()
{
    // Bytes after the last newline wait in _partial for a later call: "ab\ncd" adds the line "ab"
    // and keeps "cd". Without extra arguments standard output is forwarded, so nothing arrives
    // here.
    _partial += _process.readAllStandardOutput();
    for (qsizetype end = _partial.indexOf('\n'); end >= 0; end = _partial.indexOf('\n')) {
        _lines.append(QString::fromUtf8(_partial.left(end)));
        _partial.remove(0, end + 1);
    }
    return _lines;
}

void RunningProgram::signal(int number) const
{
    // An ended process has id 0, and kill() on 0 would signal the test's own process group.
    if (running())
        ::kill(pid_t(_process.processId()), number);
}

bool RunningProgram::endsWithin(int ms)
{
    // Not waitForFinished: the test's own event loop keeps answering the program meanwhile.
    QElapsedTimer clock;
    clock.start();
    while (running() && clock.elapsed() < ms)
        QTest::qWait(20);
    return !running();
}

namespace {

// Under a window manager the program's window sits inside the manager's frame: one level down.
xcb_window_t findProgramWindow(xcb_window_t parent, int depth)
{
    xcb_query_tree_reply_t *tree = xcb_query_tree_reply(connection(), xcb_query_tree(connection(), parent), nullptr);
    xcb_window_t found = XCB_NONE;
    if (tree) {
        const xcb_window_t *children = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree) && found == XCB_NONE; ++i) {
            xcb_get_window_attributes_reply_t *attributes =
                xcb_get_window_attributes_reply(connection(), xcb_get_window_attributes(connection(), children[i]), nullptr);
            // A window can vanish between the two queries; the reply is then null and the window
            // is skipped.
            const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
            free(attributes);
            if (!viewable)
                continue;
            if (textProperty(children[i], "_NET_WM_NAME") == "Vimbo Zorli")
                found = children[i];
            else if (depth > 0)
                found = findProgramWindow(children[i], depth - 1);
        }
    }
    free(tree);
    return found;
}

} // namespace

xcb_window_t programWindow()
{
    // Depth 1 looks at the root's children and at their children, no deeper.
    return findProgramWindow(rootWindow(), 1);
}

int runSessionTests(int argc, char **argv, const char *name, const DesktopSetup &setup)
{
    PrivateHome home;
    PrivateDesktop desktop;
    if (!desktop.start(setup))
        return 1;
    // QApplication picks its platform plugin while it is constructed, so this must come first.
    // Locals are destroyed in reverse order: the application, the desktop, then the home.
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("VimboZorli"));
    QCoreApplication::setApplicationName(QString::fromUtf8(name));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

} // namespace zq::testing
