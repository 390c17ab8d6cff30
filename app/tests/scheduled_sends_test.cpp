/*
 * Exercises planned sparks from planning to sending, against a virtual clock, in-memory
 * preferences and a fake central state that records what was sent. A test normally signs an
 * account in, builds a ScheduledSends on those three, plans through add(), then moves the clock so
 * that the tick timer fires, or awaits tick() itself. Results are read back from the plan list,
 * the stored JSON, the record of sends and the notice. The clock is shared by the scheduler and
 * the fake state, so moving it affects both.
 */
#include "app/services/scheduled_sends.h"
#include "app/tests/fake_central_state.h"

#include "zq_core/prefs.h"
#include "zq_core/virtual_time.h"
#include "zq_testing/run_task.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>

using namespace zq;
using zq::testing::FakeCentralState;
using zq::testing::person;

namespace {

// No network here: virtual time may jump as soon as the loop is idle.
template <typename T>
T runTask(QCoro::Task<T> task, VirtualTime *time)
{
    return zq::testing::runTask(std::move(task), time, zq::testing::RunOptions{.quietMs = 2});
}

// Whole seconds since the epoch, so expected values can be worked out by hand: a plan 3600 s ahead
// is stored as 1800003600000 ms.
constexpr double kStart = 1'800'000'000.0;
constexpr double kDay = 86'400;

// ScheduledSends is not a member here: each test builds its own, because what is stored and who is
// signed in at construction decides which plans it starts with.
class ScheduledSendsTest : public ::testing::Test {
protected:
    // Counts from the clock's current reading, not from kStart, so the same offset gives a later
    // time once a test has advanced the clock.
    QDateTime at(double secondsFromNow) const
    {
        return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>((time.now() + secondsFromNow) * 1000.0));
    }
    // Returns the refusal message, or nullopt when the plan was accepted. The friend is optional
    // because a default argument cannot name the member sam; leaving it out means sam.
    std::optional<QString> add(ScheduledSends &plans, double secondsFromNow, const QString &spark = QStringLiteral("lanterns"),
                               const QString &text = QStringLiteral("hi"), const std::optional<Profile> &to = std::nullopt)
    {
        return runTask(plans.add(to.value_or(sam), spark, text, at(secondsFromNow)), &time);
    }
    // A plan stored as an earlier run of the app would have left it.
    void store(const QString &account, const QString &json) { prefs.setValue(ScheduledSends::prefsKey(account), json); }

    // Declared before state, which is constructed from it; members are initialised in declaration
    // order.
    VirtualTime time{kStart};
    MemoryPrefs prefs;
    FakeCentralState state{time};
    const Profile sam = person(QStringLiteral("sam-id"), QStringLiteral("Sam"));
    const Profile kim = person(QStringLiteral("kim-id"), QStringLiteral("Kim"));
};

TEST_F(ScheduledSendsTest, PlanningChecksTheTimeWindow)
{
    struct Case {
        double offset;
        std::optional<QString> expected;
    };
    const QString future = QStringLiteral("Choose a time in the future.");
    const QString year = QStringLiteral("Choose a time within a year.");
    // The lower bound is exclusive and the upper one inclusive: 60 s ahead is refused and 61 s
    // accepted, while exactly 366 days is accepted and one second more is refused.
    const Case cases[] = {
        {-10, future},
        {60, future},
        {61, std::nullopt},
        {365 * kDay, std::nullopt},
        {366 * kDay, std::nullopt},
        {366 * kDay + 1, year},
    };
    state.signIn(QStringLiteral("me"), {sam});
    ScheduledSends plans(prefs, state, time, time);
    for (const Case &c : cases)
        EXPECT_EQ(add(plans, c.offset), c.expected) << "offset " << c.offset;
    // Three of the six offsets are accepted, so a refused plan must not end up in the list.
    EXPECT_EQ(plans.items().size(), 3);
}

TEST_F(ScheduledSendsTest, SignedOutCannotPlan)
{
    ScheduledSends plans(prefs, state, time, time);
    EXPECT_EQ(add(plans, 3600), QStringLiteral("Sign in first."));
    // The refusal also leaves storage untouched: no key is created when there is no account to
    // file the plan under.
    EXPECT_TRUE(prefs.keys().isEmpty());
}

TEST_F(ScheduledSendsTest, TwentyPlansAtMostUntilOneIsRemoved)
{
    state.signIn(QStringLiteral("me"), {sam});
    ScheduledSends plans(prefs, state, time, time);
    // Times one second apart give the list a definite order, so the entry removed below at index 5
    // is the plan for 3605 s.
    for (int i = 0; i < 20; ++i)
        ASSERT_EQ(add(plans, 3600 + i), std::nullopt);
    EXPECT_EQ(add(plans, 7200), QStringLiteral("You can plan up to 20 sparks. Remove one first."));
    runTask(plans.remove(plans.items().at(5).id), &time);
    EXPECT_EQ(plans.items().size(), 19);
    EXPECT_EQ(add(plans, 7200), std::nullopt);
    EXPECT_EQ(plans.items().size(), 20);
}

TEST_F(ScheduledSendsTest, StoredUnderTheAccountInKeyOrderSortedByTime)
{
    state.signIn(QStringLiteral("me.one"), {sam, kim});
    ScheduledSends plans(prefs, state, time, time);
    ASSERT_EQ(add(plans, 7200, QStringLiteral("confetti"), QStringLiteral("  later  "), kim), std::nullopt);
    // Makes the half second visible in the expected JSON: the second id starts with
    // 1800000000500000 (microseconds), and its time is 1800000000.5 + 3600 s, or 1800003600500 ms.
    time.advance(0.5);
    ASSERT_EQ(add(plans, 3600, QStringLiteral("lanterns"), QString(), sam), std::nullopt);

    // The dot in the account name is escaped as _2E, its hexadecimal character code.
    const QString key = QStringLiteral("zq.scheduled.me_2Eone");
    ASSERT_TRUE(prefs.contains(key));
    // Compared as an exact string, so field order matters as well as content. The plan added
    // second comes first because it is due earlier; its id still ends in -1, as that suffix
    // follows the order of adding. The text "  later  " is stored trimmed.
    EXPECT_EQ(prefs.value(key).toString(),
              QStringLiteral(R"([{"id":"1800000000500000-1","friend":"sam-id","spark":"lanterns","text":"","at":1800003600500},)"
                             R"({"id":"1800000000000000-0","friend":"kim-id","spark":"confetti","text":"later","at":1800007200000}])"));
    ASSERT_EQ(plans.forFriend(QStringLiteral("kim-id")).size(), 1);
    EXPECT_EQ(plans.forFriend(QStringLiteral("kim-id")).first().text, QStringLiteral("later"));
    EXPECT_TRUE(plans.forFriend(QStringLiteral("KIM-ID")).isEmpty()); // friend ids compare exactly
}

TEST_F(ScheduledSendsTest, InvalidStoredEntriesAreSkippedAndTheRestSurvives)
{
    // Four entries are dropped: a bare number, one with no id, one whose time is a string and one
    // whose time is far out of range. Entry "a" survives its faults: the numeric text becomes
    // empty and the fraction of a millisecond is cut off. It is listed before "b" because it is
    // due earlier.
    store(QStringLiteral("me"), QStringLiteral(R"([
        {"id": "b", "friend": "sam-id", "spark": "lanterns", "text": "second", "at": 1800009000000},
        42,
        {"friend": "sam-id", "spark": "lanterns", "at": 1800009000000},
        {"id": "x", "friend": "sam-id", "spark": "lanterns", "at": "tomorrow"},
        {"id": "huge", "friend": "sam-id", "spark": "lanterns", "text": "", "at": 1e300},
        {"id": "a", "friend": "sam-id", "spark": "lanterns", "text": 7, "at": 1800005000000.9}])"));
    state.signIn(QStringLiteral("me"), {sam});
    ScheduledSends plans(prefs, state, time, time);

    ASSERT_EQ(plans.items().size(), 2);
    EXPECT_EQ(plans.items().at(0).id, QStringLiteral("a"));
    EXPECT_EQ(plans.items().at(0).text, QString());
    EXPECT_EQ(plans.items().at(0).at.toMSecsSinceEpoch(), 1800005000000);
    EXPECT_EQ(plans.items().at(1).id, QStringLiteral("b"));

    // The next save keeps every readable plan.
    ASSERT_EQ(add(plans, 7200), std::nullopt);
    const QJsonArray stored = QJsonDocument::fromJson(prefs.value(ScheduledSends::prefsKey(QStringLiteral("me"))).toString().toUtf8()).array();
    // Two readable plans plus the new one; the four skipped entries are not written back.
    EXPECT_EQ(stored.size(), 3);
}

TEST_F(ScheduledSendsTest, UnreadableStoredListReadsAsNoPlans)
{
    store(QStringLiteral("me"), QStringLiteral("{not json"));
    state.signIn(QStringLiteral("me"), {sam});
    ScheduledSends plans(prefs, state, time, time);
    // The account counts as loaded even though its list could not be parsed, so a broken value
    // behaves like an empty one.
    EXPECT_EQ(plans.loadedFor(), QStringLiteral("me"));
    EXPECT_TRUE(plans.items().isEmpty());
}

TEST_F(ScheduledSendsTest, LatePlansAreSentUpToADayLate)
{
    struct Case {
        double lateBy;
        bool sent;
    };
    // The limit is inclusive: 86400 s late is still sent, 86401 s is not.
    const Case cases[] = {{10 * 3600, true}, {kDay, true}, {kDay + 1, false}, {25 * 3600, false}};
    for (const Case &c : cases) {
        // Each case gets a fresh clock, storage and state, so no plan, send or notice carries
        // over. The fixture's add() can't be used here, as it works out times from the fixture's
        // own clock.
        VirtualTime clock{kStart};
        MemoryPrefs store;
        FakeCentralState central{clock};
        central.signIn(QStringLiteral("me"), {sam});
        // The notice below must use this nickname, Sammy, rather than the profile name Sam.
        central.current->nicknames.insert(QStringLiteral("sam-id"), QStringLiteral("Sammy"));
        ScheduledSends plans(store, central, clock, clock);
        ASSERT_EQ(runTask(plans.add(sam, QStringLiteral("lanterns"), QStringLiteral("surprise"),
                                    QDateTime::fromMSecsSinceEpoch(qint64(kStart + 3600) * 1000)),
                          &clock),
                  std::nullopt);
        // The computer sleeps past the plan; the first tick after waking finds it late.
        clock.setNow(kStart + 3600 + c.lateBy);
        // Runs the timer that is already due without adding time, so the plan is late by exactly
        // the amount in the case; any extra would push the one-day case over the limit.
        clock.advance(0);

        EXPECT_TRUE(plans.items().isEmpty()) << "late by " << c.lateBy;
        if (c.sent) {
            ASSERT_EQ(central.sent.size(), 1) << "late by " << c.lateBy;
            EXPECT_EQ(central.sent[0].friendId, QStringLiteral("sam-id"));
            // No gesture was given when planning, yet the send carries one.
            EXPECT_EQ(central.sent[0].gesture, QStringLiteral("wave"));
            EXPECT_EQ(central.sent[0].text, QStringLiteral("surprise"));
            EXPECT_EQ(central.sent[0].spark, QStringLiteral("lanterns"));
            EXPECT_EQ(plans.notice(), std::nullopt);
        } else {
            EXPECT_TRUE(central.sent.isEmpty()) << "late by " << c.lateBy;
            EXPECT_EQ(plans.notice(), QStringLiteral("A spark for Sammy was planned for a time this computer was off, so it was not sent."));
            // The notice stays until it is cleared explicitly.
            plans.clearNotice();
            EXPECT_EQ(plans.notice(), std::nullopt);
        }
    }
}

TEST_F(ScheduledSendsTest, PlanWaitsForItsTime)
{
    state.signIn(QStringLiteral("me"), {sam});
    ScheduledSends plans(prefs, state, time, time);
    ASSERT_EQ(add(plans, 100), std::nullopt);
    time.advance(80);
    EXPECT_TRUE(state.sent.isEmpty());
    time.advance(20); // the tick at +100 s
    EXPECT_EQ(state.sent.size(), 1);
    EXPECT_TRUE(plans.items().isEmpty());
    // Sending the last plan saves an empty list and keeps the key.
    EXPECT_EQ(prefs.value(ScheduledSends::prefsKey(QStringLiteral("me"))).toString(), QStringLiteral("[]"));
}

TEST_F(ScheduledSendsTest, GoneFriendOrSparkDropsThePlanSilently)
{
    state.signIn(QStringLiteral("me"), {sam, kim});
    ScheduledSends plans(prefs, state, time, time);
    ASSERT_EQ(add(plans, 100, QStringLiteral("lanterns"), QStringLiteral("to kim"), kim), std::nullopt);
    ASSERT_EQ(add(plans, 100, QStringLiteral("lanterns"), QStringLiteral("to sam"), sam), std::nullopt);
    ASSERT_EQ(add(plans, 3600, QStringLiteral("confetti"), QStringLiteral("gone spark"), sam), std::nullopt);
    // Kim's plan is due at the same tick as Sam's. It is dropped without a send, and that must not
    // stop Sam's from going out.
    state.current->connections = {sam}; // Kim is no longer a friend
    time.advance(120);
    ASSERT_EQ(state.sent.size(), 1);
    EXPECT_EQ(state.sent[0].text, QStringLiteral("to sam"));
    EXPECT_EQ(plans.items().size(), 1);

    // The confetti spark leaves the catalogue before its plan is due.
    state.catalog = Catalogue::fromJson(QStringLiteral(
        R"({"gestures": [{"id": "wave", "title": "Wave", "message": "Hi"}], "sparks": [{"id": "lanterns", "title": "L", "detail": "d"}]})"));
    // Takes the clock to +3720 s, past the confetti plan's time of +3600 s.
    time.advance(3600);
    EXPECT_EQ(state.sent.size(), 1);
    EXPECT_TRUE(plans.items().isEmpty());
    EXPECT_EQ(plans.notice(), std::nullopt);
}

TEST_F(ScheduledSendsTest, FailedSendKeepsItAndTheLaterDuePlans)
{
    state.signIn(QStringLiteral("me"), {sam, kim});
    ScheduledSends plans(prefs, state, time, time);
    ASSERT_EQ(add(plans, 81, QStringLiteral("lanterns"), QStringLiteral("first"), sam), std::nullopt);
    ASSERT_EQ(add(plans, 82, QStringLiteral("lanterns"), QStringLiteral("second"), kim), std::nullopt);
    // Only the first attempt fails; the later ones succeed.
    state.sendResults = {false};
    time.advance(100); // both are due at the tick of +100 s
    // The record counts attempts, failed ones included. One entry means the failure ended the tick
    // before the second plan was tried. It also relies on no tick between +81 s and +100 s, which
    // would have used up the failure and allowed a retry.
    ASSERT_EQ(state.sent.size(), 1);
    EXPECT_EQ(plans.items().size(), 2);

    time.advance(20);
    // One failed attempt plus two successful ones, with the failed plan retried first so that due
    // order is kept.
    ASSERT_EQ(state.sent.size(), 3);
    EXPECT_EQ(state.sent[1].text, QStringLiteral("first"));
    EXPECT_EQ(state.sent[2].text, QStringLiteral("second"));
    EXPECT_TRUE(plans.items().isEmpty());
}

TEST_F(ScheduledSendsTest, NoTickWhileBusyOrNotReady)
{
    state.signIn(QStringLiteral("me"), {sam});
    ScheduledSends plans(prefs, state, time, time);
    ASSERT_EQ(add(plans, 100), std::nullopt);
    // The plan is now 100 s overdue, so only the busy and ready checks can hold it back.
    time.setNow(kStart + 200);

    state.isBusy = true;
    runTask(plans.tick(), &time);
    state.isBusy = false;
    state.isReady = false; // the snapshot is still there, the phase is not ready
    runTask(plans.tick(), &time);
    EXPECT_TRUE(state.sent.isEmpty());
    // A skipped tick must leave the overdue plan in place for the next one.
    EXPECT_EQ(plans.items().size(), 1);

    state.isReady = true;
    runTask(plans.tick(), &time);
    EXPECT_EQ(state.sent.size(), 1);
}

TEST_F(ScheduledSendsTest, OneTickAtATime)
{
    state.signIn(QStringLiteral("me"), {sam});
    // Gives the send a duration in virtual time, so the tick is suspended in the middle of it.
    state.sendSeconds = 5;
    ScheduledSends plans(prefs, state, time, time);
    ASSERT_EQ(add(plans, 100), std::nullopt);
    time.setNow(kStart + 200);

    // A QCoro task starts running when it is called, so the send is already under way when this
    // returns. The task is kept so it can be finished after the second tick has been tried.
    auto first = plans.tick(); // waits inside the send
    EXPECT_TRUE(plans.ticking());
    state.isBusy = false;      // even when the state would let it, a second tick does nothing
    runTask(plans.tick(), &time);
    runTask(std::move(first), &time);
    EXPECT_FALSE(plans.ticking());
    EXPECT_EQ(state.sent.size(), 1);
    EXPECT_TRUE(plans.items().isEmpty());
}

TEST_F(ScheduledSendsTest, EachAccountSeesOnlyItsOwnPlans)
{
    state.signIn(QStringLiteral("ann"), {sam});
    ScheduledSends plans(prefs, state, time, time);
    ASSERT_EQ(add(plans, 3600, QStringLiteral("lanterns"), QStringLiteral("ann's")), std::nullopt);

    state.signOut();
    // Nothing was called on plans in between: it follows the sign-out by listening to the state.
    EXPECT_EQ(plans.loadedFor(), std::nullopt);
    EXPECT_TRUE(plans.items().isEmpty());

    state.signIn(QStringLiteral("bob"), {sam});
    EXPECT_EQ(plans.loadedFor(), QStringLiteral("bob"));
    EXPECT_TRUE(plans.items().isEmpty());
    ASSERT_EQ(add(plans, 7200, QStringLiteral("lanterns"), QStringLiteral("bob's")), std::nullopt);

    state.signIn(QStringLiteral("ann"), {sam});
    // Finding one plan shows that Ann's list outlived the sign-out and that Bob's plan was saved
    // under his own key.
    ASSERT_EQ(plans.items().size(), 1);
    EXPECT_EQ(plans.items().first().text, QStringLiteral("ann's"));
}

TEST_F(ScheduledSendsTest, SignedOutDuringASendDoesNotSendItAgain)
{
    state.signIn(QStringLiteral("ann"), {sam});
    state.sendSeconds = 5;
    ScheduledSends plans(prefs, state, time, time);
    ASSERT_EQ(add(plans, 100), std::nullopt);
    ASSERT_EQ(add(plans, 3600), std::nullopt);
    time.setNow(kStart + 200);

    auto tick = plans.tick();
    // Empties the loaded list while the tick is suspended, so the finished send has to be struck
    // from Ann's stored plans rather than from the list in memory.
    state.signOut(); // lands while the send is out; the send still went through
    runTask(std::move(tick), &time);
    EXPECT_FALSE(plans.ticking());

    state.sendSeconds = 0;
    state.signIn(QStringLiteral("ann"), {sam});
    ASSERT_EQ(plans.items().size(), 1); // only the plan that was not sent yet
    EXPECT_EQ(plans.items().first().at.toMSecsSinceEpoch(), qint64(kStart + 3600) * 1000);
    runTask(plans.tick(), &time);
    // The clock is a little past +200 s, so the +3600 s plan is not due. A second entry could only
    // be the first plan sent again.
    EXPECT_EQ(state.sent.size(), 1);
}

TEST_F(ScheduledSendsTest, DisposeStopsTheTickAndTheListening)
{
    state.signIn(QStringLiteral("me"), {sam});
    ScheduledSends plans(prefs, state, time, time);
    ASSERT_EQ(add(plans, 100), std::nullopt);
    plans.dispose();
    EXPECT_EQ(state.listenerCount(), 0);
    // Goes well past the plan's time of +100 s, so a timer that was still running would have sent
    // it.
    time.advance(200);
    EXPECT_TRUE(state.sent.isEmpty());
}

} // namespace
