// A friend's new keys reach the other app on its own within a minute, against the real local
// backend: two app states, wired as start-up wires them, in virtual time.

#include "e2ee_test_support.h"

#include "app/state/app_state.h"
#include "zq_api/account_auth.h"
#include "zq_api/backend_config.h"
#include "zq_core/catalogue.h"
#include "zq_testing/real_time.h"
#include "zq_testing/run_task.h"

#include <QJsonArray>
#include <QSet>

#include <gtest/gtest.h>

#include <memory>

using namespace zq;
using namespace zq::testing;
using namespace zq::e2ee_testing;

namespace {

// Time-outs of the relay and sign-in clients never fire while the real backend answers.
VirtualTime &frozenTime()
{
    static VirtualTime time;
    return time;
}

// One app on one computer: its session, its encryption manager and its central state, with the
// hooks start-up installs between them.
struct AppOnComputer {
    AppOnComputer(LocalBackend &backend, RelayProxy &proxy, VirtualTime &time, const QString &device,
                  std::function<bool(const QString &)> isSpecial)
        : name(device), store(secrets), auth(BackendConfig::at(backend.baseUrl(), backend.publishableKey()), store,
                                             realClock(), frozenTime()),
          e2ee(std::move(isSpecial), secrets, time, time)
    {
        const BackendConfig relayConfig = BackendConfig::at(proxy.baseUrl(), backend.publishableKey());
        auto factory = [relayConfig, device](TokenProvider tokens) {
            return std::make_shared<RelayClient>(relayConfig, frozenTime(), frozenTime(), device, std::nullopt,
                                                 std::move(tokens));
        };
        state = std::make_unique<AppState>(auth, Catalogue::loadDefault(), factory, time, time);
        state->onReady = [this]() -> QCoro::Task<void> {
            co_await e2ee.start(state->relay(), state->snapshot()->profile.id());
        };
        state->onSignedOut = [this] { e2ee.stop(); };
        state->onArrival = [this](const Moment &moment, const Profile &) { arrived.append(moment); };
        e2ee.wakeSync = [this] { state->wake(); };
        e2ee.keysChanged = [this](const QString &id) { keysChanged.append(id); };
        e2ee.log = [](const QString &) {};
    }

    ~AppOnComputer()
    {
        e2ee.stop();
        state.reset();
    }

    QString name;
    MemorySecureStore secrets;
    SecureSessionStore store;
    AccountAuth auth;
    E2ee e2ee;
    std::unique_ptr<AppState> state;
    QList<Moment> arrived;
    QStringList keysChanged;
};

QStringList readerKids(const RelayProxy::Request &request)
{
    QStringList kids;
    for (const QJsonValue &entry : request.body.value(QStringLiteral("envelope")).toObject().value(QStringLiteral("keys")).toArray())
        kids.append(entry.toObject().value(QStringLiteral("kid")).toString());
    return kids;
}

} // namespace

class E2eeKeyChange : public E2eeBackendTest {};

TEST_F(E2eeKeyChange, AFriendWhoStartsFreshIsSealedForWithinAMinute)
{
    const TestUser ada = backend->createRegisteredUser(QStringLiteral("Ada"));
    const TestUser bo = backend->createRegisteredUser(QStringLiteral("Bo"));
    backend->makeFriends(ada, bo);
    AppOnComputer a(*backend, *proxy, time, QStringLiteral("Ada's Mac"), isSpecial);
    AppOnComputer b(*backend, *proxy, time, QStringLiteral("Bo's Mac"), isSpecial);
    runTask(a.state->start(), &time);
    runTask(b.state->start(), &time);
    // Ada first, so that Bo's app finds her keys when it starts.
    ASSERT_TRUE(runTask(a.state->signIn(ada.email, ada.password), &time));
    ASSERT_TRUE(driveUntil([&] { return a.e2ee.ready(); }));
    ASSERT_TRUE(runTask(b.state->signIn(bo.email, bo.password), &time));
    ASSERT_TRUE(driveUntil([&] { return b.e2ee.ready(); }));
    const QString oldKid = b.e2ee.kid();
    const Profile boSeenByAda = *a.state->personById(bo.id);
    const Gesture hug = *a.state->catalogue().gesture(QStringLiteral("hug"));

    ASSERT_TRUE(runTask(a.state->send(boSeenByAda, hug, QStringLiteral("Before")), &time));
    ASSERT_TRUE(driveUntil([&] { return !b.arrived.isEmpty(); }));
    EXPECT_EQ(b.arrived.last().text(), QStringLiteral("Before"));

    // Bo can neither link nor recover and starts fresh; Ada's app is not told.
    runTask(b.e2ee.startFresh(), &time);
    const QString newKid = b.e2ee.kid();
    ASSERT_NE(newKid, oldKid);
    const double freshAt = time.now();

    // Within the minute Ada's app looks the keys up on its own.
    time.advance(60);
    ASSERT_TRUE(pumpUntil([&] { return !a.keysChanged.isEmpty(); }, 10000));
    EXPECT_EQ(a.keysChanged, QStringList{bo.id.toUpper()});
    EXPECT_LE(time.now() - freshAt, 70);

    ASSERT_TRUE(runTask(a.state->send(boSeenByAda, hug, QStringLiteral("After")), &time));
    const QList<RelayProxy::Request> sealed = proxy->matching(a.name, "POST", "v2/sealed-moments");
    ASSERT_EQ(sealed.size(), 2) << "each moment went once";
    EXPECT_TRUE(readerKids(sealed.first()).contains(oldKid));
    EXPECT_TRUE(readerKids(sealed.last()).contains(newKid));
    EXPECT_FALSE(readerKids(sealed.last()).contains(oldKid));
    ASSERT_TRUE(driveUntil([&] { return b.arrived.size() == 2; }));
    EXPECT_EQ(b.arrived.last().text(), QStringLiteral("After"));
    EXPECT_EQ(b.arrived.last().gesture(), QStringLiteral("hug"));

    // Nothing was sealed again or sent twice for the new keys.
    EXPECT_TRUE(proxy->matching(a.name, "POST", "v2/moments").isEmpty());
    QSet<QString> resealed;
    for (const RelayProxy::Request &request : proxy->matching(a.name, "POST", "v2/sealed-history")) {
        const QString id = request.body.value(QStringLiteral("id")).toString();
        EXPECT_FALSE(resealed.contains(id)) << id.toStdString();
        resealed.insert(id);
    }
}

TEST_F(E2eeKeyChange, TheKeysAreLookedUpEveryMinuteWhileSignedInAndAtOnceAtWake)
{
    const TestUser ada = backend->createRegisteredUser(QStringLiteral("Ada"));
    std::unique_ptr<TestDevice> a = device(ada, QStringLiteral("Ada's Mac"));
    start(*a);
    ASSERT_TRUE(a->e2ee->ready());
    const auto lookUps = [&] { return proxy->count(a->name, "GET", "v2/keys"); };
    // The look-up has ended once the next one is planned a minute ahead.
    const auto settled = [&](int count) {
        return pumpUntil([&] { return lookUps() == count && time.pending() == 1 && *time.nextDue() - time.now() > 59.99; }, 10000);
    };

    // A minute after the last look-up, and again a minute after that one.
    for (int minute = 0; minute < 3; ++minute) {
        const int before = lookUps();
        time.advance(59.9);
        pumpUntil([] { return false; }, 50);
        EXPECT_EQ(lookUps(), before) << "not before the minute is up";
        time.advance(0.1);
        ASSERT_TRUE(settled(before + 1));
    }

    // Waking looks at once, and the next minute counts from there.
    time.advance(30);
    const int beforeWake = lookUps();
    a->e2ee->wake();
    ASSERT_TRUE(settled(beforeWake + 1));
    time.advance(59.9);
    pumpUntil([] { return false; }, 50);
    EXPECT_EQ(lookUps(), beforeWake + 1);
    time.advance(0.1);
    ASSERT_TRUE(settled(beforeWake + 2));

    // Signed out: nothing more is looked up, and waking asks nothing.
    a->e2ee->stop();
    a->e2ee->wake();
    EXPECT_EQ(time.pending(), 0);
    time.advance(600);
    pumpUntil([] { return false; }, 50);
    EXPECT_EQ(lookUps(), beforeWake + 2);
}
