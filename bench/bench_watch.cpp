// The watch party in step: how far two members' players drift apart under message delays, in
// virtual time; the local backend's realtime service carrying 50 rooms of 4 members, on loopback;
// and one frame of the watch screen at 1440 × 900, offscreen.

#include "app/state/app_state.h"
#include "app/watch/views/curtains.h"
#include "app/watch/views/reaction_layer.h"
#include "app/watch/views/watch_screen.h"
#include "app/watch/views/watch_stage.h"
#include "app/watch/watch_center.h"
#include "zq_api/account_auth.h"
#include "zq_api/account_session.h"
#include "zq_api/realtime_client.h"
#include "zq_api/relay_client.h"
#include "zq_core/catalogue.h"
#include "zq_core/secure_store.h"
#include "zq_motion/frame_source.h"
#include "zq_motion/motion_budget.h"
#include "zq_testing/run_task.h"
#include "zq_testing/screen_harness.h"
#include "zq_watch/tests/fake_room_parts.h"
#include "zq_watch/tests/fake_rtc_stack.h"
#include "zq_watch/browser_player.h"
#include "zq_watch/watch_room.h"
#include "zq_watch/web_rtc_call.h"
#include "zq_core/timers.h"
#include "zq_core/virtual_time.h"
#include "zq_testing/local_backend.h"
#include "zq_watch/clock.h"
#include "zq_watch/sync.h"
#include "zq_watch/watch_player.h"
#include "bench/percentile.h"

#include <QApplication>
#include <QCoreApplication>
#include <QImage>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTimer>
#include <QUuid>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <vector>

using namespace zq;
using zq::testing::LocalBackend;
using zq::testing::TestUser;

namespace {

// Publishes the samples as counters beside the benchmark's own time, which for these benchmarks
// measures something else. With no samples each figure is 0.
void report(benchmark::State &state, const std::vector<double> &ms)
{
    state.counters["median_ms"] = percentile(ms, 0.5);
    state.counters["p95_ms"] = percentile(ms, 0.95);
    state.counters["p99_ms"] = percentile(ms, 0.99);
    // max_element returns the end iterator for an empty vector, which must not be dereferenced,
    // hence the test.
    state.counters["max_ms"] = ms.empty() ? 0 : *std::max_element(ms.begin(), ms.end());
    state.counters["samples"] = static_cast<double>(ms.size());
}

// ---- Drift under virtual time -------------------------------------------------------------------

// One-way delays of messages and replies: uniform in [low, high] ms, one in twenty 400 ms more.
class Delays {
public:
    // Keeps a reference to the caller's generator, so the delays come from the same seeded stream
    // as the run's other draws, and the generator must outlive this object.
    Delays(std::mt19937_64 &random, int low, int high) : _random(random), _spread(low, high), _late(0, 19) {}
    // A spread of 35 gives 35 ms, or 435 ms when the second draw is 0. Such a late message can be
    // overtaken by ones sent after it.
    int next() { return _spread(_random) + (_late(_random) == 0 ? 400 : 0); }

private:
    std::mt19937_64 &_random;
    std::uniform_int_distribution<int> _spread;
    std::uniform_int_distribution<int> _late;
};

// A fine player whose film starts 20 ms after it is told to play; seeking and pausing are at once.
class SimulatedPlayer final : public WatchPlayer {
public:
    explicit SimulatedPlayer(VirtualTime &time) : _time(time) {}

    // While playing, the position is the base plus the time since the film started; paused, it is
    // the base alone. With base 5000 and a start at 20 ms, the position at 120 ms is 5100. The
    // fraction is kept for measuring gaps, while position() rounds down to whole milliseconds.
    double exactPosition() const { return _playing ? _base + (ms() - _since) : _base; }

    bool ready() const override { return true; }
    std::optional<qint64> duration() const override { return std::nullopt; }
    qint64 position() const override { return static_cast<qint64>(std::floor(exactPosition())); }
    bool playing() const override { return _playing; }

    QCoro::Task<void> play() override
    {
        if (_playing)
            co_return;
        co_await _time.sleep(0.020);
        // Tested again after the wait, because an overlapping call may have started the film
        // meanwhile. Setting _since a second time would throw the position back.
        if (!_playing) {
            _since = ms();
            _playing = true;
        }
    }
    QCoro::Task<void> pause() override
    {
        // The base must be taken before _playing is cleared, since exactPosition() counts the time
        // run only while playing. Pausing twice leaves the base as it was.
        _base = exactPosition();
        _playing = false;
        co_return;
    }
    QCoro::Task<void> seek(qint64 position) override
    {
        // Base and start time move together, so a playing film runs on from the new position
        // without counting time from before the seek. Whether it plays is left alone.
        _base = static_cast<double>(position);
        _since = ms();
        co_return;
    }

private:
    double ms() const { return _time.now() * 1000.0; }

    VirtualTime &_time;
    bool _playing = false;
    double _base = 0;
    double _since = 0;
};

// One member: a local clock `offset` ms away from the server's, its clock estimate, engine and player.
struct SimulatedMember {
    // The clock and the sync engine call back through this, so a member must stay at one address:
    // don't copy or move it. The time and offset are declared before the clock because local()
    // reads both.
    SimulatedMember(VirtualTime &time, const QString &id, qint64 offset)
        : time(time)
        , offset(offset)
        , clock([this] { return local(); })
        , sync(clock, id, [this](const OrderedJson &message) { deliver(message.toJson()); })
        , player(time)
    {
    }

    // The 1e-3 ms added before rounding down makes up for floating-point error: a product such as
    // 100000122.9999999 still counts as millisecond 100000123.
    qint64 local() const { return static_cast<qint64>(std::floor(time.now() * 1000.0 + 1e-3)) + offset; }

    // Three timed calls of the ICE endpoint, each way delayed, as the room makes them on entry.
    void calibrate(Delays &delays)
    {
        QList<ClockSample> samples;
        for (int i = 0; i < 3; ++i) {
            // Sent and received are read on the member's own clock, the reply's time on the
            // server's, which has no offset. With offset 3000, server time 100000000 and delays of
            // 30 and 50 ms: sent 100003000, reply 100000030, received 100003080, round trip 0.08
            // s. As the two ways differ, the middle of the trip would put the offset at 3010, 10
            // ms out; the clock has to cope with such errors.
            const qint64 sent = local();
            time.advance(delays.next() / 1000.0);
            WatchIceReply reply;
            reply.ice.now = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(std::floor(time.now() * 1000.0 + 1e-3)));
            time.advance(delays.next() / 1000.0);
            const qint64 received = local();
            reply.roundTrip = (received - sent) / 1000.0;
            samples.append(ClockSample::fromIce(reply, received));
        }
        clock.calibrate(samples);
    }

    // Carries one message to the other member as JSON text, parsed afresh on arrival. Each message
    // draws its own delay, so order isn't kept: one delayed 430 ms arrives after one sent 100 ms
    // later with a delay of 50. Both other and delays must be set before the engine sends
    // anything.
    void deliver(const QByteArray &json)
    {
        const int delay = delays->next();
        SimulatedMember *to = other;
        time.singleShot(delay / 1000.0, [to, json] {
            [[maybe_unused]] auto receiving = to->sync.receive(QJsonDocument::fromJson(json).object());
        });
    }

    VirtualTime &time;
    qint64 offset;
    ServerClock clock;
    WatchSync sync;
    SimulatedPlayer player;
    // Borrowed pointers, set by simulate() once both members exist, since each member has to point
    // at the other.
    SimulatedMember *other = nullptr;
    Delays *delays = nullptr;
};

// One seeded run of 10 minutes; appends |position A − position B| every 100 ms from 2 s after each change.
void simulate(unsigned seed, int low, int high, std::vector<double> &gaps)
{
    // The source of each random draw in the run, so a seed repeats its clocks, delays and changes.
    // Adding, removing or moving a draw alters those that follow it.
    std::mt19937_64 random(seed);
    Delays delays(random, low, high);
    VirtualTime time(100000.0);
    std::uniform_int_distribution<qint64> skew(-5000, 5000);
    const qint64 offsetA = skew(random);
    SimulatedMember ada(time, QStringLiteral("ADA"), offsetA);
    SimulatedMember bo(time, QStringLiteral("BO"), offsetA - 3000); // the clocks differ by 3 s
    ada.other = &bo;
    bo.other = &ada;
    ada.delays = bo.delays = &delays;

    // Calibrating moves the shared virtual time on, so it is done before the ticks and changes are
    // scheduled. Bo's three calls begin where Ada's ended, and each presence time is read from the
    // member's own fresh estimate.
    ada.calibrate(delays);
    const qint64 adaSince = ada.clock.now();
    bo.calibrate(delays);
    const qint64 boSince = bo.clock.now();
    for (SimulatedMember *member : {&ada, &bo}) {
        // Both engines get the same list, so they start from the same view of who is present and
        // since when.
        member->sync.setPresent({{QStringLiteral("ADA"), adaSince}, {QStringLiteral("BO"), boSince}});
        // Nothing waits for the returned task; whatever it still has to do goes on as virtual time
        // is advanced below.
        [[maybe_unused]] auto attaching = member->sync.attach(&member->player);
        member->sync.start();
        // Each room ticks every second, at its own phase.
        const double phase = std::uniform_real_distribution<double>(0, 1)(random);
        time.singleShot(phase, [member, &time] {
            time.periodic(1.0, [member] { [[maybe_unused]] auto ticking = member->sync.tick(); });
        });
    }

    const double start = time.now();
    constexpr double kLength = 600;
    constexpr double kEvery = 120;
    std::uniform_int_distribution<int> who(0, 1);
    std::uniform_int_distribution<int> what(0, 2);
    std::uniform_int_distribution<qint64> where(0, 2 * 3600 * 1000);
    // Schedules five changes, at 0, 120, 240, 360 and 480 s, before time moves on from start. The
    // first is always play, so the film is running for what follows. A target is drawn even for
    // play and pause, where it goes unused.
    for (int k = 0; k * kEvery < kLength; ++k) {
        SimulatedMember *changer = who(random) == 0 ? &ada : &bo;
        const int action = k == 0 ? 2 : what(random);
        const qint64 target = where(random);
        time.singleShot(start + k * kEvery - time.now(), [changer, action, target] {
            QCoro::Task<void> change = action == 0 ? changer->sync.seek(target) : action == 1 ? changer->sync.pause() : changer->sync.play();
            Q_UNUSED(change);
        });
    }
    // 6000 steps of 0.1 s; the 1e-9 keeps rounding from dropping the last one.
    for (int step = 1; step * 0.1 <= kLength + 1e-9; ++step) {
        // Advances to a time worked out from the start rather than by a fixed 0.1 s, so rounding
        // errors don't add up over the steps.
        time.advance(start + step * 0.1 - time.now());
        // Time since the latest change. The added 1e-9 keeps a step that falls on a change from
        // reading as almost 120 instead of 0, which would count a gap just as the change happens.
        const double since = std::fmod(step * 0.1 + 1e-9, kEvery);
        // Gives the members 2 s to follow a change. Each stretch of 120 s yields 1180 samples,
        // from 2.0 to 119.9 s, so a run adds 5900.
        if (since >= 2.0 - 1e-9)
            gaps.push_back(std::fabs(ada.player.exactPosition() - bo.player.exactPosition()));
        // Once per virtual second, so events posted by the engines and players are delivered here
        // and don't pile up.
        if (step % 10 == 0)
            QCoreApplication::sendPostedEvents();
    }
    // Both engines are closed while both members are still alive, as either may still refer to the
    // other; the posted events are then delivered before anything is destroyed.
    ada.sync.close();
    bo.sync.close();
    QCoreApplication::sendPostedEvents();
}

// The result is in the counters, which hold the drift in milliseconds of virtual time. The
// benchmark's own time merely tells how long the simulation took. Fifty seeds give 295,000
// samples.
void BM_DriftBetweenTwoMembers(benchmark::State &state)
{
    const int low = static_cast<int>(state.range(0));
    const int high = static_cast<int>(state.range(1));
    std::vector<double> gaps;
    for (auto _ : state) {
        gaps.clear();
        for (unsigned seed = 1; seed <= 50; ++seed)
            simulate(seed, low, high, gaps);
    }
    report(state, gaps);
}
// Each pair is the low and high bound of the one-way delay in milliseconds, read back through
// range(0) and range(1).
BENCHMARK(BM_DriftBetweenTwoMembers)->Args({10, 80})->Args({20, 150})->Iterations(1)->Unit(benchmark::kMillisecond);

// ---- The backend's realtime service on loopback -----------------------------------------------------

constexpr int kRooms = 50;
constexpr int kMembers = 4;
// Also sets the timers' interval as 1000 / kPerSecond in whole milliseconds, so it should divide
// 1000 evenly.
constexpr int kPerSecond = 10;
// Together: 50 × 4 × 10 × 10 = 20,000 messages sent, each due at the 3 other members, so 60,000
// deliveries.
constexpr int kSeconds = 10;

// Runs the event loop until the condition holds or the limit passes. It doesn't say which of the
// two happened, so a caller that cares has to test the condition again.
void pumpUntil(const std::function<bool()> &done, int limitMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < limitMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
}

// Held through a unique_ptr in Rooms, because the subscribe callback keeps the peer's address,
// which has to stay the same while the vector grows.
struct Peer {
    QString member;
    std::unique_ptr<RealtimeClient> client;
    RealtimeChannel *channel = nullptr;
    bool joined = false;
    int sent = 0;
};

// The order matters at the end: peers are destroyed first, then the timers their clients use, then
// the backend, so clients close while the server is still there.
struct Rooms {
    std::unique_ptr<LocalBackend> backend;
    QtTimers timers;
    std::vector<std::unique_ptr<Peer>> peers;
};

// Builds the rooms through the backend's own calls: in each, member 0 befriends the others, starts
// a party and invites them, and they join. Then each member opens a realtime client and subscribes
// to the party's channel.
std::unique_ptr<Rooms> makeRooms()
{
    auto rooms = std::make_unique<Rooms>();
    rooms->backend = std::make_unique<LocalBackend>();
    LocalBackend &backend = *rooms->backend;
    for (int r = 0; r < kRooms; ++r) {
        std::vector<TestUser> members;
        for (int m = 0; m < kMembers; ++m)
            members.push_back(backend.createRegisteredUser(QStringLiteral("Room %1 member %2").arg(r).arg(m)));
        QJsonArray invite;
        for (int m = 1; m < kMembers; ++m) {
            backend.makeFriends(members[0], members[m]);
            invite.append(members[m].id);
        }
        // The id is in upper case in the request body and the channel's name, but in lower case in
        // the path of the answer. Presence keys are upper-case user ids.
        const QString party = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        backend.relay(members[0], "POST", QStringLiteral("v2/watch"), {{QStringLiteral("id"), party}, {QStringLiteral("invite"), invite}});
        for (int m = 1; m < kMembers; ++m)
            backend.relay(members[m], "POST", QStringLiteral("v2/watch/") + party.toLower() + QStringLiteral("/respond"),
                          {{QStringLiteral("decision"), QStringLiteral("join")}});
        for (const TestUser &user : members) {
            auto peer = std::make_unique<Peer>();
            peer->member = user.id.toUpper();
            peer->client = std::make_unique<RealtimeClient>(RealtimeClient::endpointFor(backend.baseUrl()), backend.publishableKey(), rooms->timers);
            // The token is given before subscribing, so the client has it when it joins the
            // channel.
            [[maybe_unused]] auto authorised = peer->client->setAuth(user.accessToken);
            RealtimeChannelConfig config;
            config.presenceKey = peer->member;
            peer->channel = peer->client->channel(QStringLiteral("watch:") + party, config);
            Peer *held = peer.get();
            peer->channel->subscribe([held](RealtimeStatus status, const QString &) {
                if (status == RealtimeStatus::subscribed)
                    held->joined = true;
            });
            rooms->peers.push_back(std::move(peer));
        }
    }
    // Waits at most 60 s and returns the rooms even if some member hasn't joined; the benchmark
    // checks for that itself.
    pumpUntil([&] { return std::all_of(rooms->peers.begin(), rooms->peers.end(), [](const auto &p) { return p->joined; }); }, 60000);
    return rooms;
}

void BM_RealtimeRooms(benchmark::State &state)
{
    static std::unique_ptr<Rooms> rooms;
    if (!rooms)
        rooms = makeRooms();
    // Taken before the measured loop, since a missing member would otherwise show up as lost
    // messages.
    const bool allJoined = std::all_of(rooms->peers.begin(), rooms->peers.end(), [](const auto &p) { return p->joined; });
    QElapsedTimer clock;
    clock.start();
    std::vector<double> latencies;
    // Room for the full 60,000 deliveries, so the vector doesn't grow and copy while latencies are
    // being taken.
    latencies.reserve(kRooms * kMembers * kPerSecond * kSeconds * (kMembers - 1));
    qint64 delivered = 0;
    for (const auto &peer : rooms->peers) {
        // The callbacks refer to this function's locals, so the channels must not outlive it; the
        // reset at the end sees to that.
        peer->channel->onBroadcast(QStringLiteral("m"), [&](const QJsonObject &payload) {
            // Senders and receivers share one process and one clock, so the difference is the true
            // delay. Sent at 250,000,000 ns and received at 253,500,000 ns gives 3.5 ms.
            latencies.push_back((clock.nsecsElapsed() - payload.value(QLatin1String("sent")).toInteger()) / 1e6);
            ++delivered;
        });
    }
    for (auto _ : state) {
        if (!allJoined) {
            state.SkipWithError("not every member joined");
            break;
        }
        const qint64 begun = clock.nsecsElapsed();
        std::vector<std::unique_ptr<QTimer>> senders;
        // One timer per member. Starts are staggered by i × 100 / 200 ms in whole numbers: 0 for
        // the first member, 99 for the last, so the messages don't leave in bursts of 200.
        for (size_t i = 0; i < rooms->peers.size(); ++i) {
            Peer *peer = rooms->peers[i].get();
            auto timer = std::make_unique<QTimer>();
            timer->setTimerType(Qt::PreciseTimer);
            timer->setInterval(1000 / kPerSecond);
            QTimer *raw = timer.get();
            QObject::connect(raw, &QTimer::timeout, [peer, raw, &clock] {
                peer->channel->broadcast(QStringLiteral("m"), OrderedJson::object({{QStringLiteral("t"), QStringLiteral("bench")},
                                                                                   {QStringLiteral("seq"), peer->sent},
                                                                                   {QStringLiteral("sent"), clock.nsecsElapsed()},
                                                                                   {QStringLiteral("from"), peer->member}}));
                // The count includes the message just sent, so the timer stops after exactly 100.
                if (++peer->sent == kPerSecond * kSeconds)
                    raw->stop();
            });
            // Spread over the first interval, as members' timers would be.
            QTimer::singleShot(static_cast<int>(i * (1000 / kPerSecond) / rooms->peers.size()), raw, [raw] { raw->start(); });
            senders.push_back(std::move(timer));
        }
        const qint64 expected = qint64(kRooms) * kMembers * kPerSecond * kSeconds * (kMembers - 1);
        // Sending takes about 10 s, which leaves some 15 s for stragglers. What hasn't arrived by
        // then counts as lost.
        pumpUntil([&] { return delivered >= expected; }, (kSeconds + 15) * 1000);
        state.SetIterationTime((clock.nsecsElapsed() - begun) / 1e9);
        state.counters["sent"] = static_cast<double>(kRooms * kMembers * kPerSecond * kSeconds);
        state.counters["delivered"] = static_cast<double>(delivered);
        state.counters["lost"] = static_cast<double>(expected - delivered);
    }
    report(state, latencies);
    // Destroys the clients while the latencies, the counter and the clock are still alive. The
    // static pointer would otherwise keep callbacks that refer to dead locals. A later call builds
    // fresh rooms, with each peer's count at 0.
    rooms.reset();
}
BENCHMARK(BM_RealtimeRooms)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// ---- One frame of the watch screen ---------------------------------------------------------------

// Ada's app in a full party of eight on the local backend: the real room with a fake channel, player
// and call stack, the screen's motion on virtual time so every frame is one thirtieth of a second.
struct Theatre {
    static constexpr int kFriends = 7;

    // Members are initialised from top to bottom, and later ones use earlier ones: config needs
    // the backend, auth needs config, store, clock and timers, frames and budget need ui. Keep the
    // order when adding one.
    std::unique_ptr<LocalBackend> backend = std::make_unique<LocalBackend>();
    SystemClock clock;
    QtTimers timers;
    BackendConfig config = BackendConfig::at(backend->baseUrl(), backend->publishableKey());
    MemorySecureStore secrets;
    SecureSessionStore store{secrets};
    AccountAuth auth{config, store, clock, timers};
    std::unique_ptr<AppState> state;
    VirtualTime roomTime{double(QDateTime::currentSecsSinceEpoch())};
    VirtualTime ui;
    // Thirty frames a second, matching the steps of 1/30 s by which the benchmark advances ui.
    TimerFrameSource frames{ui, 30};
    MotionBudget budget{ui};
    zq::testing::FakeRtcStack stack;
    // Borrowed: the room owns both fakes. They are null until the room factory has run, so react()
    // and the presence call need a started party.
    zq::testing::FakeLink *link = nullptr;
    zq::testing::FakeVideo *video = nullptr;
    std::unique_ptr<WatchCenter> center;
    QStringList members;
    QTemporaryDir films;
    QString film = films.filePath(QStringLiteral("night.mp4"));
    WatchScreen *screen = nullptr;
    // Declared last, so destroyed first, taking its child screen with it while the room, the state
    // and the clocks the screen refers to still exist.
    QWidget window;

    Theatre()
    {
        zq::testing::ScreenHarness::useFixedFonts();
        const TestUser ada = backend->createRegisteredUser(QStringLiteral("Ada"));
        QList<TestUser> friends;
        const QStringList names{"Bo", "Cy", "Dee", "Eli", "Fay", "Gus", "Hal"};
        for (const QString &name : names) {
            friends.append(backend->createRegisteredUser(name));
            backend->makeFriends(ada, friends.last());
        }
        auto factory = [this](TokenProvider tokens) {
            return std::make_shared<RelayClient>(config, clock, timers, QStringLiteral("Bench"),
                                                 QStringLiteral("00112233445566778899aabbccddeeff"), std::move(tokens));
        };
        state = std::make_unique<AppState>(auth, Catalogue::loadDefault(), factory, clock, timers);
        // The order counts: the friendships are made on the backend first, then the state is
        // started, then Ada signs in.
        zq::testing::runTask(state->start());
        zq::testing::runTask(state->signIn(ada.email, ada.password));
        RoomFactory rooms = [this](const WatchParty &party, const QString &me, std::shared_ptr<RelayClient> relay) {
            auto channel = std::make_unique<zq::testing::FakeLink>();
            // The raw pointer is taken before the fake is moved into the room, as the unique_ptr
            // is empty afterwards. The same goes for the player below.
            link = channel.get();
            auto player = std::make_unique<zq::testing::FakeVideo>();
            video = player.get();
            // The file on disk is created empty, so the fake player has to be told the film's
            // length.
            video->lengths.insert(film, 5400000);
            return std::make_shared<WatchRoom>(party, me, relay, std::move(channel), std::make_unique<WebRtcCall>(me, &stack, &roomTime),
                                               std::move(player), nullptr, roomTime, roomTime);
        };
        center = std::make_unique<WatchCenter>(nullptr, nullptr, rooms, []() -> QCoro::Task<void> { co_return; }, *state, roomTime);
        // Each lookup is dereferenced straight away, so the state must know the friends by this
        // point.
        QList<Profile> invited;
        for (const TestUser &user : friends)
            invited.append(*state->personById(user.id));
        // Runs the room factory, so the room, link and video can be used from here on.
        zq::testing::runTask(center->startWith(invited));
        WatchRoom &room = *center->room();
        QMap<QString, qint64> presence;
        // Ada has to be at index 0: react() skips that place when it picks a sender.
        members.append(ada.id.toUpper());
        for (const TestUser &user : friends)
            members.append(user.id.toUpper());
        for (int i = 0; i < members.size(); ++i)
            presence.insert(members.at(i), 1000 + i);
        // Reports everyone as present, with times from 1000 for Ada to 1007 for the last friend,
        // so no two members have the same one.
        link->presence(presence);
        QCoreApplication::processEvents();

        window.resize(1440, 900);
        screen = new WatchScreen(CouchServices{*center, *state, MotionServices{ui, ui, frames, budget}, false}, room, &window);
        screen->setGeometry(0, 0, 1440, 900);
        window.show();
        zq::testing::ScreenHarness::settle(&window);
        // The player is a fake; the room wants the file to exist.
        QFile(film).open(QIODevice::WriteOnly);
        zq::testing::runTask(room.chooseFile(film, QStringLiteral("Night at the Pier")));
        zq::testing::runTask(room.togglePlay());
        QCoreApplication::processEvents();
    }

    // A reaction from the next member in turn, or always from the first friend.
    void react(int n, bool oneSender = false)
    {
        // With eight members the index runs from 1 to 7 and starts over: n = 6 gives 7, n = 7
        // gives 1. Ada, at 0, is never the sender.
        const QString from = members.at(oneSender ? 1 : 1 + n % (members.size() - 1));
        const QStringList &emojis = watchReactions();
        link->message(QJsonObject{{"t", "react"}, {"from", from}, {"e", emojis.at(n % emojis.size())}});
    }
};

// A frame as the app paints it: the motion moves on by one thirtieth of a second and the window
// repaints what changed (the seats, the lights, the moving curtains, the rising reactions). Also
// reported: the whole screen painted afresh. Argument 0: the reactions come from all seven friends
// in turn, so every friend's character plays a gesture; 1: all from one friend.
void BM_WatchScreenFrame(benchmark::State &bench)
{
    const bool oneSender = bench.range(0) == 1;
    Theatre theatre;
    Curtains *curtains = theatre.screen->stage()->curtains();
    std::vector<double> ms;
    int n = 0;
    // Thirty reactions in the air before measuring: one every 0.08 s keeps thirty rising.
    for (; n < 60; ++n) {
        theatre.react(n, oneSender);
        QCoreApplication::processEvents();
        theatre.ui.advance(0.08);
        QCoreApplication::processEvents();
    }
    QElapsedTimer clock;
    int frameNumber = 0;
    double rising = 0;
    for (auto _ : bench) {
        // The curtains keep moving: they close and open again every 1.4 s.
        if (frameNumber % 42 == 0)
            curtains->setOpen(!curtains->isOpen());
        // Every second frame is 15 reactions a second. n carries on from the warm-up, so the turns
        // of senders and emojis aren't broken.
        if (frameNumber % 2 == 0)
            theatre.react(n++, oneSender);
        // Delivers what the curtains and the reaction have posted before the clock starts, so that
        // work isn't charged to the frame.
        QCoreApplication::sendPostedEvents();
        ++frameNumber;
        clock.start();
        // The measured part: advancing moves the animations, and handling events then repaints
        // what they changed.
        theatre.ui.advance(1.0 / 30);
        QCoreApplication::processEvents();
        ms.push_back(clock.nsecsElapsed() / 1e6);
        // Summed over the frames and divided by their number below, to show how many reactions the
        // screen really carried on average.
        rising += double(theatre.screen->reactions()->drawn().size());
    }
    report(bench, ms);
    bench.counters["rising"] = rising / std::max<size_t>(1, ms.size());

    // The whole screen painted afresh, moving on as above.
    QImage frame(1440, 900, QImage::Format_ARGB32_Premultiplied);
    std::vector<double> full;
    for (int i = 0; i < 120; ++i) {
        if (i % 2 == 0)
            theatre.react(n++, oneSender);
        QCoreApplication::processEvents();
        theatre.ui.advance(1.0 / 30);
        // Lets the window do its own repaint before the clock starts, so the figure holds just the
        // explicit render into the image.
        QCoreApplication::processEvents();
        clock.start();
        QPainter painter(&frame);
        theatre.screen->render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
        // Ended before the clock is read, so that finishing the painting counts too.
        painter.end();
        full.push_back(clock.nsecsElapsed() / 1e6);
    }
    bench.counters["full_median_ms"] = percentile(full, 0.5);
    bench.counters["full_p95_ms"] = percentile(full, 0.95);
    // An optional breakdown on stderr: the mean cost of each visible widget, for finding out which
    // part makes a frame slow.
    if (qEnvironmentVariableIsSet("ZQ_WATCH_PARTS")) {
        for (QWidget *part : theatre.screen->findChildren<QWidget *>()) {
            if (!part->isVisible())
                continue;
            QElapsedTimer t;
            t.start();
            for (int i = 0; i < 30; ++i) {
                QPainter painter(&frame);
                // Painted where it sits on the screen, children included. A parent's figure
                // therefore contains those of its visible children, and the figures must not be
                // added up.
                part->render(&painter, part->mapTo(theatre.screen, QPoint()), QRegion(), QWidget::DrawChildren);
            }
            // Nanoseconds over 30 renders, divided by 30e6, give milliseconds per render:
            // 45,000,000 ns is 1.5 ms. Parts at 0.3 ms or less are left out.
            if (t.nsecsElapsed() / 30e6 > 0.3)
                fprintf(stderr, "%s %s %.2f ms\n", part->metaObject()->className(), qPrintable(part->accessibleName()), t.nsecsElapsed() / 30e6);
        }
    }
}
// 600 frames are 20 s of motion. The argument picks the senders of the reactions.
BENCHMARK(BM_WatchScreenFrame)->Arg(0)->Arg(1)->Iterations(600)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // A platform set by the caller is kept. Both variables have to be in place before the
    // QApplication is built, as Qt reads the platform then.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // A window repaints as soon as it is asked to, so a frame's painting happens inside its measure.
    qputenv("QT_QPA_UPDATE_IDLE_TIME", "0");
    // Qt takes its own options out of argv first and the benchmark library takes its own next, so
    // whatever remains is unknown to both and ends the program with 1.
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
