// The desktop companions offscreen at 1440 × 875: six companions (five friends and the user) at rest
// with the pointer still and the host's pointer watch on, as the share of one core the process uses
// over 20 s once idle motion has gone to sleep; and one overlay frame with a character playing a
// gesture, at device pixel ratios 1 and 2.

#include "app/companion/companion_controller.h"
#include "app/companion/companion_feed.h"
#include "app/companion/views/companion_overlay.h"
#include "app/shell/window_host.h"
#include "app/state/app_state.h"
#include "bench/app_state_access.h"
#include "zq_api/account_session.h"
#include "zq_core/device_prefs.h"
#include "zq_core/prefs.h"
#include "zq_core/secure_store.h"
#include "zq_motion/motion_budget.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QJsonArray>
#include <QThread>

#include <benchmark/benchmark.h>

#include <ctime>

using namespace zq;

namespace {

const QString kMe = QStringLiteral("AAAAAAAA-0000-4000-8000-000000000001");
// One character for each of the five friends, indexed without wrapping, so adding friends in World
// needs more entries here.
const QStringList kCharacters{"human-0", "fox", "cat", "otter", "human-3"};

// Pads the index to twelve digits: friendId(4) ends in 000000000004. The feed's event must carry
// the same id as the connection to belong to that friend.
QString friendId(int i)
{
    return QStringLiteral("BBBBBBBB-0000-4000-8000-%1").arg(i, 12, 10, QLatin1Char('0'));
}

// The host as the host program is: pointer moves come as events, and the pointer stays still.
class StillHost final : public WindowHost {
public:
    void bringToFront() override {}
    void setWindowHooks(std::function<void()>, std::function<void()>) override {}
    void destroy() override {}
    Box screenFrame() const override { return {0, 0, 1440, 900}; }
    // The frame less 25 units at the top, which leaves the 1440 × 875 that the window, the overlay
    // and the rendered image all use.
    Box screenArea() const override { return {0, 25, 1440, 875}; }
    // The same point on every call, so code that polls the position sees no movement either.
    std::optional<QPointF> cursor() const override { return QPointF(700, 400); }
    // Keeps the callback but never calls it, so the watch is on without any move being reported.
    // The returned function ends the watch; it captures this host and must not be called after the
    // host is gone. A second watch replaces the first.
    std::function<void()> watchPointerMoves(std::function<void()> moved) override
    {
        _moved = std::move(moved);
        return [this] { _moved = nullptr; };
    }

private:
    std::function<void()> _moved;
};

// Declaration order matters: the controller takes the host's address and the state takes
// references to auth, clock and timers, so those come first.
struct World {
    SystemClock clock;
    QtTimers timers;
    MemorySecureStore secrets;
    SecureSessionStore store{secrets};
    AccountAuth auth{BackendConfig::at("http://127.0.0.1:9", "key"), store, clock, timers};
    AppState state{auth, Catalogue::loadDefault(), [](TokenProvider) { return std::shared_ptr<RelayClient>(); }, clock, timers};
    MemoryPrefs prefs;
    DevicePrefs devicePrefs{prefs};
    CompanionFeed feed{timers};
    StillHost host;
    CompanionController controller{&host, timers};
    QWidget window;
    CompanionOverlay *overlay = nullptr;

    World()
    {
        QJsonArray connections;
        for (int i = 0; i < 5; ++i)
            connections.append(QJsonObject{{"id", friendId(i)},
                                           {"name", QStringLiteral("Friend %1").arg(i)},
                                           {"online", i % 2 == 0},
                                           {"avatar", QJsonObject{{"character", kCharacters[i]}}}});
        const QJsonObject json{
            {"profile", QJsonObject{{"id", kMe}, {"name", "Me"}, {"avatar", QJsonObject{{"character", "human-1"}}}}},
            {"connections", connections}};
        // State and controller are both prepared before the overlay is constructed from them.
        AppStateTestAccess::setSnapshot(state, Snapshot::fromJson(json));
        controller.init();
        controller.apply(DesiredWindow::overlay(false));
        window.resize(1440, 875);
        CompanionOverlay::Inputs in;
        in.controller = &controller;
        in.state = &state;
        in.devicePrefs = &devicePrefs;
        in.feed = &feed;
        overlay = new CompanionOverlay(in, &window);
        // No layout manages the overlay, so its size is set by hand and has to be kept equal to
        // the window's.
        overlay->setGeometry(0, 0, 1440, 875);
        window.show();
        QApplication::processEvents();
    }
};

// Created on first use, once QApplication exists, and never deleted. Both benchmarks share it, so
// an event added to the feed by one is still there for the next.
World &world()
{
    static World *made = new World;
    return *made;
}

// Processor time of the whole process, all threads included; time spent asleep adds nothing.
double cpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Keeps events and timers running for the given wall time. The 5 ms sleep stops the loop from
// spinning, which would otherwise be counted as the companions' own cost.
void runFor(int milliseconds)
{
    QElapsedTimer wall;
    wall.start();
    while (wall.elapsed() < milliseconds) {
        QApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(5);
    }
}

void BM_RestingCompanions(benchmark::State &bench)
{
    World &w = world();
    // Five friends and the user. With any other number the run is marked as an error and the
    // measuring loop is skipped, though the wait below still takes place.
    if (w.overlay->layout().characters.size() != 6)
        bench.SkipWithError("six companions expected");
    // Idle motion sleeps 30 s after the last wake; rest is measured after that.
    QElapsedTimer waited;
    waited.start();
    // Advances in steps of 200 ms until the budget sleeps; the limit of 40 s keeps the program
    // from hanging if something holds it awake.
    while (MotionBudget::instance().awake() && waited.elapsed() < 40000)
        runFor(200);
    for (auto _ : bench) {
        const double before = cpuSeconds();
        QElapsedTimer wall;
        wall.start();
        runFor(20000);
        // A share of one core: 0.5 CPU seconds over 20 s give 2.5 percent. Several busy threads
        // could take it above 100.
        bench.counters["cpu_percent"] = 100.0 * (cpuSeconds() - before) / (wall.elapsed() / 1000.0);
    }
}
// Registered before the gesture benchmark, so in a full run the companions are measured before any
// gesture is added to the shared feed.
BENCHMARK(BM_RestingCompanions)->Unit(benchmark::kSecond)->Iterations(1);

void BM_FrameWithGesture(benchmark::State &bench)
{
    World &w = world();
    const double ratio = double(bench.range(0));
    // The function runs anew for every ratio and repetition, so the event is added only when the
    // friend has none. The catalogue must contain "hug", as the result is dereferenced unchecked.
    if (!w.feed.eventFor(friendId(0)))
        w.feed.add(friendId(0), *w.state.catalogue().gesture("hug"), QStringLiteral("A big warm hug for you"), 3600);
    QApplication::processEvents();
    // At ratio 2 the image has 2880 × 1750 pixels; setting the ratio on it keeps the logical size
    // at 1440 × 875, so the overlay is drawn sharper rather than smaller.
    QImage frame(QSize(1440, 875) * ratio, QImage::Format_ARGB32_Premultiplied);
    frame.setDevicePixelRatio(ratio);
    for (auto _ : bench) {
        // The overlay is drawn over what the image holds, so without clearing, each frame would
        // blend with the one before.
        frame.fill(Qt::transparent);
        // Paints straight into the image, without the window's backing store. DrawChildren alone
        // leaves out the window background, so uncovered areas stay transparent.
        w.overlay->render(&frame, QPoint(), QRegion(), QWidget::DrawChildren);
        benchmark::DoNotOptimize(frame.constBits());
    }
}
BENCHMARK(BM_FrameWithGesture)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(10)->Repetitions(15)
    ->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char **argv)
{
    // Must precede QApplication, which reads the variable when it is constructed; a platform
    // chosen by the caller wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
