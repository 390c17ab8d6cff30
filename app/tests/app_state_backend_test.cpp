// Two computers signed in as two friends, each with its own AppState, against the real local
// backend in real time.

#include "state_test_support.h"

#include "app/tests/app_on_backend.h"

#include "app/state/last_seen.h"
#include "zq_api/failure.h"
#include "zq_core/prefs.h"
#include "zq_core/timers.h"
#include "zq_testing/local_backend.h"
#include "zq_testing/real_time.h"

#include <QDateTime>
#include <QElapsedTimer>

#include <gtest/gtest.h>

using namespace zq;
using namespace zq::testing;
using namespace zq::statetest;

namespace {

// Real time, alive for the whole process: a poll still out after a test ends may still touch them.
using zq::testing::realClock;
using zq::testing::realTimers;

// One computer: its keychain and preferences outlive the app running on it, so it can restart.
struct Computer {
    MemorySecureStore secrets;
    MemoryPrefs prefs;
};

// The app running on a computer.
class App : public AppOnBackend {
public:
    App(LocalBackend &backend, Computer &computer, std::shared_ptr<int> clients)
        : AppOnBackend(BackendConfig::at(backend.baseUrl(), backend.publishableKey()), &computer.secrets, std::move(clients))
    {
        keepLastSeenIn(*state, computer.prefs);
        state->onArrival = [this](const Moment &moment, const Profile &sender) {
            arrivals.append(moment.id());
            arrivalSenders.append(sender.id());
        };
    }

    ~App() { state.reset(); }

    QStringList arrivals;
    QStringList arrivalSenders;
};

bool same(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

TEST(AppStateBackend, AMomentArrivesAtOnceAndWhatCameWhileAwayIsMissed)
{
    auto clients = std::make_shared<int>(0);
    auto backend = std::make_unique<LocalBackend>();
    const TestUser ada = backend->createRegisteredUser(QStringLiteral("Ada"));
    const TestUser bo = backend->createRegisteredUser(QStringLiteral("Bo"));
    backend->makeFriends(ada, bo);

    Computer adaComputer;
    Computer boComputer;
    auto adaApp = std::make_unique<App>(*backend, adaComputer, clients);
    auto boApp = std::make_unique<App>(*backend, boComputer, clients);
    AppState &a = *adaApp->state;
    AppState &b = *boApp->state;

    runTask(a.start());
    runTask(b.start());
    ASSERT_EQ(a.phase(), Phase::signedOut);
    ASSERT_TRUE(runTask(a.signIn(ada.email, ada.password)));
    ASSERT_TRUE(runTask(b.signIn(bo.email, bo.password)));
    ASSERT_EQ(a.phase(), Phase::ready);
    ASSERT_EQ(b.phase(), Phase::ready);
    const std::optional<Profile> boSeenByAda = a.personById(bo.id);
    ASSERT_TRUE(boSeenByAda);
    // Bo's loop is in its long poll now: nothing has changed for him since he entered.
    ASSERT_TRUE(b.looping());
    ASSERT_FALSE(AppStateTestAccess::sleeping(b));

    const Gesture hug = *a.catalogue().gesture(QStringLiteral("hug"));
    const Spark lanterns = *a.catalogue().spark(QStringLiteral("lanterns"));
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(runTask(a.send(*boSeenByAda, hug, QString(), lanterns)));
    ASSERT_TRUE(until([&] { return !boApp->arrivals.isEmpty(); }));
    const qint64 latency = clock.elapsed();
    ::testing::Test::RecordProperty("arrivalMs", static_cast<int>(latency));
    // The poll holds 25 s; an arrival this soon means the send woke it.
    EXPECT_LT(latency, 5000);
    EXPECT_EQ(boApp->arrivals.size(), 1);
    EXPECT_TRUE(same(boApp->arrivalSenders.value(0), ada.id));
    ASSERT_EQ(b.shows().size(), 1);
    EXPECT_EQ(b.showing()->spark.id, "lanterns");
    EXPECT_TRUE(same(b.showing()->from.id(), ada.id));
    EXPECT_EQ(b.showing()->text, hug.message);
    EXPECT_EQ(a.notice(), QStringLiteral("Sent to Bo."));

    // Bo quits; the last-seen time stays on his computer.
    const QString boId = b.snapshot()->profile.id();
    runTask(b.goOffline());
    const double hugDate = readLastSeen(boComputer.prefs, boId);
    ASSERT_GT(hugDate, 0);
    boApp.reset();

    // Ada sends while Bo is away, a little later than the hug.
    ASSERT_TRUE(until([&] { return QDateTime::currentMSecsSinceEpoch() > static_cast<qint64>(hugDate * 1000) + 5; }));
    const Gesture wave = *a.catalogue().gesture(QStringLiteral("wave"));
    ASSERT_TRUE(runTask(a.send(*boSeenByAda, wave, QStringLiteral("While you were away"))));

    // Bo starts again with the stored session and the stored last-seen time.
    boApp = std::make_unique<App>(*backend, boComputer, clients);
    AppState &again = *boApp->state;
    runTask(again.start());
    ASSERT_EQ(again.phase(), Phase::ready);
    EXPECT_TRUE(boApp->arrivals.isEmpty());
    const QList<Moment> missed = again.missed().value(ada.id.toUpper());
    ASSERT_EQ(missed.size(), 1);
    EXPECT_EQ(missed.first().text(), "While you were away");
    EXPECT_EQ(missed.first().gesture(), "wave");
    EXPECT_TRUE(again.shows().isEmpty());
    EXPECT_GT(readLastSeen(boComputer.prefs, boId), hugDate);

    runTask(again.playMissed(ada.id));
    EXPECT_EQ(boApp->arrivals.size(), 1);
    EXPECT_TRUE(again.missed().isEmpty());

    // The apps go first, then the backend; polls still out end with it.
    adaApp.reset();
    boApp.reset();
    backend.reset();
    EXPECT_TRUE(until([&] { return *clients == 0; }));
}

// A notice belongs to the chat it came from; a failure to reach the relay ends with the next
// sync that reaches it.
TEST(AppStateBackend, ASentNoticeStaysInItsChatAndAnUnreachableRelayIsForgottenOnceSyncIsBack)
{
    auto clients = std::make_shared<int>(0);
    auto backend = std::make_unique<LocalBackend>();
    const TestUser ada = backend->createRegisteredUser(QStringLiteral("Ada"));
    const TestUser sam = backend->createRegisteredUser(QStringLiteral("Sam"));
    backend->makeFriends(ada, sam);
    Computer computer;
    auto app = std::make_unique<App>(*backend, computer, clients);
    AppState &a = *app->state;
    runTask(a.start());
    ASSERT_TRUE(runTask(a.signIn(ada.email, ada.password)));
    const std::optional<Profile> samSeen = a.personById(sam.id);
    ASSERT_TRUE(samSeen);
    ASSERT_TRUE(runTask(a.saveCircle(std::nullopt, {samSeen->id()}, QStringLiteral("Book club"))));
    const std::optional<FriendCircle> club = a.selectedCircle();
    ASSERT_TRUE(club);

    const Gesture wave = *a.catalogue().gesture(QStringLiteral("wave"));
    ASSERT_TRUE(runTask(a.send(*samSeen, wave, QStringLiteral("hi"))));
    EXPECT_EQ(a.noticeInFriendChat(sam.id), QStringLiteral("Sent to Sam."));
    EXPECT_EQ(a.noticeInCircleChat(club->id()), std::nullopt);
    ASSERT_TRUE(runTask(a.sendToCircle(*club, wave, QStringLiteral("hi all"))));
    EXPECT_EQ(a.noticeInCircleChat(club->id()), QStringLiteral("Sent to Book club."));
    EXPECT_EQ(a.noticeInFriendChat(sam.id), std::nullopt);

    // The relay goes away: a send fails for want of it, and the error stays while it is away.
    backend->stop();
    EXPECT_FALSE(runTask(a.send(*samSeen, wave, QStringLiteral("anyone?"))));
    EXPECT_EQ(a.error(), ZqFailure::unreachable());
    backend->start();
    ASSERT_TRUE(until([&] { return !a.error(); })) << a.error().value_or(QString()).toStdString();
    EXPECT_EQ(a.phase(), Phase::ready);

    app.reset();
    backend.reset();
    EXPECT_TRUE(until([&] { return *clients == 0; }));
}
