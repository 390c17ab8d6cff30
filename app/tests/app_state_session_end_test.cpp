// A session that ends elsewhere while the app runs, against the real local backend: the app signs
// out at its next sync and says why, and keeps everything else it stored. A backend that is down
// is no ended session.

#include "app/state/app_state.h"
#include "app/state/last_seen.h"
#include "app/state/one_shot.h"
#include "zq_api/account_auth.h"
#include "zq_api/backend_config.h"
#include "zq_api/failure.h"
#include "zq_api/relay_client.h"
#include "zq_core/catalogue.h"
#include "zq_core/prefs.h"
#include "zq_core/secure_store.h"
#include "zq_core/virtual_time.h"
#include "zq_testing/backend_fixture.h"
#include "zq_testing/run_task.h"

#include <QDateTime>
#include <QJsonArray>

#include <gtest/gtest.h>

#include <memory>

using namespace zq;
using namespace zq::testing;

namespace {

// Time-outs of the relay and sign-in clients run on a clock that never moves, so none fires while
// a reply from the real backend is on its way.
VirtualTime &frozenTime()
{
    static VirtualTime time;
    return time;
}

// One computer signed in as the user: the app's state, its keychain and preferences, and a look at
// every access token its relay client asks for.
struct Computer {
    Computer(LocalBackend &backend, VirtualTime &time, const QString &name, const QString &install)
        : config(BackendConfig::at(backend.baseUrl(), backend.publishableKey())), store(secrets),
          auth(config, store, time, frozenTime()), clock(time)
    {
        auto factory = [this, name, install](TokenProvider tokens) {
            TokenProvider watched = [this, tokens]() -> QCoro::Task<QString> {
                // Held here, a pass waits until the test has done what it wants done before it.
                if (std::shared_ptr<OneShot> held = gate) {
                    waiting = true;
                    OneShot::Waiting waiter = held->wait();
                    co_await waiter;
                    waiting = false;
                }
                ++tokenCalls;
                ++tokensOut;
                tokenTimes.append(clock.now());
                QString token;
                try {
                    token = co_await tokens();
                } catch (const ZqFailure &failure) {
                    tokenFailures.append(failure.status().value_or(0));
                    --tokensOut;
                    throw;
                }
                --tokensOut;
                co_return token;
            };
            return std::make_shared<RelayClient>(config, frozenTime(), frozenTime(), name, install, std::move(watched));
        };
        state = std::make_unique<AppState>(auth, Catalogue::loadDefault(), factory, time, time);
        keepLastSeenIn(*state, prefs);
        state->onSignedOut = [this] { ++signedOut; };
    }

    ~Computer()
    {
        if (gate)
            release();
        state->dispose();
        // A pass still asking for a token reaches back into this computer: let it end first.
        pumpUntil([this] { return tokensOut == 0 && !auth.refreshing(); }, 10000);
        state.reset();
    }

    void hold() { gate = std::make_shared<OneShot>(); }
    void release()
    {
        std::shared_ptr<OneShot> held = std::exchange(gate, nullptr);
        held->complete();
    }

    BackendConfig config;
    MemorySecureStore secrets;
    MemoryPrefs prefs;
    SecureSessionStore store;
    AccountAuth auth;
    Clock &clock;
    std::unique_ptr<AppState> state;
    std::shared_ptr<OneShot> gate;
    bool waiting = false;
    int tokenCalls = 0;
    int tokensOut = 0;
    QList<double> tokenTimes; // virtual time of each pass's start
    QList<int> tokenFailures;
    int signedOut = 0;
};

enum class Ending { removedInDevicesCard, endedOnTheBackend };

struct EndCase {
    const char *name;
    Ending ending;
    bool sleptPastTheToken; // the access token expired too, so the app asks for a new one first
};

[[maybe_unused]] void PrintTo(const EndCase &c, std::ostream *os) { *os << c.name; }

class SessionEnd : public BackendFixture {
protected:
    static void SetUpTestSuite() { startBackend(LocalBackendOptions::withHold(1)); }

    // A computer signed in, its first sync done and its loop running.
    std::unique_ptr<Computer> signedIn(const TestUser &user, const QString &name, const QString &install)
    {
        auto computer = std::make_unique<Computer>(*backend, time, name, install);
        runTask(computer->state->start(), &time);
        EXPECT_TRUE(runTask(computer->state->signIn(user.email, user.password), &time));
        EXPECT_EQ(computer->state->phase(), Phase::ready);
        return computer;
    }

    VirtualTime time{static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0};
};

class SessionEnds : public SessionEnd, public ::testing::WithParamInterface<EndCase> {};

} // namespace

TEST_P(SessionEnds, TheAppSignsOutAtItsNextSyncAndSaysWhy)
{
    const TestUser ada = backend->createRegisteredUser(QStringLiteral("Ada"));
    std::unique_ptr<Computer> laptop = signedIn(ada, QStringLiteral("Ada's laptop"), QStringLiteral("11111111111111111111111111111111"));
    std::unique_ptr<Computer> desk = signedIn(ada, QStringLiteral("Ada's desk"), QStringLiteral("22222222222222222222222222222222"));
    Computer &app = *laptop;
    // What the app keeps apart from the session must survive it.
    app.secrets.set(QStringLiteral("vimbozorli.e2ee.") + ada.id.toUpper(), QStringLiteral("the account keys"));
    app.prefs.setValue(QStringLiteral("zq.reminders"), QStringLiteral(R"([{"id":"me-1","at":1,"text":"Stretch"}])"));
    const QHash<QString, QString> keptSecrets = [&] {
        QHash<QString, QString> items = app.secrets.items();
        items.remove(SecureSessionStore::itemName());
        return items;
    }();
    const QString lastSeenKey = QStringLiteral("zq.lastMoment.") + app.state->snapshot()->profile.id();
    ASSERT_TRUE(app.prefs.contains(lastSeenKey));
    const QVariant lastSeen = app.prefs.value(lastSeenKey);

    // The app's next pass waits until the session has ended.
    app.hold();
    ASSERT_TRUE(settle(time, [&] { return app.waiting; }));
    if (GetParam().ending == Ending::removedInDevicesCard) {
        const std::optional<DeviceList> devices = runTask(desk->state->devices(), &time);
        ASSERT_TRUE(devices);
        QString laptopId;
        for (const Device &device : devices->devices) {
            if (device.name == QLatin1String("Ada's laptop"))
                laptopId = device.id;
        }
        ASSERT_FALSE(laptopId.isEmpty());
        ASSERT_TRUE(runTask(desk->state->removeDevice(laptopId), &time));
    } else {
        ASSERT_EQ(backend->auth("POST", QStringLiteral("logout?scope=local"), {}, app.auth.session()->accessToken).status, 204);
    }
    if (GetParam().sleptPastTheToken)
        time.setNow(time.now() + 2 * 3600);
    const int callsBefore = app.tokenCalls;
    app.release();

    ASSERT_TRUE(settle(time, [&] { return app.state->phase() == Phase::signedOut; }));
    EXPECT_EQ(app.tokenCalls - callsBefore, 1) << "signed out within one sync";
    // The refused renewal, or the relay's refusal of the token.
    if (GetParam().sleptPastTheToken)
        EXPECT_EQ(app.tokenFailures, QList<int>{400});
    else
        EXPECT_TRUE(app.tokenFailures.isEmpty());
    EXPECT_EQ(app.state->error(), QStringLiteral("Your session has ended. Please sign in again."));
    EXPECT_FALSE(app.state->looping());
    EXPECT_FALSE(app.state->relay());
    EXPECT_FALSE(app.auth.session());
    EXPECT_FALSE(app.secrets.items().contains(SecureSessionStore::itemName()));

    // Once: nothing more happens however long the app stays open.
    time.advance(120);
    pumpUntil([] { return false; }, 300);
    EXPECT_EQ(app.signedOut, 1);
    EXPECT_EQ(app.tokenCalls - callsBefore, 1);
    EXPECT_EQ(app.state->phase(), Phase::signedOut);

    // Nothing else it stored is lost, and the other computer stays signed in.
    EXPECT_EQ(app.secrets.items(), keptSecrets);
    EXPECT_EQ(app.prefs.value(lastSeenKey), lastSeen);
    EXPECT_EQ(app.prefs.value(QStringLiteral("zq.reminders")).toString(),
              QStringLiteral(R"([{"id":"me-1","at":1,"text":"Stretch"}])"));
    EXPECT_EQ(desk->state->phase(), Phase::ready);
    EXPECT_EQ(desk->signedOut, 0);

    // Signing in again works as ever.
    EXPECT_TRUE(runTask(app.state->signIn(ada.email, ada.password), &time));
    EXPECT_EQ(app.state->phase(), Phase::ready);
    EXPECT_FALSE(app.state->error());
}

INSTANTIATE_TEST_SUITE_P(Table, SessionEnds,
                         ::testing::Values(EndCase{"RemovedInTheDevicesCard", Ending::removedInDevicesCard, false},
                                           EndCase{"EndedOnTheBackend", Ending::endedOnTheBackend, false},
                                           EndCase{"RemovedWhileAsleepPastTheToken", Ending::removedInDevicesCard, true},
                                           EndCase{"EndedWhileAsleepPastTheToken", Ending::endedOnTheBackend, true}),
                         [](const ::testing::TestParamInfo<EndCase> &info) { return std::string(info.param.name); });

TEST_F(SessionEnd, ABackendThatIsDownIsRetriedAsEverAndTheSessionStays)
{
    const TestUser bo = backend->createRegisteredUser(QStringLiteral("Bo"));
    std::unique_ptr<Computer> laptop = signedIn(bo, QStringLiteral("Bo's laptop"), QStringLiteral("33333333333333333333333333333333"));
    Computer &app = *laptop;

    app.hold();
    ASSERT_TRUE(settle(time, [&] { return app.waiting; }));
    backend->stop();
    // Asleep past the token too: the renewal cannot reach the service either.
    time.setNow(time.now() + 2 * 3600);
    const qsizetype callsBefore = app.tokenTimes.size();
    app.release();
    ASSERT_TRUE(settle(time, [&] { return app.tokenTimes.size() - callsBefore >= 5; }));
    const QList<double> passes = app.tokenTimes.mid(callsBefore);
    backend->start();

    EXPECT_EQ(app.state->phase(), Phase::ready);
    EXPECT_EQ(app.signedOut, 0);
    EXPECT_TRUE(app.auth.session());
    EXPECT_TRUE(app.secrets.items().contains(SecureSessionStore::itemName()));
    for (int status : app.tokenFailures)
        EXPECT_EQ(status, 0) << "a failure to reach the service carries no status";
    // The loop backs off as it always has (the held pass began before the sleep, so the one after
    // it follows at once).
    ASSERT_GE(passes.size(), 5);
    EXPECT_DOUBLE_EQ(passes[2] - passes[1], 4);
    EXPECT_DOUBLE_EQ(passes[3] - passes[2], 8);
    EXPECT_DOUBLE_EQ(passes[4] - passes[3], 16);

    // Back up: the session renews and the loop syncs again; after a good pass the next follows
    // 1 s later, where every failure kept 30 s by now.
    const qsizetype failuresBefore = app.tokenFailures.size();
    ASSERT_TRUE(settle(time, [&] {
        const qsizetype n = app.tokenTimes.size();
        return n >= 2 && app.tokenTimes[n - 1] - app.tokenTimes[n - 2] == 1;
    }));
    EXPECT_EQ(app.state->phase(), Phase::ready);
    EXPECT_EQ(app.tokenFailures.size(), failuresBefore);
    EXPECT_FALSE(app.state->error());
}
