/*
 * Sets up a local backend with a signed-in user, then starts the measured programs one after
 * another and turns what they cost into rows of the table. run() is the way in: setUp(), one pass
 * of appSteps() that is not recorded, then the recorded runs. The host program is started as it
 * is, while the steered app is this executable again, told what to do through Steered's pipe.
 * Figures come from a ProcessMeter on the child's pid, so a child has to be alive when it is
 * sampled. Progress and failures go to standard error.
 */
#include "bench/session/session_scenario.h"

#include "bench/session/process_meter.h"
#include "host/session_tests/running_program.h"
#include "host/session_tests/sign_in_here.h"
#include "host/session_tests/x11_probe.h"
#include "zq_testing/local_backend.h"
#include "zq_testing/test_paths.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <cstdio>
#include <time.h>

namespace zq::bench {

namespace {

using namespace zq::testing;

const QString kInstall = QStringLiteral("00112233445566778899aabbccddeeff");

// Wall-clock microseconds since 1970: 2 s and 5,000,000 ns give 2,005,000. startToFirstPaint()
// subtracts this from a time another process prints, so both have to use the same clock and unit.
qint64 nowMicroseconds()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return qint64(now.tv_sec) * 1'000'000 + now.tv_nsec / 1000;
}

// The result is false whatever is passed, so a step can report and give up in one return
// statement.
bool failed(const char *step, const QString &why = {})
{
    std::fprintf(stderr, "session benchmark: %s%s%s\n", step, why.isEmpty() ? "" : ": ", qPrintable(why));
    return false;
}

// Where the pointer rests while nothing is touched: a corner away from every companion.
const QPoint kAway(3, 3);

// The app of this benchmark in a process of its own, steered line by line.
class Steered {
public:
    // Without a wrapper the command is "taskset -c 7 PROGRAM --app-under-bench", with the
    // wrapper's words put before PROGRAM when there is one. taskset replaces itself with the
    // command it is given, so pid() is the pid of the wrapper or the app and not of a parent
    // standing by.
    Steered(const QString &backend, const QString &cores, const QStringList &wrapper)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ZQ_BACKEND_URL"), backend);
        _process.setProcessEnvironment(env);
        // The child's errors go straight to this process's standard error, which leaves only its
        // standard output for waitForLine() to read.
        _process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // A wrapper (a heap profiler) runs the app and is the process measured.
        _process.start(QStringLiteral("taskset"), QStringList{QStringLiteral("-c"), cores} + wrapper +
                                                      QStringList{QCoreApplication::applicationFilePath(),
                                                                  QStringLiteral("--app-under-bench")});
    }
    // Asks the app to quit and kills it only after 10 s without an end. An early return from
    // appSteps() comes through here too, so a failed step does not leave its app running beside
    // the next one.
    ~Steered()
    {
        if (_process.state() == QProcess::NotRunning)
            return;
        _process.write("quit\n");
        if (!_process.waitForFinished(10000)) {
            _process.kill();
            _process.waitForFinished(5000);
        }
    }
    qint64 pid() const { return _process.processId(); }
    // True once the command has been launched; that the app itself is ready shows only with its
    // first answer.
    bool started() { return _process.waitForStarted(10000); }
    void send(const QByteArray &command) { _process.write(command + '\n'); }
    // Sends the command and waits for its answer; empty when it was done, else why not.
    QString ask(const QByteArray &command, int ms = 120000)
    {
        send(command);
        return answerTo(command, ms);
    }
    // For a command already sent. Empty on "ok", the app's whole line on "fail", and a text of its
    // own when the time runs out or the process ends.
    QString answerTo(const QByteArray &command, int ms = 120000)
    {
        // Answers carry only the first word: "section chat" is answered with "ok section".
        const QByteArray name = command.split(' ').value(0);
        QString answer;
        if (!waitForLine(
                [&](const QByteArray &line) {
                    if (line == "ok " + name)
                        return true;
                    if (line.startsWith("fail " + name)) {
                        answer = QString::fromUtf8(line);
                        return true;
                    }
                    // Other lines are dropped and the wait goes on.
                    return false;
                },
                ms))
            return QStringLiteral("no answer to ") + QString::fromUtf8(command);
        return answer;
    }
    // Reads lines until one is accepted and leaves the later ones buffered for the next call; the
    // spark needs this, as its two lines are awaited by two calls. qWaitFor() keeps events running
    // meanwhile, so the process's output can arrive.
    bool waitForLine(const std::function<bool(const QByteArray &)> &matches, int ms)
    {
        return QTest::qWaitFor(
            [&] {
                while (_process.canReadLine())
                    if (matches(_process.readLine().trimmed()))
                        return true;
                // An ended process stops the wait at once instead of using up the time; the second
                // check of the state then turns that into false.
                return _process.state() == QProcess::NotRunning;
            },
            ms) &&
               _process.state() != QProcess::NotRunning;
    }

private:
    QProcess _process;
};

} // namespace

SessionScenario::SessionScenario(const ScenarioOptions &options) : _options(options) {}

// Defined here because the header only declares LocalBackend, and the unique_ptr needs the full
// type to delete it.
SessionScenario::~SessionScenario() = default;

bool SessionScenario::setUp()
{
    _backend = std::make_unique<LocalBackend>();
    const TestUser me = _backend->createRegisteredUser(QStringLiteral("Ada"));
    for (int i = 1; i <= _options.friends; ++i) {
        const TestUser friendOf = _backend->createRegisteredUser(QStringLiteral("Friend %1").arg(i));
        _backend->makeFriends(friendOf, me);
        // One friend's login is enough: appSteps() uses it to send the spark.
        if (i == 1)
            _friendLogin = {friendOf.email, friendOf.password};
    }
    if (!signInHere(*_backend, _backend->baseUrl(), me, kInstall))
        return failed("signing in");
    return true;
}

// The program prints "first-paint TIME" and ends by itself. Started at 1,000,000 and painted at
// 1,350,000 microseconds, it took 350.0 ms. The result is -1 when it does not start, does not end
// within 30 s or prints no such line.
double SessionScenario::startToFirstPaint(bool signedIn)
{
    ProgramOptions options;
    options.cores = _options.cores;
    options.arguments = {QStringLiteral("--report-first-paint")};
    // Signed out: a home of its own, with no session in it.
    QTemporaryDir home;
    // The XDG variables are set along with HOME because one inherited from the session would
    // otherwise win over the default under HOME.
    if (!signedIn)
        for (const char *variable : {"HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
            options.environment.append(QString::fromLatin1(variable) + u'=' + home.filePath(QString::fromLatin1(variable)));
    // Taken before the program is created, so launching the process counts as part of the start.
    const qint64 started = nowMicroseconds();
    RunningProgram program(_backend->baseUrl(), options);
    if (!program.started() || !program.endsWithin(30000))
        return -1;
    // The prefix with its blank is 12 characters long, so mid(12) is the number alone.
    for (const QString &line : program.output())
        if (line.startsWith(QStringLiteral("first-paint ")))
            return double(line.mid(12).toLongLong() - started) / 1000.0;
    return -1;
}

// Prints in the warm-up as well, but only recorded samples reach the table. The step's text is the
// key of its row, so it has to be the same in every run for the values to be gathered together.
void SessionScenario::sample(const ProcessMeter &meter, const QString &step, bool record)
{
    const MemoryReading reading = meter.memory();
    std::fprintf(stderr, "  %-52s %6.1f MB resident (%5.1f anonymous, %5.1f in files)\n", qPrintable(step),
                 reading.residentMb, reading.anonymousMb, reading.fileMb);
    if (!record)
        return;
    _table.add(step, QStringLiteral("resident MB"), reading.residentMb);
    _table.add(step, QStringLiteral("anonymous MB"), reading.anonymousMb);
    _table.add(step, QStringLiteral("in files MB"), reading.fileMb);
}

// Takes the whole primary screen, so the application object has to exist by now. With the default
// options "home" is saved as shot_home.png.
void SessionScenario::shoot(const QString &name, bool shoot) const
{
    if (!shoot)
        return;
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    screenshot(screen).save(outputDir(QStringLiteral("session_bench")) + u'/' + _options.pictures + u'_' + name +
                            QStringLiteral(".png"));
}

// The host program itself, signed in: the companions come onto the desktop, then rest with the
// pointer still.
bool SessionScenario::hostProgramResting(bool record)
{
    ProgramOptions options;
    options.cores = _options.cores;
    RunningProgram program(_backend->baseUrl(), options);
    if (!program.started())
        return failed("starting the host program");
    pointTo(kAway);
    // Signed in, synced, the companions walked in and settled.
    QTest::qWait(10000);
    // A process that has ended has nothing left in /proc, and its memory would be recorded as 0.
    if (!program.running())
        return failed("the host program ended");
    const ProcessMeter meter(program.pid());
    sample(meter, QStringLiteral("host program: signed in, companions on the desktop"), record);
    // Start-up time is already in this first reading and drops out of the difference: 1.2 s used
    // over a rest of 60 s is 2.00 % of a core.
    const double before = meter.cpuSeconds();
    QTest::qWait(_options.restSeconds * 1000);
    const double used = meter.cpuSeconds() - before;
    std::fprintf(stderr, "  host program resting: %.2f %% of a core\n", used / _options.restSeconds * 100);
    if (record)
        _table.add(QStringLiteral("host program: 6 companions resting, pointer still"), QStringLiteral("CPU % of a core"),
                   used / _options.restSeconds * 100);
    // Waits for the end, up to 5 s, because appSteps() starts its own app on the same cores next.
    program.signal(SIGTERM);
    program.endsWithin(5000);
    return true;
}

// All steps run in one process, so each figure includes what the earlier steps left in memory.
bool SessionScenario::appSteps(bool record, bool shot)
{
    Steered app(_backend->baseUrl(), _options.cores, _options.wrapper);
    if (!app.started())
        return failed("starting the app");
    pointTo(kAway);
    const ProcessMeter meter(app.pid());
    const QString friends = QString::number(_options.friends);
    if (const QString why = app.ask("companions " + friends.toUtf8()); !why.isEmpty())
        return failed("waiting for the companions", why);
    QTest::qWait(5000); // they walk in and settle
    sample(meter, QStringLiteral("signed in, %1 friends, companions on the desktop").arg(friends), record);
    shoot(QStringLiteral("desktop"), shot);

    if (const QString why = app.ask("open"); !why.isEmpty())
        return failed("opening the app", why);
    sample(meter, QStringLiteral("the app opened as its panel"), record);
    shoot(QStringLiteral("home"), shot);
    // The answer comes before the picture, so the section is already showing. Memory is sampled
    // once, after the last section.
    for (const char *section : {"chat", "zorli", "watch", "studio", "settings", "chats"}) {
        if (const QString why = app.ask(QByteArray("section ") + section); !why.isEmpty())
            return failed("opening a section", why);
        shoot(QString::fromLatin1(section), shot);
    }
    sample(meter, QStringLiteral("every section opened once"), record);

    // One lanterns spark from a friend, sent over the relay.
    QTest::qWait(3000);
    const MemoryReading before = meter.memory();
    sample(meter, QStringLiteral("just before a spark"), record);
    // Without this the peak would still hold the highest size since the process started, such as
    // one reached while the sections opened.
    meter.resetPeak();
    QProcess sender;
    sender.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    sender.start(QStringLiteral(ZQ_FRIEND_EXE),
                 {QStringLiteral("--email"), _friendLogin.value(0), QStringLiteral("--password"), _friendLogin.value(1),
                  QStringLiteral("--backend"), _backend->baseUrl(), QStringLiteral("--key"), _backend->publishableKey(),
                  QStringLiteral("--data"), _backend->dataDir(), QStringLiteral("send"), QStringLiteral("hug"),
                  QStringLiteral("--spark"), QStringLiteral("lanterns"), QStringLiteral("--to"), QStringLiteral("Ada")});
    // Only sent, not asked: this command gives two lines, "spark-start" and later its final
    // answer.
    app.send("spark");
    QByteArray told;
    // The last line read is kept, matching or not, so that a failure can show it.
    app.waitForLine(
        [&](const QByteArray &line) {
            told = line;
            return line == "spark-start" || line.startsWith("fail spark");
        },
        120000);
    if (told != "spark-start")
        return failed("waiting for the spark", QString::fromUtf8(told));
    QTest::qWait(1500);
    shoot(QStringLiteral("spark"), shot);
    // The command is not sent again, which would wait for another spark. If this one ended during
    // the picture, its answer is still buffered.
    const QString sparkWhy = app.answerTo("spark");
    sender.waitForFinished(30000);
    if (!sparkWhy.isEmpty())
        return failed("playing a spark", sparkWhy);
    const double peak = meter.peakMb();
    sample(meter, QStringLiteral("a spark just ended"), record);
    // The pause separates memory held only for the spark from memory that stays: 210.0 MB before
    // and 214.5 MB now is reported as +4.5 MB.
    QTest::qWait(10000);
    const MemoryReading after = meter.memory();
    sample(meter, QStringLiteral("10 s after the spark ended"), record);
    std::fprintf(stderr, "  peak during the spark %.1f MB; 10 s after it %+.1f MB against just before\n", peak,
                 after.residentMb - before.residentMb);
    if (record) {
        _table.add(QStringLiteral("peak while the spark played"), QStringLiteral("resident MB"), peak);
        _table.add(QStringLiteral("10 s after the spark, against just before"), QStringLiteral("resident MB"),
                   after.residentMb - before.residentMb);
    }

    if (const QString why = app.ask("close"); !why.isEmpty())
        return failed("putting the app away", why);
    pointTo(kAway);
    // Read after the panel is closed, so the work of closing it is not counted as resting.
    const double cpuBefore = meter.cpuSeconds();
    QTest::qWait(_options.restSeconds * 1000);
    const double used = meter.cpuSeconds() - cpuBefore;
    sample(meter, QStringLiteral("6 companions resting, pointer still"), record);
    std::fprintf(stderr, "  resting: %.2f %% of a core\n", used / _options.restSeconds * 100);
    if (record)
        _table.add(QStringLiteral("6 companions resting, pointer still"), QStringLiteral("CPU % of a core"),
                   used / _options.restSeconds * 100);
    return true;
}

// Stops at the first failure; values added until then stay in the table, which main() prints
// either way.
bool SessionScenario::run()
{
    std::fprintf(stderr, "session benchmark: %d friends, %d runs, resting %d s, the app on cores %s\n", _options.friends,
                 _options.runs, _options.restSeconds, qPrintable(_options.cores));
    if (!setUp())
        return false;
    // The first opening on this computer makes the keys and asks its first questions: not measured.
    std::fprintf(stderr, "warm-up\n");
    if (!appSteps(false, false))
        return false;
    for (int run = 1; run <= _options.runs; ++run) {
        std::fprintf(stderr, "run %d\n", run);
        for (const bool signedIn : {false, true}) {
            const double ms = startToFirstPaint(signedIn);
            if (ms < 0)
                return failed("starting to the first paint");
            _table.add(signedIn ? QStringLiteral("start to the first painted window, signed in")
                                : QStringLiteral("start to the first painted window, signed out"),
                       QStringLiteral("ms"), ms);
        }
        // The host program has to succeed before the app steps begin. Only the first run takes
        // pictures.
        if (!hostProgramResting(true) || !appSteps(true, run == 1))
            return false;
    }
    return true;
}

} // namespace zq::bench
