// The Couch's controller against the local backend, with rooms of fake channels and players, and
// the floating switch against a recording window.

#include "app/state/app_state.h"
#include "app/tests/rooms_made.h"
#include "app/tests/signed_in_app.h"
#include "app/watch/float_window.h"
#include "app/watch/watch_center.h"
#include "app/watch/watch_float.h"
#include "zq_api/account_auth.h"
#include "zq_api/account_session.h"
#include "zq_api/relay_client.h"
#include "zq_core/catalogue.h"
#include "zq_core/secure_store.h"
#include "zq_core/virtual_time.h"
#include "zq_testing/backend_fixture.h"
#include "zq_testing/real_time.h"
#include "zq_testing/run_task.h"
#include "zq_watch/tests/fake_room_parts.h"
#include "zq_watch/browser_player.h"
#include "zq_watch/tests/fake_rtc_stack.h"
#include "zq_watch/watch_room.h"
#include "zq_watch/web_rtc_call.h"

#include <QJsonArray>

#include <gtest/gtest.h>

using namespace zq;
using zq::testing::BackendFixture;
using zq::testing::FakeLink;
using zq::testing::FakeRtcStack;
using zq::testing::FakeVideo;
using zq::testing::LocalBackendOptions;
using zq::testing::pumpUntil;
using zq::testing::runTask;
using zq::testing::TestUser;

namespace {

using zq::testing::realClock;
using zq::testing::realTimers;

// One signed-in app with its center; rooms get fake channels and players.
struct Member : zq::testing::SignedInApp {
    // The factory and the callbacks capture this member, so it must stay at one address while its
    // center lives; the tests hold it by unique_ptr. The factory runs once for a room, and the
    // plain counters below record what the center asked for.
    Member(zq::testing::LocalBackend &backend, const TestUser &user)
        : SignedInApp(backend, user)
    {
        RoomFactory rooms = [this](const WatchParty &party, const QString &me, std::shared_ptr<RelayClient> relay) {
            auto link = std::make_unique<FakeLink>();
            // The record is shared with the link, which moves into the room on the next line. That
            // keeps a room's messages readable after the room itself has gone, as byes() needs.
            sent.append(link->kept);
            auto room = std::make_shared<WatchRoom>(party, me, relay, std::move(link), std::make_unique<WebRtcCall>(me, &stack, &time),
                                                    std::make_unique<FakeVideo>(), nullptr, time, time);
            return room;
        };
        center = std::make_unique<WatchCenter>(
            nullptr,
            [this](bool on) -> QCoro::Task<void> {
                // Recorded in call order, so a test can tell that asking for the same state twice
                // reached the window once.
                switches.append(on);
                co_return;
            },
            made.track(rooms), [this]() -> QCoro::Task<void> {
                ++opened;
                co_return;
            },
            *state, time);
    }
    // Takes things down in the order they depend on each other: the center lets go of its room,
    // the rooms finish on the virtual time, and only then does the app state go. Without the wait
    // a room could still be using the state, the time or the call stack.
    ~Member()
    {
        center.reset();
        EXPECT_TRUE(made.settle(time)) << "a room was still held";
        state.reset();
    }

    // Waits until the center's parties hold, or no longer hold, the party.
    bool sees(const QString &partyId, bool listed = true)
    {
        // Pumps real time for up to 10 s, because the party arrives with a sync from the backend.
        // False means the wait ran out. The search starts afresh on each poll, since a sync may
        // replace the list meanwhile.
        return pumpUntil([&] {
            bool found = false;
            for (const WatchParty &party : center->parties())
                found = found || party.id == partyId;
            return found == listed;
        }, 10000);
    }

    // Starts at the real time in seconds and then moves only when a test advances it, so real
    // waiting never brings a room closer to its 20 s limit.
    VirtualTime time{double(QDateTime::currentSecsSinceEpoch())};
    FakeRtcStack stack;
    // Declared before the center, like the time and the stack, so these outlive it when the
    // members are destroyed.
    zq::testing::RoomsMade made;
    // What each room sent, in the order the rooms were made.
    QList<std::shared_ptr<QList<QJsonObject>>> sent;
    // How many goodbyes one room sent, where 0 is the first room this app made. The index must
    // belong to a room that was made.
    int byes(int room) const
    {
        int count = 0;
        for (const QJsonObject &message : *sent.at(room))
            count += message.value("t").toString() == QLatin1String("bye");
        return count;
    }
    QList<bool> switches;
    int opened = 0;
    std::unique_ptr<WatchCenter> center;
};

// Ada and Bo each have a running app. Cy exists only on the backend, so a test that needs his app
// builds one itself.
class CenterTest : public BackendFixture {
protected:
    // One backend serves the whole suite. Tests stay apart because SetUp registers new users for
    // each of them, so parties from an earlier test belong to other people.
    static void SetUpTestSuite() { startBackend(LocalBackendOptions::withHold(1)); }

    void SetUp() override
    {
        ada = backend->createRegisteredUser(QStringLiteral("Ada"));
        bo = backend->createRegisteredUser(QStringLiteral("Bo"));
        cy = backend->createRegisteredUser(QStringLiteral("Cy"));
        // The friendships stand before the apps sign in, so the first snapshot already knows them.
        // friendOf() relies on that.
        backend->makeFriends(ada, bo);
        backend->makeFriends(ada, cy);
        a = std::make_unique<Member>(*backend, ada);
        b = std::make_unique<Member>(*backend, bo);
        ASSERT_EQ(a->state->phase(), Phase::ready);
        ASSERT_EQ(b->state->phase(), Phase::ready);
    }
    void TearDown() override
    {
        a.reset();
        b.reset();
    }

    // The app must already know this friend: the optional is dereferenced without a check. For a
    // friendship made during a test, wait for personById() first.
    Profile friendOf(Member &member, const TestUser &user) { return *member.state->personById(user.id); }
    // An empty string stands for no open room, so a comparison with a real party id fails instead
    // of crashing.
    QString partyOf(Member &member) { return member.center->room() ? member.center->room()->party().id : QString(); }
    // Asks the relay directly, past the app and its cached snapshot. The ids come as the backend
    // spells them, so callers bring them to upper case before comparing them with partyOf().
    QJsonArray partiesSeenBy(const TestUser &user)
    {
        return backend->relay(user, "GET", QStringLiteral("v2/sync")).json.value("watchParties").toArray();
    }

    TestUser ada, bo, cy;
    std::unique_ptr<Member> a, b;
};

TEST_F(CenterTest, TheHostIsTheHostWithTheBackendsLowerCaseIds)
{
    runTask(a->center->start(friendOf(*a, bo)));
    ASSERT_NE(a->center->room(), nullptr) << a->center->error().value_or(QString()).toStdString();
    EXPECT_EQ(a->center->room()->status(), RoomStatus::live);
    EXPECT_EQ(a->opened, 1);
    EXPECT_TRUE(a->center->isHost(*a->center->room()));
    // The room knows me by the upper-case form of the backend's id. The host check above has to
    // hold across the two spellings.
    EXPECT_EQ(a->center->room()->me(), ada.id.toUpper());

    // Bo's invitation comes with his next sync; he accepts and is not the host.
    const QString party = partyOf(*a);
    // The wait also protects the call to first() below, which needs a list that is not empty.
    ASSERT_TRUE(b->sees(party));
    ASSERT_EQ(b->center->invites().size(), 1);
    runTask(b->center->accept(b->center->invites().first()));
    ASSERT_NE(b->center->room(), nullptr);
    EXPECT_FALSE(b->center->isHost(*b->center->room()));
    EXPECT_TRUE(b->center->invites().isEmpty());
}

TEST_F(CenterTest, DecliningHidesTheInvitationAtOnceEvenWhenTheRelayRefuses)
{
    runTask(a->center->start(friendOf(*a, bo)));
    const QString party = partyOf(*a);
    ASSERT_TRUE(b->sees(party));
    // A copy, because declining takes the invitation out of the list it came from.
    WatchParty invitation = b->center->invites().first();
    // The party ends before Bo answers: the relay refuses his answer.
    ASSERT_EQ(backend->relay(ada, "POST", QStringLiteral("v2/watch/") + party + QStringLiteral("/end")).status, 200);
    // The task runs on its own up to its first wait, so the next line looks at the list before the
    // relay has answered. Keeping the task lets the test finish it afterwards.
    auto declining = b->center->decline(invitation);
    EXPECT_TRUE(b->center->invites().isEmpty());
    runTask(std::move(declining));
    // The refusal must neither bring the invitation back nor show an error: the party is over,
    // which is what Bo wanted anyway.
    EXPECT_TRUE(b->center->invites().isEmpty());
    EXPECT_EQ(b->center->error(), std::nullopt);
}

TEST_F(CenterTest, StartingWhileARoomIsOpenInvitesEachFriendSeparately)
{
    const TestUser dee = backend->createRegisteredUser(QStringLiteral("Dee"));
    backend->makeFriends(ada, dee);
    a->state->wake();
    runTask(a->center->start(friendOf(*a, bo)));
    const QString party = partyOf(*a);
    // Dee became a friend after Ada's app had signed in, so she is not in its first snapshot.
    // friendOf() below needs her there.
    ASSERT_TRUE(pumpUntil([&] { return a->state->personById(dee.id).has_value(); }, 10000));
    runTask(a->center->startWith({friendOf(*a, cy), friendOf(*a, dee)}));
    // The open room stays and takes the new guests. Cy and Dee then see exactly one party, the
    // same one, and no second party made for them.
    EXPECT_EQ(partyOf(*a), party);
    for (const TestUser &invited : {cy, dee}) {
        const QJsonArray seen = partiesSeenBy(invited);
        ASSERT_EQ(seen.size(), 1) << invited.email.toStdString();
        EXPECT_EQ(seen.first().toObject().value("id").toString().toUpper(), party);
    }
}

TEST_F(CenterTest, AcceptingAnotherPartyLeavesTheOpenRoomFirst)
{
    auto c = std::make_unique<Member>(*backend, cy);
    runTask(a->center->start(friendOf(*a, bo)));
    runTask(c->center->start(friendOf(*c, ada)));
    const QString first = partyOf(*a);
    const QString second = partyOf(*c);
    ASSERT_TRUE(a->sees(second));
    // Picked by id, so the test does not depend on where the invitation stands in the list.
    WatchParty invitation;
    for (const WatchParty &party : a->center->invites())
        if (party.id == second)
            invitation = party;
    runTask(a->center->accept(invitation));
    // Room 0 is the one Ada had with Bo; the accepted party's room is number 1. One goodbye shows
    // that the first room was left properly and not just dropped.
    EXPECT_EQ(a->byes(0), 1);
    EXPECT_EQ(partyOf(*a), second);
    // The relay heard Ada leave the first party.
    for (const QJsonValue &party : partiesSeenBy(ada))
        EXPECT_NE(party.toObject().value("id").toString().toUpper(), first);
    c.reset();
}

TEST_F(CenterTest, LeavingForEveryoneEndsThePartyAndLeavingAloneDoesNot)
{
    // The first pass leaves alone and the second ends the party. Both run on the same two apps, so
    // the switch record at the end covers both.
    for (const bool forEveryone : {false, true}) {
        runTask(a->center->start(friendOf(*a, bo)));
        runTask(a->center->invite(friendOf(*a, cy)));
        const QString party = partyOf(*a);
        ASSERT_TRUE(b->sees(party));
        runTask(b->center->accept(b->center->invites().first()));
        runTask(a->center->setFloating(true));
        runTask(a->center->setFloating(true));
        runTask(a->center->leave(forEveryone));
        EXPECT_EQ(a->center->room(), nullptr);
        EXPECT_FALSE(a->center->floating());
        bool stillThere = false;
        for (const QJsonValue &listed : partiesSeenBy(bo))
            stillThere = stillThere || listed.toObject().value("id").toString().toUpper() == party;
        // Bo and the invited Cy keep the party unless Ada ended it for everyone.
        EXPECT_EQ(stillThere, !forEveryone);
        // Bo's room goes too, so the second pass begins with neither app in a party.
        runTask(b->center->leave());
    }
    // On twice switched once; leaving switched it off each time.
    EXPECT_EQ(a->switches, (QList<bool>{true, false, true, false}));
}

TEST_F(CenterTest, TheRoomClosesAfterTwoFreshSnapshotsWithoutItsPartyAndTwentySeconds)
{
    runTask(a->center->start(friendOf(*a, bo)));
    const QString party = partyOf(*a);
    runTask(a->center->setFloating(true));
    ASSERT_TRUE(b->sees(party));
    runTask(b->center->decline(b->center->invites().first()));

    // The relay ended the party and wakes Ada's sync at once, and again 2 s later.
    ASSERT_TRUE(pumpUntil([&] { return a->center->missed() >= 1; }, 10000));
    // One snapshot without the party is not enough, since a single answer could be out of step.
    EXPECT_NE(a->center->room(), nullptr);
    ASSERT_TRUE(pumpUntil([&] { return a->center->missed() >= 2; }, 10000));
    EXPECT_NE(a->center->room(), nullptr) << "closed before 20 s had passed";

    // The same snapshot again counts once.
    const int missed = a->center->missed();
    // Announces a change with no new snapshot behind it. Were this counted, unrelated updates
    // could close a room whose party is still going.
    emit a->state->changed();
    EXPECT_EQ(a->center->missed(), missed);

    // 21 s passes the 20 s limit, but the center decides when a snapshot arrives, so the test must
    // also cause one.
    a->time.advance(21);
    // Anything new in Ada's snapshot brings the next one.
    backend->relay(bo, "POST", QStringLiteral("v2/moments"),
                   {{"id", QStringLiteral("M-") + party}, {"recipient", ada.id}, {"gesture", "wave"}});
    ASSERT_TRUE(pumpUntil([&] { return a->center->room() == nullptr; }, 10000));
    EXPECT_EQ(a->center->error(), WatchCenter::everyoneLeft());
    EXPECT_FALSE(a->center->floating());
    // Closing by itself still says goodbye, and says it once. The record outlives the room, so it
    // can be read here.
    EXPECT_EQ(a->byes(0), 1);
}

// The window as the floating switch shapes it.
class RecordingWindow : public FloatWindow {
public:
    // Keeps what the switch last set and does no window work. Area and frame can be empty, which
    // lets a test play a desktop that reports no work area.
    std::optional<QRect> bounds() const override { return current; }
    void setBounds(const QRect &b) override { current = b; }
    void setMinimumSize(QSize size) override { minimum = size; }
    void setPinned(bool on) override { pinned = on; }
    void show(bool focus) override { focused = focus; }
    std::optional<QRect> workArea() const override { return area; }
    std::optional<QRect> screenFrame() const override { return frame; }

    std::optional<QRect> current;
    QSize minimum;
    bool pinned = false;
    // Starts true, so the check for false after floating passes only if the window was really
    // shown without taking the focus.
    bool focused = true;
    std::optional<QRect> area;
    std::optional<QRect> frame;
};

TEST(WatchFloatTest, FloatsInTheCornerAndComesBack)
{
    // The floating window is 400 by 220 and sits 20 from the right and bottom edges. With the
    // panel at the top, x is 1600 − 400 − 20 = 1180 and y is 32 + 968 − 220 − 20 = 760. On the
    // second screen the origin is added: 1920 + 1600 − 420 = 3100. A window below 720 by 520 comes
    // back as 1100 by 760 in the centre: (1600 − 1100) / 2 = 250 and (1000 − 760) / 2 = 120. The
    // last case is one pixel too narrow at 719.
    const struct {
        const char *name;
        std::optional<QRect> area;
        std::optional<QRect> frame;
        QRect before;
        QRect floating;
        QRect after;
    } cases[] = {
        {"a panel at the top", QRect(0, 32, 1600, 968), QRect(0, 0, 1600, 1000), QRect(100, 100, 1200, 800), QRect(1180, 760, 400, 220),
         QRect(100, 100, 1200, 800)},
        {"a second screen's origin", QRect(1920, 0, 1600, 1000), QRect(1920, 0, 1600, 1000), QRect(2000, 50, 900, 600),
         QRect(3100, 760, 400, 220), QRect(2000, 50, 900, 600)},
        {"a small window before", QRect(0, 0, 1600, 1000), QRect(0, 0, 1600, 1000), QRect(10, 10, 700, 500), QRect(1180, 760, 400, 220),
         QRect(250, 120, 1100, 760)},
        {"no work area reported", std::nullopt, QRect(0, 0, 1600, 1000), QRect(10, 10, 719, 900), QRect(1180, 760, 400, 220),
         QRect(250, 120, 1100, 760)},
    };
    for (const auto &c : cases) {
        RecordingWindow window;
        window.area = c.area;
        window.frame = c.frame;
        window.current = c.before;
        WatchFloat floater(&window);
        runTask(floater.set(true));
        EXPECT_EQ(window.current, c.floating) << c.name;
        EXPECT_TRUE(window.pinned) << c.name;
        EXPECT_FALSE(window.focused) << c.name;
        // The minimum has to drop below 400 by 220, or the window could not take its floating
        // size. Coming back restores 720 by 520.
        EXPECT_EQ(window.minimum, QSize(300, 170)) << c.name;
        runTask(floater.set(false));
        EXPECT_EQ(window.current, c.after) << c.name;
        EXPECT_FALSE(window.pinned) << c.name;
        EXPECT_TRUE(window.focused) << c.name;
        EXPECT_EQ(window.minimum, QSize(720, 520)) << c.name;
    }
}

} // namespace
