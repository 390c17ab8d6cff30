// Friends and circles screens:
// - BM_OpenCircleChat: a circle chat of 200 moments, from selecting the circle to its first paint
//   (the view made, laid out and drawn once), in a window at its usual size.
// - BM_ScreensMemory: every screen of the friends, circles, reminders and first-run area opened once
//   with 20 friends, 10 circles and 10 requests; the counter "resident_mb" is the process's resident
//   memory afterwards.

#include "app/friends/views/add_friend_panel.h"
#include "app/friends/views/circle_chat.h"
#include "app/friends/views/circle_editor.h"
#include "app/friends/views/circles_section.h"
#include "app/friends/views/requests_section.h"
#include "app/intro/views/intro_tour.h"
#include "app/intro/views/name_prompt.h"
#include "app/reminders/views/reminder_popups.h"
#include "app/services/central_state_of.h"
#include "app/services/reminder_center.h"
#include "app/state/app_state.h"
#include "app/ui/controls/sheet.h"
#include "app/ui/theme.h"
#include "zq_api/backend_config.h"
#include "zq_core/prefs.h"
#include "zq_core/secure_store.h"
#include "zq_core/virtual_time.h"
#include "zq_motion/motion_budget.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <memory>

namespace zq {

// The benchmark's way to put a snapshot in place, as a sync would.
struct AppStateTestAccess {
    // Assigns the member directly, without going through any method of AppState.
    static void setSnapshot(AppState &state, const Snapshot &snapshot) { state._snapshot = snapshot; }
};

} // namespace zq

namespace {

using namespace zq;

// Puts kind in front and pads n to twelve digits: "cccccccc" and 1 give
// cccccccc-0000-4000-8000-000000000001. The same pair gives the same id again, which is how the
// records in crowd refer to each other and how a benchmark names a circle.
QString idOf(const char *kind, int n)
{
    return QStringLiteral("%1-0000-4000-8000-%2").arg(QLatin1String(kind)).arg(n, 12, 10, QLatin1Char('0'));
}

QJsonObject person(const QString &id, const QString &name)
{
    return QJsonObject{{QStringLiteral("id"), id}, {QStringLiteral("name"), name}};
}

// 20 friends, 10 circles (the first with `moments` moments) and 10 requests.
Snapshot crowd(int moments)
{
    const QString me = idOf("aaaaaaaa", 0);
    QJsonArray friends, circles, groupMoments, requests;
    for (int i = 1; i <= 20; ++i)
        friends.append(person(idOf("bbbbbbbb", i), QStringLiteral("Friend %1").arg(i)));
    for (int c = 1; c <= 10; ++c) {
        QJsonArray members{me};
        // Circle 1 gets friends 3 to 6 and circle 10 gets friends 12 to 15, so every circle has
        // four different friends besides me, all among the twenty above.
        for (int i = 1; i <= 4; ++i)
            members.append(idOf("bbbbbbbb", (c + i) % 20 + 1));
        // isOwner holds for even numbers, so half of the circles are owned and the first is not.
        circles.append(QJsonObject{{QStringLiteral("id"), idOf("cccccccc", c)},
                                   {QStringLiteral("name"), QStringLiteral("Circle %1").arg(c)},
                                   {QStringLiteral("members"), members},
                                   {QStringLiteral("isOwner"), c % 2 == 0}});
    }
    for (int m = 0; m < moments; ++m) {
        groupMoments.append(QJsonObject{{QStringLiteral("id"), idOf("dddddddd", m)},
                                        {QStringLiteral("circle"), idOf("cccccccc", 1)},
                                        {QStringLiteral("sender"), m % 3 == 0 ? me : idOf("bbbbbbbb", m % 4 + 3)},
                                        {QStringLiteral("gesture"), QStringLiteral("wave")},
                                        {QStringLiteral("text"), QStringLiteral("Moment number %1, a few words long").arg(m)},
                                        {QStringLiteral("date"), 1'700'000'000.0 + m}});
    }
    for (int r = 1; r <= 10; ++r) {
        // Odd requests come from the other person to me and even ones go the other way, which
        // makes five of each direction.
        const QJsonObject other = person(idOf("eeeeeeee", r), QStringLiteral("Asker %1").arg(r));
        requests.append(QJsonObject{{QStringLiteral("id"), idOf("ffffffff", r)},
                                    {QStringLiteral("direction"), r % 2 ? QStringLiteral("incoming") : QStringLiteral("outgoing")},
                                    {QStringLiteral("sender"), r % 2 ? other : person(me, QStringLiteral("Me"))},
                                    {QStringLiteral("recipient"), r % 2 ? person(me, QStringLiteral("Me")) : other}});
    }
    // The friends array also serves as groupPeople, so each circle member other than me has a
    // named entry there.
    return Snapshot::fromJson(QJsonObject{{QStringLiteral("profile"), person(me, QStringLiteral("Me"))},
                                          {QStringLiteral("connections"), friends},
                                          {QStringLiteral("circles"), circles},
                                          {QStringLiteral("groupPeople"), friends},
                                          {QStringLiteral("groupMoments"), groupMoments},
                                          {QStringLiteral("requests"), requests}});
}

// One signed-out central state with a snapshot in place: the screens read it as after a sync.
struct World {
    explicit World(int moments)
        : config(BackendConfig::at(QStringLiteral("http://127.0.0.1:9"), QStringLiteral("key"))), store(secrets),
          auth(config, store, time, time),
          state(auth, Catalogue::loadDefault(), [](TokenProvider) { return nullptr; }, time, time)
    {
        AppStateTestAccess::setSnapshot(state, crowd(moments));
        window.resize(900, 720);
        theme().apply(&window);
    }
    // The order of these members matters: store is built on secrets, auth on config, store and
    // time, and state on auth and time. The window comes last and is therefore destroyed first, so
    // widgets still parented to it go before the state they refer to.
    VirtualTime time;
    BackendConfig config;
    MemorySecureStore secrets;
    SecureSessionStore store;
    AccountAuth auth;
    AppState state;
    QWidget window;
};

// Delivers the posted events first, so that pending layout requests are settled before drawing. It
// then renders straight into an image instead of waiting for a paint event; at ratio 2 a widget of
// 620 × 720 fills 1240 × 1440 pixels.
void firstPaint(QWidget *widget)
{
    widget->show();
    QCoreApplication::sendPostedEvents();
    QImage image(widget->size() * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(Qt::transparent);
    widget->render(&image);
    benchmark::DoNotOptimize(image.bits());
}

void BM_OpenCircleChat(benchmark::State &run)
{
    World world(200);
    world.window.show();
    const QString circle = idOf("cccccccc", 1);
    for (auto _ : run) {
        world.state.selectCircle(circle);
        // The selected circle is dereferenced unchecked, so the id selected above must exist in
        // the snapshot.
        auto *chat = new CircleChat(world.state, *world.state.selectedCircle(), &world.window);
        chat->setGeometry(280, 0, 620, 720);
        firstPaint(chat);
        // The check and the teardown stay outside the measured time.
        run.PauseTiming();
        // Expects at least one child widget per moment, so that a chat left empty is reported as
        // an error and not as a fast result.
        if (chat->findChildren<QWidget *>().size() < 200)
            run.SkipWithError("the moments were not shown");
        // The chat is gone before the selection is cleared, so it cannot react to that change; the
        // next iteration again starts with no circle selected.
        delete chat;
        world.state.selectCircle(QString());
        // No event loop runs here, so objects given to deleteLater are removed by this explicit
        // flush and do not pile up over the iterations.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        run.ResumeTiming();
    }
}
BENCHMARK(BM_OpenCircleChat)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// Reads the VmRSS line, whose value is in kB: "VmRSS: 204800 kB" gives 200. A result of 0 means
// the figure was not available, as on a system without this file.
double residentMegabytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0;
}

void BM_ScreensMemory(benchmark::State &run)
{
    World world(200);
    world.window.show();
    // These helpers are declared outside the loop and outlive the screens, which are handed
    // references to them and are deleted within each iteration.
    MemoryPrefs prefs;
    CentralStateOf<AppState> central(world.state);
    ReminderCenter center(prefs, central, world.time, world.time);
    center.wakeMotion = [] {};
    TimerFrameSource frames(world.time, 30);
    MotionBudget budget(world.time);
    const MotionServices motion{world.time, world.time, frames, budget};
    for (auto _ : run) {
        std::vector<QWidget *> screens{
            new AddFriendPanel(world.state, world.time, &world.window),
            new RequestsSection(world.state, &world.window),
            new CirclesSection(world.state, {}, &world.window),
            new CircleChat(world.state, world.state.snapshot()->circles[0], &world.window),
            new ReminderPopups(center, world.state, motion, &world.window),
            new NamePrompt(world.state, &world.window),
            new IntroTour(motion, world.time, false, &world.window),
        };
        // Added once ReminderPopups exists and before it is painted. The same three ids return in
        // every iteration, so the loop further down clears them.
        for (int i = 1; i <= 3; ++i)
            center.add({QStringLiteral("me-%1").arg(i), QDateTime::fromSecsSinceEpoch(0), QStringLiteral("Stretch"), std::nullopt});
        for (QWidget *screen : screens) {
            screen->resize(world.window.size());
            firstPaint(screen);
        }
        showCircleEditor(&world.window, world.state, world.state.snapshot()->circles[1]);
        QCoreApplication::sendPostedEvents();
        // The editor call hands back no sheet here, so it is looked up among the window's
        // descendants. The list is complete before the first finish, so closing a sheet does not
        // disturb the iteration.
        for (Sheet *sheet : world.window.findChildren<Sheet *>()) {
            firstPaint(sheet);
            sheet->finish(Sheet::cancelled);
        }
        // The window would otherwise keep these children until the World ends, and each iteration
        // would add another set to the memory figure.
        for (QWidget *screen : screens)
            delete screen;
        // The list is read afresh each time, and the loop ends only because done takes the
        // reminder out of due.
        while (!center.due().isEmpty())
            center.done(center.due()[0]);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Read after the last iteration, when the screens are deleted but the World and its snapshot
    // are still alive.
    run.counters["resident_mb"] = residentMegabytes();
}
BENCHMARK(BM_ScreensMemory)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // Has to be set before QApplication is constructed, since that is when the platform plugin is
    // chosen. A value set by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Loaded before any benchmark runs, so loading is not timed as part of a first paint.
    theme().loadFonts();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
