// The avatar store's refreshes overlap (the timer's, an upload's, the friends list's): an older
// answer arriving late never replaces a newer one, and nothing started before stop() lands after.

#include "app/avatars/avatar_store.h"
#include "app/tests/app_on_backend.h"
#include "zq_api/backend_config.h"
#include "zq_api/relay_client.h"
#include "zq_core/virtual_time.h"
#include "zq_testing/run_task.h"
#include "zq_testing/scripted_server.h"

#include <QJsonObject>

#include <gtest/gtest.h>

using namespace zq;
using namespace zq::testing;

namespace {

class OverlappingRefreshes : public ::testing::Test {
protected:
    SystemClock clock;
    QtTimers timers;
    VirtualTime time;
    ScriptedServer server;
    QJsonObject current;   // what the relay lists now
    bool holdNext = false; // the next index request waits for the test
    std::shared_ptr<RelayClient> client = testRelayClient(
        BackendConfig::at(server.baseUrl(), "key"), clock, timers,
        []() -> QCoro::Task<QString> { co_return QStringLiteral("token"); }, {}, std::nullopt);
    AvatarStore store{[this] { return client; }, time};

    void SetUp() override
    {
        server.route = [this](const ScriptedRequest &request) -> std::optional<ScriptedReply> {
            if (request.relayPath() == "v2/avatars" && holdNext) {
                holdNext = false;
                return std::nullopt;
            }
            if (request.method == "PUT")
                return ScriptedReply::json(200, QJsonObject{{"sha", "new"}});
            if (request.method == "DELETE")
                return ScriptedReply::json(200, QJsonObject{{"deleted", true}});
            return ScriptedReply::json(200, current);
        };
    }

    // What the test left out ends before the timers its client waits on go: held requests are
    // answered and every exchange still running finishes (a stopped fetch holds its client).
    void TearDown() override
    {
        for (const int index : server.held())
            server.answer(index, ScriptedReply::empty(503));
        EXPECT_TRUE(pumpUntil([this] { return client.use_count() == 1; })) << "an exchange was still running";
    }

    static QJsonObject listing(const QString &hash)
    {
        return QJsonObject{{"a", QJsonObject{{"main", hash}}}};
    }
    QString mainOfA() const { return store.index().value("A").value("main"); }

    // Answers the held index request with `old`, then makes sure its reply has been taken in: a
    // round trip on the same client after it cannot overtake it.
    void answerLate(const QJsonObject &old)
    {
        const QList<int> held = server.held("v2/avatars");
        ASSERT_EQ(held.size(), 1);
        server.answer(held.first(), ScriptedReply::json(200, old));
        runTask(client->avatarIndex());
    }
};

} // namespace

TEST_F(OverlappingRefreshes, ATimerRefreshThatAnswersAfterAnUploadKeepsTheNewHash)
{
    current = listing("old");
    store.start();
    ASSERT_TRUE(settle(time, [&] { return mainOfA() == "old"; }));

    holdNext = true;
    time.advance(AvatarStore::refreshPeriod); // the timer's refresh goes out and waits
    ASSERT_TRUE(pumpUntil([&] { return server.held("v2/avatars").size() == 1; }));
    current = listing("new");
    ASSERT_TRUE(runTask(store.upload({{"main", "png"}})));
    EXPECT_EQ(mainOfA(), "new");

    answerLate(listing("old"));
    EXPECT_EQ(mainOfA(), "new");
}

TEST_F(OverlappingRefreshes, ARemovedPictureDoesNotComeBack)
{
    current = listing("old");
    runTask(store.refresh());
    holdNext = true;
    auto older = store.refresh();
    ASSERT_TRUE(pumpUntil([&] { return server.held("v2/avatars").size() == 1; }));
    current = {};
    ASSERT_TRUE(runTask(store.removeMine()));
    EXPECT_FALSE(store.hasMain("a"));
    answerLate(listing("old"));
    runTask(std::move(older));
    EXPECT_FALSE(store.hasMain("a"));

    // In order, each answer is taken in.
    current = listing("again");
    runTask(store.refresh());
    EXPECT_EQ(mainOfA(), "again");
}

TEST_F(OverlappingRefreshes, StopVoidsEveryRefreshAndFetchInFlight)
{
    current = listing("old");
    runTask(store.refresh());
    holdNext = true;
    auto inFlight = store.refresh();
    ASSERT_TRUE(pumpUntil([&] { return server.held("v2/avatars").size() == 1; }));
    EXPECT_FALSE(store.providerFor("a")); // starts a fetch, answered by the route
    store.stop();
    EXPECT_EQ(store.fetchingCount(), 0);
    answerLate(listing("old"));
    runTask(std::move(inFlight));
    EXPECT_TRUE(store.index().isEmpty());
    EXPECT_EQ(store.cachedCount(), 0);
}
