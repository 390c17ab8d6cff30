// Cold start of the program: from starting the process to the end of the root view's first paint,
// offscreen, a fresh process with fresh folders every run, signed out, no session bus.

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QDateTime>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>

#include <time.h>

namespace {

// Microseconds on the wall clock. The start is read here but the paint is stamped by another
// process, so both need a clock with the same zero before they can be subtracted. 5 s and
// 1,234,567 ns give 5,001,234.
qint64 nowMicroseconds()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return qint64(now.tv_sec) * 1'000'000 + now.tv_nsec / 1000;
}

// Listening on port 0 makes the system pick an unused port. The probe closes its socket when it
// goes out of scope, so the number can be handed on.
quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

void BM_ColdStartToFirstPaint(benchmark::State &state)
{
    for (auto _ : state) {
        // Declared before the process, so destroyed after it: the folders are removed once the
        // QProcess is gone.
        QTemporaryDir home;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_STATE_HOME"), home.filePath(QStringLiteral("state")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        QProcess program;
        program.setProcessEnvironment(env);
        program.setProgram(QStringLiteral(ZQ_HOST_PROGRAM));
        program.setArguments({QStringLiteral("--report-first-paint"), QStringLiteral("--instance-port"),
                              QString::number(freePort())});
        const qint64 started = nowMicroseconds();
        program.start();
        if (!program.waitForFinished(30000)) {
            program.kill();
            state.SkipWithError("the program did not finish");
            return;
        }
        const QByteArray out = program.readAllStandardOutput();
        const qsizetype at = out.indexOf("first-paint ");
        if (at < 0) {
            state.SkipWithError(("no first paint reported: " + program.readAllStandardError().left(300)).constData());
            return;
        }
        // The marker is 12 characters long, so at + 12 is where the number begins; the split drops
        // whatever was printed on later lines.
        const qint64 painted = out.mid(at + 12).trimmed().split('\n').value(0).toLongLong();
        // Manual time is given in seconds and the difference is in microseconds: 350,000 becomes
        // 0.35, shown as 350 ms.
        state.SetIterationTime(double(painted - started) / 1e6);
    }
}
// Ten runs, each a fresh process; the median is the figure that counts.
BENCHMARK(BM_ColdStartToFirstPaint)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(10)
    ->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
