// The Couch end to end in one process: two complete client stacks (sign-in, AppState, WatchCenter
// with the real room factory, the GStreamer call on test media and the real video players) against
// the local backend. Everything stays on the loopback.

#include "app/tests/couch_client.h"
#include "zq_testing/test_paths.h"
#include "zq_watch/room_player.h"
#include "zq_watch/watch_room.h"
#include "zq_watch/web_rtc_call.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <cstdlib>

using namespace zq;
using zq::testing::LocalBackend;
using zq::testing::LocalBackendOptions;
using zq::testing::pumpUntil;
using zq::testing::runTask;
using zq::testing::TestUser;

namespace {

using Client = zq::testing::CouchClient;

TEST(CouchEndToEnd, TwoFriendsWatchTogetherUntilOneLeaves)
{
    LocalBackend backend(LocalBackendOptions::withHold(1));
    const TestUser ada = backend.createRegisteredUser(QStringLiteral("Ada"));
    const TestUser bo = backend.createRegisteredUser(QStringLiteral("Bo"));
    backend.makeFriends(ada, bo);
    Client a(backend, ada);
    Client b(backend, bo);
    ASSERT_EQ(a.state->phase(), Phase::ready);
    ASSERT_EQ(b.state->phase(), Phase::ready);

    // Ada starts the party; Bo's invitation comes with his next sync, and he accepts.
    runTask(a.center->start(*a.state->personById(bo.id)));
    ASSERT_NE(a.center->room(), nullptr) << a.center->error().value_or(QString()).toStdString();
    ASSERT_TRUE(pumpUntil([&] { return !b.center->invites().isEmpty(); }, 10000));
    runTask(b.center->accept(b.center->invites().first()));
    ASSERT_NE(b.center->room(), nullptr) << b.center->error().value_or(QString()).toStdString();
    EXPECT_EQ(a.room().status(), RoomStatus::live);
    EXPECT_EQ(b.room().status(), RoomStatus::live);
    EXPECT_TRUE(a.center->isHost(a.room()));

    const QString aId = ada.id.toUpper();
    const QString bId = bo.id.toUpper();
    ASSERT_TRUE(pumpUntil([&] { return a.room().people().size() == 2 && b.room().people().size() == 2; }, 10000));
    EXPECT_EQ(a.room().people(), (QStringList{aId, bId}));
    ASSERT_TRUE(pumpUntil([&] {
        return a.room().call()->linkTo(bId) == CallLink::connected && b.room().call()->linkTo(aId) == CallLink::connected;
    }, 20000));

    // Ada chooses the generated video; Bo picks his copy of it.
    const QString clip = zq::testing::buildDir() + QStringLiteral("/media/clip_10s.webm");
    EXPECT_EQ(runTask(a.room().chooseFile(clip, QStringLiteral("Test clip"))), std::nullopt);
    ASSERT_TRUE(pumpUntil([&] { return b.room().needsMyCopy(); }, 5000));
    EXPECT_EQ(runTask(b.room().pickMyCopy(clip)), std::nullopt);
    EXPECT_FALSE(b.room().lengthDiffers());

    // Ada plays; five seconds on, both real players stand within 100 ms of each other.
    runTask(a.room().togglePlay());
    ASSERT_TRUE(pumpUntil([&] { return b.room().videoPlayer()->playing(); }, 5000));
    pumpUntil([] { return false; }, 5000);
    const qint64 aAt = a.room().videoPlayer()->position();
    const qint64 bAt = b.room().videoPlayer()->position();
    EXPECT_GT(aAt, 4000);
    EXPECT_LE(std::llabs(aAt - bAt), 100) << aAt << " " << bAt;

    // A heart reaches Bo's room and leaves it 2.6 s later.
    a.room().react(QStringLiteral("\u2764\uFE0F"));
    ASSERT_TRUE(pumpUntil([&] {
        const auto &shown = b.room().reactions();
        return !shown.isEmpty() && shown.last().from == aId;
    }, 5000));
    QElapsedTimer shown;
    shown.start();
    ASSERT_TRUE(pumpUntil([&] { return b.room().reactions().isEmpty(); }, 5000));
    EXPECT_NEAR(double(shown.elapsed()), 2600.0, 400.0);

    // Ada leaves; Bo's room, open for more than 20 s by now, closes after two fresh snapshots
    // without the party (the relay wakes his sync at once and 2 s later).
    b.centerTime.advance(21);
    runTask(a.center->leave());
    ASSERT_TRUE(pumpUntil([&] { return b.center->room() == nullptr; }, 10000)) << "missed " << b.center->missed();
    EXPECT_EQ(b.center->error(), QStringLiteral("Everyone has left the Couch."));
}

} // namespace
