// The home screen offscreen at 1040 × 720 with 20 friends of mixed characters: opening a chat of 200
// moments (from the selection to the first paint), one moment arriving in the open chat (from the
// state's notification to the paint), and the resident memory after 30 s idle with that chat open.

#include "bench/app_state_access.h"
#include "app/app_services.h"
#include "app/avatars/avatar_scope.h"
#include "app/avatars/avatar_store.h"
#include "app/home/views/home_screen.h"
#include "app/state/app_state.h"
#include "app/state/nav.h"
#include "zq_api/account_session.h"
#include "zq_core/device_prefs.h"
#include "zq_core/prefs.h"
#include "zq_core/secure_store.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QThread>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

using namespace zq;

namespace {

// Both ends of the test data use this id: it is the profile's id in the snapshot and the sender or
// recipient of every moment, so one side of each conversation is the user.
const QString kMe = QStringLiteral("aaaaaaaa-0000-4000-8000-000000000001");
const QStringList kCharacters{"human-0", "human-1", "fox", "cat", "otter", "capybara", "human-3", "panda", "kitty", "human-5"};

// The index is padded with zeros to twelve digits, so friendId(3) ends in 000000000003.
// Connections, moments and select() must all build ids here, or a chat would not match its friend.
QString friendId(int i)
{
    return QStringLiteral("bbbbbbbb-0000-4000-8000-%1").arg(i, 12, 10, QLatin1Char('0'));
}

// Builds what Snapshot::fromJson reads: 20 friends, then `moments` moments for each of the first
// two, so 200 gives a list of 400. Friends 2 to 19 have no moments.
QJsonObject snapshotJson(int moments)
{
    QJsonArray connections;
    for (int i = 0; i < 20; ++i)
        connections.append(QJsonObject{{"id", friendId(i)},
                                       {"name", QStringLiteral("Friend %1").arg(i)},
                                       {"online", i % 3 == 0},
                                       {"avatar", QJsonObject{{"character", kCharacters[i % kCharacters.size()]}}}});
    QJsonArray list;
    // Taken once, so that all dates in the list are spaced from the same instant.
    const double now = QDateTime::currentSecsSinceEpoch();
    for (int f = 0; f < 2; ++f)
        for (int i = 0; i < moments + (f == 0 ? 0 : 0); ++i) {
            // Even moments go out and odd ones come in, so the chat alternates between the two
            // sides.
            const bool mine = i % 2 == 0;
            // The id joins friend and index and stays unique across both chats. Dates rise with i
            // in steps of ten minutes: with 200 moments the first is 120000 s old and the last 600
            // s.
            list.append(QJsonObject{{"id", QStringLiteral("M%1-%2").arg(f).arg(i)},
                                    {"sender", mine ? kMe : friendId(f)},
                                    {"recipient", mine ? friendId(f) : kMe},
                                    {"gesture", i % 3 ? "hug" : "wave"},
                                    {"text", QStringLiteral("moment %1, with a few words to wrap around").arg(i)},
                                    {"date", now - (moments - i) * 600.0}});
        }
    return {{"profile", QJsonObject{{"id", kMe}, {"name", "Me"}, {"avatar", QJsonObject{{"character", "human-1"}}}}},
            {"connections", connections},
            {"moments", list}};
}

// Members are built in the order declared, and later ones take references to earlier ones
// (secrets, store, auth, state), so reordering them would hand out references to objects not yet
// constructed.
struct World {
    SystemClock clock;
    QtTimers timers;
    MemorySecureStore secrets;
    SecureSessionStore store{secrets};
    AccountAuth auth{BackendConfig::at("http://127.0.0.1:9", "key"), store, clock, timers};
    // The factory returns an empty pointer, so the state gets no relay client from here; its data
    // comes in through setSnapshot.
    AppState state{auth, Catalogue::loadDefault(), [](TokenProvider) { return std::shared_ptr<RelayClient>(); }, clock, timers};
    MemoryPrefs prefs;
    DevicePrefs devicePrefs{prefs};
    Nav nav;
    AvatarStore avatars{[] { return std::shared_ptr<RelayClient>(); }, timers};
    QWidget window;
    HomeScreen *home = nullptr;
    Snapshot full = Snapshot::fromJson(snapshotJson(200));

    World()
    {
        AppServices services;
        services.clock = &clock;
        services.timers = &timers;
        services.state = &state;
        services.nav = &nav;
        services.devicePrefs = &devicePrefs;
        services.avatarStore = &avatars;
        window.resize(1040, 720);
        auto *column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        AvatarScope::place(window, &avatars);
        // The snapshot goes in before the screen is constructed, so the screen starts with the
        // friends and moments already present.
        AppStateTestAccess::setSnapshot(state, full);
        home = new HomeScreen(services, &window);
        column->addWidget(home);
        window.show();
        // Showing only queues work. Handling the events and painting once here keeps the window's
        // first paint out of the timed loops.
        QApplication::processEvents();
        window.repaint();
    }
};

// Made on the first call, which must come after QApplication exists because it holds widgets. It
// is never deleted, so no widget is torn down after the application has gone. The benchmarks share
// it, and each one selects the chat it needs.
World &world()
{
    static World *made = new World;
    return *made;
}

void BM_OpenChat(benchmark::State &bench)
{
    World &w = world();
    int which = 0;
    for (auto _ : bench) {
        // Two friends of 200 moments each, taken in turn: every open lays a full conversation out.
        w.state.select(friendId(which));
        // Runs the work the selection has queued, such as layout; repaint() then paints at once
        // instead of scheduling, so the paint falls inside the measured iteration.
        QApplication::processEvents();
        w.window.repaint();
        which = 1 - which;
    }
}
BENCHMARK(BM_OpenChat)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// Each iteration hands the state a complete snapshot that is one moment longer than the last: 401
// moments in the first, 440 in the fortieth. The chat with friend 0 is opened beforehand because
// the new moments come from that friend.
void BM_MomentArrives(benchmark::State &bench)
{
    World &w = world();
    w.state.select(friendId(0));
    QApplication::processEvents();
    w.window.repaint();
    QJsonObject json = snapshotJson(200);
    int next = 0;
    Snapshot current = w.full;
    for (auto _ : bench) {
        // Building and parsing the JSON stays off the clock; timing covers only the step from
        // setSnapshot to the finished paint.
        bench.PauseTiming();
        QJsonArray moments = json.value("moments").toArray();
        moments.append(QJsonObject{{"id", QStringLiteral("NEW-%1").arg(next++)},
                                   {"sender", friendId(0)},
                                   {"recipient", kMe},
                                   {"gesture", "wave"},
                                   {"text", "just arrived"},
                                   {"date", double(QDateTime::currentSecsSinceEpoch())}});
        json.insert("moments", moments);
        const Snapshot arrived = Snapshot::fromJson(json);
        bench.ResumeTiming();
        AppStateTestAccess::setSnapshot(w.state, arrived);
        QApplication::processEvents();
        w.window.repaint();
    }
}
// The fixed count also bounds the growth of the list, so every repetition covers the same range of
// lengths.
BENCHMARK(BM_MomentArrives)->Unit(benchmark::kMillisecond)->Iterations(40)->Repetitions(5)->ReportAggregatesOnly(true);

// Reads the VmRSS line that Linux gives in kB: "VmRSS: 204800 kB" loses its label, is split at the
// space and yields 204800 / 1024 = 200. An unreadable file or a missing line gives 0.
double residentMegabytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

// Registered last, so in a full run the figure includes whatever the earlier benchmarks left in
// the shared World.
void BM_ResidentAfterIdle(benchmark::State &bench)
{
    World &w = world();
    w.state.select(friendId(0));
    QApplication::processEvents();
    w.window.repaint();
    for (auto _ : bench) {
        QElapsedTimer idle;
        idle.start();
        while (idle.elapsed() < 30000) {
            // Returns as soon as no events are pending, so the sleep below keeps the wait from
            // spinning while timers still get their turn.
            QApplication::processEvents(QEventLoop::AllEvents, 50);
            QThread::msleep(20);
        }
    }
    bench.counters["resident_MB"] = residentMegabytes();
}
BENCHMARK(BM_ResidentAfterIdle)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    // Qt picks its platform when the application is constructed, so this must come first. A value
    // already set by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
