#pragma once

// The steps a user takes in a session, measured: the program's start signed out and signed in, then
// signed in with twenty friends, companions on the desktop, every section opened once, one spark
// played, and the companions resting with the pointer still. The app runs pinned to the cores it is
// given; this process steers it and reads what it costs from /proc.

#include "bench/session/step_table.h"

#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>

namespace zq::testing {
class LocalBackend;
struct TestUser;
} // namespace zq::testing

namespace zq::bench {

class ProcessMeter;

struct ScenarioOptions {
    int runs = 3;
    int friends = 20;
    int restSeconds = 60;
    QString cores = QStringLiteral("7");
    // Screenshots of the first run go under build/pictures/session_bench/<pictures>_*.png.
    QString pictures = QStringLiteral("shot");
    // What runs the steered app (a heap profiler and its options); the figures are then the
    // wrapper's process's.
    QStringList wrapper;
};

class SessionScenario {
public:
    explicit SessionScenario(const ScenarioOptions &options);
    ~SessionScenario();

    // False, with the step on standard error, when the session could not be set up or a step failed.
    bool run();
    const StepTable &table() const { return _table; }

private:
    bool setUp();
    // One cold start of the host program to its first paint; milliseconds, or a negative number.
    double startToFirstPaint(bool signedIn);
    bool hostProgramResting(bool record);
    bool appSteps(bool record, bool shoot);

    void sample(const ProcessMeter &meter, const QString &step, bool record);
    void shoot(const QString &name, bool shoot) const;

    ScenarioOptions _options;
    StepTable _table;
    std::unique_ptr<testing::LocalBackend> _backend;
    QStringList _friendLogin; // the first friend's e-mail and password, for sending the spark
};

} // namespace zq::bench
