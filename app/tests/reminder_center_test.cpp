/*
 * Tests the reminder centre: the /remind command, local storage, polling for friends' reminders,
 * the due timer, and the answers done and snooze. A reminder waits in `mine` or `fromFriends`,
 * moves to `due` when its time comes, and leaves through one of the two answers. Most tests use
 * in-memory prefs, a fake central state and a virtual clock, so timers fire only as that clock
 * moves. The last test follows a reminder between two users over a local relay, with real replies
 * but the clock still moved by hand.
 */
#include "app/services/reminder_center.h"
#include "app/tests/app_on_backend.h"
#include "app/tests/fake_central_state.h"

#include "zq_api/relay_client.h"
#include "zq_api/failure.h"
#include "zq_core/prefs.h"
#include "zq_core/reminder_grammar.h"
#include "zq_core/virtual_time.h"
#include "zq_testing/local_backend.h"
#include "zq_testing/run_task.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <QDate>
#include <QJsonArray>
#include <QTime>
#include <QUuid>

using namespace zq;
using zq::testing::FakeCentralState;
using zq::testing::momentBetween;
using zq::testing::person;

namespace {

// A Tuesday at 10:00 local time.
double tuesdayTen()
{
    // Built from local wall time, so expected texts such as "10:10 am" hold in whatever time zone
    // the tests run.
    return static_cast<double>(QDateTime(QDate(2027, 3, 9), QTime(10, 0)).toSecsSinceEpoch());
}

template <typename T>
T run(QCoro::Task<T> task, VirtualTime *time)
{
    // The clock is handed over so that a task waiting on virtual time can finish.
    return zq::testing::runTask(std::move(task), time, zq::testing::RunOptions{.quietMs = 2});
}

FriendReminder fromFriend(const QString &id, const QString &from, double at, const QString &text)
{
    FriendReminder reminder;
    reminder.id = id;
    reminder.from = from;
    reminder.text = text;
    // `at` is in seconds and may have a fraction, while QDateTime wants whole milliseconds.
    reminder.at = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(at * 1000));
    return reminder;
}

class ReminderCenterTest : public ::testing::Test {
protected:
    ReminderCenterTest()
    {
        // Also records what `say()` shows during the call, which lets a test prove whether the
        // result text was set before or after the reminder fell due.
        center.onDue = [this](const Reminder &reminder) {
            dueCalls.append(reminder);
            sayAtDue.append(center.say());
        };
        center.wakeMotion = [this] { ++wakes; };
        samProfile = person(QStringLiteral("sam-id"), QStringLiteral("Sam Lee"));
    }

    bool command(const QString &text) { return run(center.command(text), &time); }
    qint64 nowMs() const { return static_cast<qint64>(time.now() * 1000); }

    VirtualTime time{tuesdayTen()};
    MemoryPrefs prefs;
    FakeCentralState state{time};
    // Declared after the prefs, state and clock it is built from, so it is destroyed before them.
    ReminderCenter center{prefs, state, time, time};
    Profile samProfile;
    QList<Reminder> dueCalls;
    QList<std::optional<QString>> sayAtDue;
    int wakes = 0;
};

TEST_F(ReminderCenterTest, OwnReminderIsStoredSaidAndFallsDue)
{
    state.signIn(QStringLiteral("me"));
    center.start();
    ASSERT_TRUE(command(QStringLiteral("/remind in 10 minutes stretch")));

    EXPECT_EQ(center.say(), QStringLiteral("⏰ Reminder set for 10:10 am: Stretch"));
    // Two different units: the id ends in the creation time in microseconds, while `at` is stored
    // in milliseconds. For a start at S seconds they are S × 1,000,000 and (S + 600) × 1000.
    const QString id = QStringLiteral("me-") + QString::number(static_cast<qint64>(tuesdayTen()) * 1'000'000);
    const qint64 at = (static_cast<qint64>(tuesdayTen()) + 600) * 1000;
    // Compared as exact text, so key order and spacing count. An own reminder is stored without a
    // sender, and its text with a capital first letter.
    EXPECT_EQ(prefs.value(ReminderCenter::remindersKey()).toString(),
              QStringLiteral(R"([{"id":"%1","at":%2,"text":"Stretch"}])").arg(id).arg(at));
    ASSERT_EQ(center.mine().size(), 1);
    EXPECT_TRUE(center.mine().first().isOwn());

    // The result text lasts four seconds: still there at 3.9, gone at 4.0.
    time.advance(3.9);
    EXPECT_TRUE(center.say().has_value());
    time.advance(0.1);
    EXPECT_EQ(center.say(), std::nullopt);

    // Four seconds have passed, so this stops at 599. The next step reaches 600.1 and not 600,
    // because the due timer is set 0.05 seconds past the time it waits for.
    time.advance(600 - 4 - 1);
    EXPECT_TRUE(center.due().isEmpty());
    time.advance(1.1);
    ASSERT_EQ(center.due().size(), 1);
    EXPECT_EQ(center.due().first().id, id);
    EXPECT_EQ(dueCalls.size(), 1);
    EXPECT_EQ(wakes, 1);
    EXPECT_TRUE(center.mine().isEmpty());
    // The reminder leaves storage as it falls due, before it is answered. The key stays, holding
    // an empty list.
    EXPECT_EQ(prefs.value(ReminderCenter::remindersKey()).toString(), QStringLiteral("[]"));
}

TEST_F(ReminderCenterTest, LinesThatAreNoCommandGoElsewhere)
{
    state.signIn(QStringLiteral("me"));
    EXPECT_FALSE(command(QStringLiteral("see you at 3 pm")));
    // Begins like the /reminder command, so a match on the opening letters alone would wrongly
    // take this line.
    EXPECT_FALSE(command(QStringLiteral("/reminders")));
    EXPECT_EQ(center.say(), std::nullopt);
    EXPECT_FALSE(prefs.contains(ReminderCenter::remindersKey()));

    // A command that is not understood is still handled: its problem is the result text.
    EXPECT_TRUE(command(QStringLiteral("/remind sometime")));
    EXPECT_EQ(center.say(),
              QStringLiteral(R"(Say when, like "/reminder in 10 minutes stretch" or "/reminder at 3 pm call mom".)"));
    EXPECT_TRUE(center.mine().isEmpty());
}

TEST_F(ReminderCenterTest, ZeroMinutesFallsDueInsideTheAdd)
{
    state.signIn(QStringLiteral("me"));
    // There is nothing to wait for, so the reminder falls due while it is being added, and only
    // afterwards does the command set its result text. `start()` is not called here: adding is
    // enough to make a reminder fall due.
    ASSERT_TRUE(command(QStringLiteral("/remind in 0 minutes ping")));
    ASSERT_EQ(dueCalls.size(), 1);
    EXPECT_EQ(dueCalls.first().text, QStringLiteral("Ping"));
    EXPECT_EQ(sayAtDue.first(), std::nullopt); // before the result text was shown
    EXPECT_EQ(center.due().size(), 1);
    EXPECT_EQ(center.say(), QStringLiteral("⏰ Reminder set for 10:00 am: Ping"));
}

TEST_F(ReminderCenterTest, FriendReminderGoesThroughTheCentralState)
{
    state.signIn(QStringLiteral("me"), {samProfile, person(QStringLiteral("kim-id"), QStringLiteral("Kim"))});
    state.current->nicknames.insert(QStringLiteral("sam-id"), QStringLiteral("Sammy"));

    // By display name and by the profile's own name.
    for (const QString &line : {QStringLiteral("/remind @Sammy in 2 hours to call me"), QStringLiteral("/remind @sam lee in 2 hours to call me")}) {
        // Clears the record of the previous line, so that each spelling of the name has to produce
        // exactly one call.
        state.reminded.clear();
        ASSERT_TRUE(command(line));
        ASSERT_EQ(state.reminded.size(), 1) << line.toStdString();
        EXPECT_EQ(state.reminded[0].friendId, QStringLiteral("sam-id"));
        EXPECT_EQ(state.reminded[0].at.toSecsSinceEpoch(), static_cast<qint64>(tuesdayTen()) + 7200);
        // The joining "to" is dropped and the first letter raised: "to call me" becomes "Call me".
        EXPECT_EQ(state.reminded[0].text, QStringLiteral("Call me"));
        EXPECT_EQ(state.reminded[0].announcement, QStringLiteral("⏰ I set a reminder for you at 12:00 pm: Call me"));
        // The reply uses the nickname even when the line gave the profile's own name.
        EXPECT_EQ(center.say(), QStringLiteral("⏰ Sammy will be reminded at 12:00 pm: Call me"));
    }
    EXPECT_TRUE(center.mine().isEmpty()); // the sender keeps nothing locally

    // The central state's failure text is shown to the user unchanged, in place of the
    // confirmation.
    state.remindFailure = QStringLiteral("You are not signed in.");
    ASSERT_TRUE(command(QStringLiteral("/remind @Kim at 3 pm water")));
    EXPECT_EQ(center.say(), QStringLiteral("You are not signed in."));

    // `remindFailure` is still set, so getting the name error instead shows that the friend is
    // looked up before the central state is called.
    ASSERT_TRUE(command(QStringLiteral("/remind @Bo in 5 min x")));
    EXPECT_EQ(center.say(), QStringLiteral(R"(No friend called "Bo". Use a friend's name after @.)"));
}

TEST_F(ReminderCenterTest, PollsEveryTwoMinutesAndWhenTheMomentCountChanges)
{
    state.relayReminders = {fromFriend(QStringLiteral("r1"), QStringLiteral("sam-id"), tuesdayTen() + 3600, QStringLiteral("Tea"))};
    // Started before the sign-in, so the fetch that `start()` makes on a ready state is left out
    // and the first one comes from the two-minute poll.
    center.start();
    EXPECT_EQ(state.fetches, 0); // not ready yet

    state.signIn(QStringLiteral("me"), {samProfile}); // a snapshot without moments: nothing to go by
    EXPECT_EQ(state.fetches, 0);
    time.advance(120);
    EXPECT_EQ(state.fetches, 1);
    ASSERT_EQ(center.fromFriends().size(), 1);
    EXPECT_EQ(center.fromFriends().first().from, QStringLiteral("sam-id"));

    // Plays the part of a sync that brought one moment. The changed count makes the centre fetch
    // at once, without waiting for the next poll.
    state.current->moments = {momentBetween(QStringLiteral("m1"), QStringLiteral("sam-id"), QStringLiteral("me"), tuesdayTen())};
    state.notify();
    EXPECT_EQ(state.fetches, 2);
    EXPECT_EQ(center.lastMomentCount(), 1);
    state.notify(); // the same count: no fetch
    EXPECT_EQ(state.fetches, 2);

    time.advance(120);
    EXPECT_EQ(state.fetches, 3);
    EXPECT_EQ(center.fromFriends().size(), 1); // each refresh replaces the list
    EXPECT_EQ(center.upcoming().size(), 1);
}

TEST_F(ReminderCenterTest, SnoozeMakesAnOwnReminderTenMinutesLaterAndFinishesTheFriends)
{
    state.signIn(QStringLiteral("me"), {samProfile});
    // Already five seconds late when it arrives, so it goes straight to `due`.
    state.relayReminders = {fromFriend(QStringLiteral("abc"), QStringLiteral("sam-id"), tuesdayTen() - 5, QStringLiteral("Stretch"))};
    center.start();
    time.advance(120);
    ASSERT_EQ(center.due().size(), 1);
    // A copy, which stays valid when the snooze takes the entry out of `due`.
    const Reminder friends = center.due().first();

    center.snooze(friends);
    EXPECT_TRUE(center.due().isEmpty());
    EXPECT_EQ(state.doneOnRelay, QStringList{QStringLiteral("abc")});
    EXPECT_EQ(center.doneIds(), QStringList{QStringLiteral("abc")});
    ASSERT_EQ(center.mine().size(), 1);
    const Reminder snoozed = center.mine().first();
    // The new id is the old one, "-z" and the current time in milliseconds. It has to differ from
    // "abc", which now counts as finished. With no sender, the copy is the user's own and the
    // relay has no part in it.
    EXPECT_EQ(snoozed.id, QStringLiteral("abc-z") + QString::number(nowMs()));
    EXPECT_EQ(snoozed.at.toMSecsSinceEpoch(), nowMs() + 600'000);
    EXPECT_EQ(snoozed.text, QStringLiteral("Stretch"));
    EXPECT_EQ(snoozed.from, std::nullopt);

    // The relay still lists it until it has heard; the next poll does not bring it back.
    time.advance(120);
    EXPECT_TRUE(center.fromFriends().isEmpty());
    // 120 and 480.1 make 600.1 seconds since the snooze, just past its ten minutes.
    time.advance(480.1);
    ASSERT_EQ(center.due().size(), 1);
    EXPECT_EQ(center.due().first().id, snoozed.id);
    // One call for the friend's reminder and one for its snoozed copy.
    EXPECT_EQ(dueCalls.size(), 2);
}

TEST_F(ReminderCenterTest, SnoozePressedTwiceGivesOneReminder)
{
    state.signIn(QStringLiteral("me"), {samProfile});
    state.relayReminders = {fromFriend(QStringLiteral("abc"), QStringLiteral("sam-id"), tuesdayTen() - 5, QStringLiteral("Theirs"))};
    const QDateTime inAMinute = QDateTime::fromMSecsSinceEpoch(nowMs() + 60'000);
    // Added before `start()`, which loads the stored list. The count of three below shows that
    // loading does not double them.
    center.add(Reminder{QStringLiteral("me-1"), inAMinute, QStringLiteral("Own"), std::nullopt});
    center.add(Reminder{QStringLiteral("me-2"), inAMinute, QStringLiteral("Answered"), std::nullopt});
    center.start();
    time.advance(120);
    ASSERT_EQ(center.due().size(), 3);
    // The cards hold their own copies, as cards not yet rebuilt do.
    const QList<Reminder> cards = center.due();
    // The id must be among the cards: the result of the search is read without a check for the
    // end.
    const auto card = [&cards](const char *id) {
        return *std::find_if(cards.begin(), cards.end(), [id](const Reminder &r) { return r.id == QLatin1String(id); });
    };

    center.snooze(card("abc"));
    // By the second press the reminder is no longer due, so nothing may come of it. Otherwise each
    // press would leave one more reminder ten minutes on.
    center.snooze(card("abc"));
    center.snooze(card("me-1"));
    center.snooze(card("me-1"));
    // A card already answered with Done makes nothing either.
    center.done(card("me-2"));
    center.snooze(card("me-2"));

    EXPECT_TRUE(center.due().isEmpty());
    // Two and not three, in the order they were snoozed: me-2 was finished before its snooze and
    // leaves no copy.
    ASSERT_EQ(center.mine().size(), 2);
    EXPECT_TRUE(center.mine().at(0).id.startsWith(QStringLiteral("abc-z")));
    EXPECT_TRUE(center.mine().at(1).id.startsWith(QStringLiteral("me-1-z")));
    EXPECT_EQ(state.doneOnRelay, QStringList{QStringLiteral("abc")});

    const qsizetype dueBefore = dueCalls.size();
    time.advance(600.1);
    EXPECT_EQ(center.due().size(), 2);
    EXPECT_EQ(dueCalls.size(), dueBefore + 2);
    EXPECT_EQ(prefs.value(ReminderCenter::remindersKey()).toString(), QStringLiteral("[]"));
}

TEST_F(ReminderCenterTest, DoneRemovesAndTellsTheRelayOnlyForFriendsReminders)
{
    state.signIn(QStringLiteral("me"), {samProfile});
    // A time equal to now counts as due, so this one is in `due` before the refresh adds the
    // friend's. The two calls to `done` further down depend on that order.
    center.add(Reminder{QStringLiteral("me-1"), QDateTime::fromMSecsSinceEpoch(nowMs()), QStringLiteral("Own"), std::nullopt});
    state.relayReminders = {fromFriend(QStringLiteral("f1"), QStringLiteral("sam-id"), tuesdayTen(), QStringLiteral("Theirs"))};
    run(center.refresh(), &time);
    ASSERT_EQ(center.due().size(), 2);

    // A later poll, before any answer, does not add the due one again.
    run(center.refresh(), &time);
    EXPECT_EQ(center.due().size(), 2);
    // A due reminder is not held in the waiting list as well, or it would fall due twice.
    EXPECT_TRUE(center.fromFriends().isEmpty());

    center.done(center.due().first());
    EXPECT_TRUE(state.doneOnRelay.isEmpty());
    // The own reminder has gone, so `first()` is now the friend's.
    center.done(center.due().first());
    EXPECT_EQ(state.doneOnRelay, QStringList{QStringLiteral("f1")});
    EXPECT_TRUE(center.due().isEmpty());
    // The own id is not remembered. A friend's id must be, because the relay may list that
    // reminder again until it has heard.
    EXPECT_EQ(prefs.value(ReminderCenter::doneKey()).toStringList(), QStringList{QStringLiteral("f1")});
}

TEST_F(ReminderCenterTest, TwoDueTogetherFallInOnePass)
{
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(nowMs() + 60'000);
    center.add(Reminder{QStringLiteral("a"), at, QStringLiteral("A"), std::nullopt});
    center.add(Reminder{QStringLiteral("b"), at, QStringLiteral("B"), std::nullopt});
    // One pass handles both reminders: `onDue` is called for each, but the wake only once.
    time.advance(60.1);
    ASSERT_EQ(center.due().size(), 2);
    EXPECT_EQ(dueCalls.size(), 2);
    EXPECT_EQ(wakes, 1);
}

TEST_F(ReminderCenterTest, DueTimerLooksAgainWithinFiveMinutes)
{
    center.add(Reminder{QStringLiteral("far"), QDateTime::fromMSecsSinceEpoch(nowMs() + 7'200'000), QStringLiteral("Far"), std::nullopt});
    ASSERT_TRUE(time.nextDue().has_value());
    // Two hours remain, yet the timer is set for 300 seconds plus the 0.05 margin. The centre
    // waits in steps and sets the timer again until the time has come.
    EXPECT_NEAR(*time.nextDue() - time.now(), 300.05, 1e-3);
    // Runs through all the steps between; the reminder must end up in `due` once.
    time.advance(7200.1);
    EXPECT_EQ(center.due().size(), 1);
}

TEST_F(ReminderCenterTest, OnlyTheNewestTwoHundredFinishedIdsAreStored)
{
    // None of these was ever in `due`; `done` records the id of a friend's reminder all the same.
    for (int i = 0; i < 250; ++i)
        center.done(Reminder{QStringLiteral("f%1").arg(i), QDateTime::fromMSecsSinceEpoch(nowMs()), QStringLiteral("x"), QStringLiteral("sam-id")});
    // Memory keeps all 250, and only the stored list is cut. Dropping the oldest 50, f0 to f49,
    // leaves f50 to f249.
    EXPECT_EQ(center.doneIds().size(), 250);
    const QStringList stored = prefs.value(ReminderCenter::doneKey()).toStringList();
    ASSERT_EQ(stored.size(), 200);
    EXPECT_EQ(stored.first(), QStringLiteral("f50"));
    EXPECT_EQ(stored.last(), QStringLiteral("f249"));
}

TEST_F(ReminderCenterTest, StoredRemindersLoadAllOrNothing)
{
    const qint64 later = nowMs() + 3'600'000;
    struct Case {
        const char *name;
        QString stored;
        QStringList ids; // of the loaded own reminders; empty: nothing, and no finished ids either
    };
    // In the valid row one `later` fills both places. The number 7 is read as the id "7", the
    // fraction .9 is cut from the time, and a missing text becomes "null". In the row without a
    // time the first entry is sound, yet it is dropped along with the second.
    const Case cases[] = {
        {"valid", QStringLiteral(R"([{"id":"me-1","at":%1,"text":"Tea"},{"id":7,"at":%1.9}])").arg(later),
         {QStringLiteral("me-1"), QStringLiteral("7")}},
        {"not json", QStringLiteral("[{"), {}},
        {"not a list", QStringLiteral(R"({"id":"me-1"})"), {}},
        {"an entry without a time", QStringLiteral(R"([{"id":"me-1","at":%1,"text":"Tea"},{"id":"me-2","text":"x"}])").arg(later), {}},
        {"a time as text", QStringLiteral(R"([{"id":"me-1","at":"soon","text":"Tea"}])"), {}},
        {"a time out of range", QStringLiteral(R"([{"id":"me-1","at":1e300,"text":"Tea"}])"), {}},
        {"an entry that is no object", QStringLiteral(R"([1])"), {}},
    };
    for (const Case &c : cases) {
        MemoryPrefs store;
        store.setValue(ReminderCenter::remindersKey(), c.stored);
        // A finished id that should survive only next to a readable reminder list.
        store.setValue(ReminderCenter::doneKey(), QStringList{QStringLiteral("old")});
        FakeCentralState central{time};
        ReminderCenter loaded{store, central, time, time};
        loaded.start();
        QStringList ids;
        for (const Reminder &reminder : loaded.mine())
            ids.append(reminder.id);
        EXPECT_EQ(ids, c.ids) << c.name;
        // A list that cannot be read costs the finished ids too: "old" is loaded in the valid row
        // and in no other.
        EXPECT_EQ(loaded.doneIds().size(), c.ids.isEmpty() ? 0 : 1) << c.name;
        // Only the valid row gets here, and it has two entries, so `at(1)` exists.
        if (!ids.isEmpty()) {
            EXPECT_EQ(loaded.mine().at(1).text, QStringLiteral("null")) << c.name;
            EXPECT_EQ(loaded.mine().at(1).at.toMSecsSinceEpoch(), later) << c.name;
        }
        // Takes this centre's timers off the clock, which the later rows share, before the loop
        // destroys it.
        loaded.dispose();
    }
}

TEST_F(ReminderCenterTest, ANewerResultTextShowsForAFullFourSeconds)
{
    state.signIn(QStringLiteral("me"));
    ASSERT_TRUE(command(QStringLiteral("/remind in 10 minutes one")));
    // The first text would end at 4 seconds. The second is set at 3, so at 6 it must still show,
    // and it ends at 7. The first text's timer must therefore not clear the second.
    time.advance(3);
    ASSERT_TRUE(command(QStringLiteral("/remind in 20 minutes two")));
    time.advance(3);
    EXPECT_EQ(center.say(), QStringLiteral("⏰ Reminder set for 10:20 am: Two"));
    time.advance(1);
    EXPECT_EQ(center.say(), std::nullopt);
}

TEST_F(ReminderCenterTest, AReminderFromSomeoneUnknownKeepsItsSender)
{
    state.signIn(QStringLiteral("me"), {samProfile});
    // Neither an unknown sender nor a missing one may turn these into own reminders, since
    // finishing an own reminder does not tell the relay.
    state.relayReminders = {
        fromFriend(QStringLiteral("s1"), QStringLiteral("stranger-id"), tuesdayTen() - 1, QStringLiteral("Pay me")),
        fromFriend(QStringLiteral("s2"), QString(), tuesdayTen() - 1, QStringLiteral("No sender given")),
        fromFriend(QStringLiteral("s3"), QStringLiteral("sam-id"), tuesdayTen() - 1, QStringLiteral("Tea")),
    };
    run(center.refresh(), &time);
    ASSERT_EQ(center.due().size(), 3);
    for (const Reminder &reminder : center.due())
        EXPECT_FALSE(reminder.isOwn()) << reminder.id.toStdString();

    // The card's heading: the sender's name when known, never the user's own reminder otherwise.
    EXPECT_EQ(reminderHeading(center.due().at(0), std::nullopt), QStringLiteral("Reminder from someone"));
    EXPECT_EQ(reminderHeading(center.due().at(1), std::nullopt), QStringLiteral("Reminder from someone"));
    EXPECT_EQ(reminderHeading(center.due().at(2), QStringLiteral("Sammy")), QStringLiteral("Reminder from Sammy"));
    // A name is passed for this one too, but the heading of an own reminder leaves it out.
    const Reminder own{QStringLiteral("me-1"), QDateTime::fromMSecsSinceEpoch(nowMs()), QStringLiteral("x"), std::nullopt};
    EXPECT_EQ(reminderHeading(own, QStringLiteral("Me")), QStringLiteral("Reminder"));

    // Finishing one tells the relay like any friend's reminder.
    center.done(center.due().at(1));
    EXPECT_EQ(state.doneOnRelay, QStringList{QStringLiteral("s2")});
}

TEST_F(ReminderCenterTest, FriendsRemindersNotYetDueLeaveWithTheAccount)
{
    state.signIn(QStringLiteral("me"), {samProfile});
    state.relayReminders = {fromFriend(QStringLiteral("f1"), QStringLiteral("sam-id"), tuesdayTen() + 3600, QStringLiteral("Tea"))};
    // The state is ready, so `start()` fetches at once and f1 is listed without waiting for a
    // poll.
    center.start();
    ASSERT_TRUE(command(QStringLiteral("/remind in 2 hours own")));
    ASSERT_EQ(center.fromFriends().size(), 1);

    state.signOut();
    EXPECT_TRUE(center.fromFriends().isEmpty());
    EXPECT_EQ(center.mine().size(), 1); // the user's own reminders are this computer's
    // Three hours pass both times, one hour for f1 and two for the own reminder. A single call
    // shows that f1 went with the account.
    time.advance(3 * 3600);
    ASSERT_EQ(dueCalls.size(), 1);
    EXPECT_EQ(dueCalls.first().text, QStringLiteral("Own"));

    // A list still on its way when the account signs out is not taken either.
    state.signIn(QStringLiteral("me"), {samProfile});
    state.relayReminders = {fromFriend(QStringLiteral("f2"), QStringLiteral("sam-id"), time.now() + 3600, QStringLiteral("Tea"))};
    // The reply now takes a second of virtual time, which leaves room to change accounts between
    // the request and its answer.
    state.fetchSeconds = 1;
    // The task runs up to its first wait here and is finished by `run` below, after the account
    // has changed.
    auto late = center.refresh();
    // Goes to another account with no sign-out between, so checking that someone is signed in is
    // not enough: the list must belong to the account that asked for it.
    state.signIn(QStringLiteral("other"), {});
    run(std::move(late), &time);
    EXPECT_TRUE(center.fromFriends().isEmpty());
}

TEST_F(ReminderCenterTest, DisposeStopsEverything)
{
    state.signIn(QStringLiteral("me"));
    center.start();
    ASSERT_TRUE(command(QStringLiteral("/remind in 10 minutes stretch")));
    center.dispose();
    // With no listener on the state and no timer on the clock, neither can call into the disposed
    // centre.
    EXPECT_EQ(state.listenerCount(), 0);
    EXPECT_EQ(time.pending(), 0);
    time.advance(3600);
    EXPECT_TRUE(dueCalls.isEmpty());
}

// One signed-in app's central state over a real relay client, doing what the central state does for
// these calls: plain sends, and a friend reminder stored on the relay and then announced with a wave.
class RelayCentralState final : public CentralState {
public:
    // The closure keeps its own copy of the access token, so `user` need not outlive this object.
    RelayCentralState(zq::testing::LocalBackend &backend, const zq::testing::TestUser &user, VirtualTime &time)
        : relay(BackendConfig::at(backend.baseUrl(), backend.publishableKey()), time, time, zq::testing::testDeviceName(),
                zq::testing::testInstallId(), [token = user.accessToken]() -> QCoro::Task<QString> { co_return token; })
    {
    }

    // Replaces the snapshot once the reply is here and only then tells the listeners, so they read
    // the new moments. If the sync throws, the old snapshot stays and nobody is told.
    QCoro::Task<void> syncNow()
    {
        const Snapshot fresh = co_await relay.sync();
        current = fresh;
        // Walks the live map, so a listener must not add or remove listeners while it is being
        // called.
        for (const auto &listener : std::as_const(_listeners))
            listener();
    }

    ListenerId addListener(std::function<void()> listener) override
    {
        // Ids start at 1 and are not reused after a removal.
        _listeners.insert(++_nextId, std::move(listener));
        return _nextId;
    }
    void removeListener(ListenerId id) override { _listeners.remove(id); }
    bool ready() const override { return current.has_value(); }
    bool busy() const override { return false; }
    const std::optional<Snapshot> &snapshot() const override { return current; }
    QList<Profile> friends() const override { return current ? current->connections : QList<Profile>{}; }
    QString displayName(const Profile &profile) const override { return profile.name(); }
    QList<Moment> conversation(const Profile &) const override { return {}; }
    const Catalogue &catalogue() const override { return _catalogue; }

    // The arguments are taken by value because the coroutine can still be running when the
    // caller's own have gone.
    QCoro::Task<bool> send(Profile friendProfile, Gesture gesture, QString text, std::optional<Spark> spark) override
    {
        const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        // Blank text, spaces included, falls back to the gesture's own message.
        const QString message = text.trimmed().isEmpty() ? gesture.message : text.trimmed();
        const std::optional<QString> surprise = spark ? std::optional<QString>(spark->id) : std::nullopt;
        try {
            co_await relay.send(gesture.id, id, friendProfile.id(), message, QStringLiteral("friendly"), surprise);
        } catch (const ZqFailure &) {
            co_return false;
        }
        co_return true;
    }
    // Gives nothing on success and the message to show on failure. The reminder is stored before
    // the wave is sent, because the wave is what makes the friend's centre fetch; the other way
    // round, that fetch could come too early.
    QCoro::Task<std::optional<QString>> remindFriend(Profile friendProfile, QDateTime at, QString text,
                                                     QString announcement) override
    {
        const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
        try {
            co_await relay.remindFriend(at, friendProfile.id(), id, text);
        } catch (const ZqFailure &failure) {
            const QString message = failure.message();
            co_return message;
        }
        // The result of the wave is ignored: the reminder is stored by now, so a failed
        // announcement does not make the whole call a failure.
        if (const std::optional<Gesture> wave = _catalogue.gesture(QStringLiteral("wave")))
            co_await send(friendProfile, *wave, announcement, std::nullopt);
        co_return std::nullopt;
    }
    QCoro::Task<QList<FriendReminder>> friendReminders() override
    {
        QList<FriendReminder> list;
        try {
            list = co_await relay.reminders();
        } catch (const ZqFailure &) {
            list.clear();
        }
        // Raised after a failure as well, which gives an empty list, so a test waiting for this
        // count goes on either way.
        ++fetched;
        co_return list;
    }
    QCoro::Task<void> reminderDone(QString id) override
    {
        try {
            co_await relay.reminderDone(id);
        } catch (const ZqFailure &) {
        }
        ++doneReplies;
    }

    RelayClient relay;
    std::optional<Snapshot> current;
    int fetched = 0;     // reminder lists received
    int doneReplies = 0; // "done" calls answered

private:
    Catalogue _catalogue = zq::testing::testCatalogue();
    ListenerId _nextId = 0;
    // Sorted by id, so listeners are called in the order they were added.
    QMap<ListenerId, std::function<void()>> _listeners;
};

TEST(ReminderCenterBackend, AFriendsReminderFallsDueAndDoneFinishesItOnTheRelay)
{
    using zq::testing::pumpUntil;
    using zq::testing::runTask;
    zq::testing::LocalBackend backend;
    const zq::testing::TestUser ann = backend.createRegisteredUser(QStringLiteral("Ann"));
    const zq::testing::TestUser bob = backend.createRegisteredUser(QStringLiteral("Bob"));
    backend.makeFriends(ann, bob);

    // Real replies, virtual time: runTask without time, and the clock moves only when told.
    VirtualTime time(static_cast<double>(QDateTime::currentSecsSinceEpoch()));
    RelayCentralState annState(backend, ann, time);
    // Both states and both centres share one clock, so an advance moves the two users together.
    RelayCentralState bobState(backend, bob, time);
    // Synced before the centres are used: Ann's command needs her friend list to find @Bob, and
    // Bob's centre fetches on start only if his state is ready.
    runTask(annState.syncNow());
    runTask(bobState.syncNow());
    MemoryPrefs annPrefs;
    MemoryPrefs bobPrefs;
    ReminderCenter annCenter(annPrefs, annState, time, time);
    ReminderCenter bobCenter(bobPrefs, bobState, time, time);
    annCenter.wakeMotion = [] {};
    bobCenter.wakeMotion = [] {};
    QList<Reminder> bobDue;
    bobCenter.onDue = [&bobDue](const Reminder &reminder) { bobDue.append(reminder); };
    bobCenter.start();
    // Waits for the fetch made by `start()`, so that the next one counted can only come from the
    // wave.
    ASSERT_TRUE(pumpUntil([&] { return bobState.fetched == 1; }, 15000));
    EXPECT_TRUE(bobCenter.upcoming().isEmpty());

    // The clock stands still while the relay answers, so this time plus 60 seconds is exactly what
    // the reply must name.
    const QDateTime now = time.localNow();
    ASSERT_TRUE(runTask(annCenter.command(QStringLiteral("/remind @Bob in 1 min stretch"))));
    EXPECT_EQ(annCenter.say(),
              QStringLiteral("⏰ Bob will be reminded at ") + reminderTime(now.addSecs(60), now) + QStringLiteral(": Stretch"));
    EXPECT_TRUE(annCenter.mine().isEmpty());

    // The announcing wave reaches Bob's snapshot; the new moment count makes his centre fetch.
    runTask(bobState.syncNow());
    // The listener only starts the fetch, and the reply comes later through the event loop.
    ASSERT_TRUE(pumpUntil([&] { return bobState.fetched == 2; }, 15000));
    ASSERT_EQ(bobCenter.fromFriends().size(), 1);
    const Reminder fetched = bobCenter.fromFriends().first();
    EXPECT_EQ(fetched.text, QStringLiteral("Stretch"));
    // Compared in lower case, so the letter case in which the relay gives an id does not matter.
    EXPECT_EQ(fetched.from->toLower(), ann.id.toLower());
    EXPECT_TRUE(bobCenter.due().isEmpty());

    // One second short of the minute; the next step goes to 61, past the timer's margin.
    time.advance(59);
    EXPECT_TRUE(bobCenter.due().isEmpty());
    time.advance(2);
    ASSERT_EQ(bobCenter.due().size(), 1);
    EXPECT_EQ(bobDue.size(), 1);
    EXPECT_EQ(bobCenter.due().first().id, fetched.id);

    bobCenter.done(bobCenter.due().first());
    // `done` returns before the relay has answered, so the reply is awaited before the relay is
    // asked what it still holds.
    ASSERT_TRUE(pumpUntil([&] { return bobState.doneReplies == 1; }, 15000));
    // Asks the relay directly as Bob. Bob's centre remembers finished ids and would hide a
    // reminder that was still stored there.
    const zq::testing::HttpResult listed = backend.relay(bob, "GET", QStringLiteral("v2/reminders"));
    ASSERT_EQ(listed.status, 200);
    EXPECT_TRUE(listed.json.value(QStringLiteral("reminders")).toArray().isEmpty());

    // Bob's next poll, and a centre that never saw it finished (another computer), bring nothing back.
    time.advance(ReminderCenter::kPollSeconds);
    ASSERT_TRUE(pumpUntil([&] { return bobState.fetched == 3; }, 15000));
    EXPECT_TRUE(bobCenter.upcoming().isEmpty());
    EXPECT_TRUE(bobCenter.due().isEmpty());
    // Empty prefs mean this centre knows no finished ids, so it can come back empty only if the
    // relay itself has let the reminder go.
    MemoryPrefs otherPrefs;
    ReminderCenter elsewhere(otherPrefs, bobState, time, time);
    elsewhere.wakeMotion = [] {};
    runTask(elsewhere.refresh());
    EXPECT_TRUE(elsewhere.upcoming().isEmpty());
    EXPECT_TRUE(elsewhere.due().isEmpty());
    // Still the one call from the first time it fell due: neither the later poll nor the second
    // centre caused another.
    EXPECT_EQ(bobDue.size(), 1);
}

} // namespace
