#pragma once

// The program as a user starts it on the test's desktop, against a backend address, with a
// single-instance port of its own; killed at the end if it still runs.

#include <QProcess>
#include <QString>
#include <QStringList>

#include <xcb/xcb.h>

namespace zq::testing {

struct ProgramOptions {
    QString scale = QStringLiteral("1"); // the screen density the program sees (QT_SCALE_FACTOR)
    QStringList environment;             // more variables, each "NAME=value"
    QStringList arguments;               // more arguments
    QString cores;                       // when set, the cores it runs on (taskset's list), for measuring
};

class RunningProgram {
public:
    explicit RunningProgram(const QString &backend, const ProgramOptions &options = ProgramOptions());
    ~RunningProgram();

    bool started() { return _process.waitForStarted(10000); }
    bool running() const { return _process.state() != QProcess::NotRunning; }
    qint64 pid() const { return _process.processId(); }
    // Sends a signal to the program (SIGTERM, SIGINT).
    void signal(int number) const;
    // True when it ended within `ms`; it was then a clean end when exitedCleanly() says so.
    bool endsWithin(int ms);
    bool exitedCleanly() const { return _process.exitStatus() == QProcess::NormalExit && _process.exitCode() == 0; }
    // The lines the program printed so far.
    const QStringList &output();

private:
    QProcess _process;
    QStringList _lines;
    QByteArray _partial;
};

// The program's mapped top-level window, or none.
xcb_window_t programWindow();

struct DesktopSetup;

// The main of a session test program: a private home and the desktop `setup` asks for, then the
// tests. `name` names the test program's settings.
int runSessionTests(int argc, char **argv, const char *name, const DesktopSetup &setup);

} // namespace zq::testing
