// The moment engine: folding snapshots, replaying missed moments, the spark queue and sending.

#include "state_test_support.h"

#include "app/state/ids_p.h"
#include "app/state/last_seen.h"
#include "zq_api/failure.h"
#include "zq_core/prefs.h"
#include "zq_core/text.h"

#include <QRegularExpression>
#include <QSet>
#include <QSignalSpy>
#include <QUuid>

#include <gtest/gtest.h>

#include <cmath>

using namespace zq;
using namespace zq::testing;
using namespace zq::statetest;

namespace {

// The ids are in lower case on purpose. Tests pass toUpper() forms of them to show that ids are
// matched without regard to case.
const QString kMe = QStringLiteral("aaaaaaaa-0000-4000-8000-000000000001");
const QString kFriend = QStringLiteral("bbbbbbbb-0000-4000-8000-000000000002");
const QString kCircleMate = QStringLiteral("dddddddd-0000-4000-8000-000000000004");
const QString kStranger = QStringLiteral("eeeeeeee-0000-4000-8000-000000000005");
// The half second would be lost if a date were cut to whole seconds, and a double holds it
// exactly, so the tests can compare times with plain equality.
constexpr double T = 1'700'000'000.5;

// An AppState without a relay: folds are fed to it directly.
struct Engine {
    Engine()
        : store(secrets), auth(BackendConfig::at(QStringLiteral("http://127.0.0.1:9"), QStringLiteral("key")), store,
                               time, time),
          state(auth, Catalogue::loadDefault(), nullptr, time, time)
    {
        // The three lists grow together, so the same index in each describes one arrival. The time
        // comes from the virtual clock, which moves only when a test advances it.
        state.onArrival = [this](const Moment &moment, const Profile &sender) {
            arrivals.append(moment.id());
            senders.append(sender.id());
            arrivalTimes.append(time.now());
        };
        // The state must ask under the id of the profile in the snapshot. A result of 0 stands for
        // no stored time.
        state.readLastSeen = [this](const QString &id) {
            EXPECT_EQ(id, kMe);
            return stored;
        };
        // Keeps each write for the tests to compare and also updates the stored value, so a later
        // read sees it as it would with real storage.
        state.writeLastSeen = [this](const QString &id, double seconds) {
            EXPECT_EQ(id, kMe);
            writes.append(seconds);
            stored = seconds;
        };
    }

    // The snapshot is put in place before remember() works through its moments. Pass false for the
    // first fold, where moments newer than the stored time count as missed, and true for later
    // folds, where new ones arrive at once.
    void fold(const QJsonObject &json, bool later)
    {
        const Snapshot snapshot = Snapshot::fromJson(json);
        AppStateTestAccess::setSnapshot(state, snapshot);
        AppStateTestAccess::remember(state, snapshot, later);
    }

    // Keeps the queue's order, with the spark now showing first.
    QStringList showIds() const
    {
        QStringList ids;
        for (const AppState::SparkShow &show : state.shows())
            ids << show.spark.id;
        return ids;
    }

    // Keys are taken over as the state holds them, which is the sender's id in upper case.
    QMap<QString, QStringList> missedIds() const
    {
        QMap<QString, QStringList> ids;
        for (auto it = state.missed().cbegin(); it != state.missed().cend(); ++it) {
            for (const Moment &moment : it.value())
                ids[it.key()] << moment.id();
        }
        return ids;
    }

    // Members are built in the order they are declared: the store needs the secrets, the sign-in
    // needs the store and the clock, and the state needs the sign-in and the clock. Moving one
    // breaks the constructor. The clock starts well after T, so a written "now" cannot be mistaken
    // for a moment's date.
    VirtualTime time{1'800'000'000.25};
    MemorySecureStore secrets;
    SecureSessionStore store;
    AccountAuth auth;
    AppState state;
    // Set this before the first fold. Left at 0, that fold reports nothing as missed.
    double stored = 0;
    QList<double> writes;
    QStringList arrivals;
    QStringList senders;
    QList<double> arrivalTimes;
};

// The recipient is always the signed-in person; the sender is the friend unless a test names
// another.
QJsonObject incoming(const QString &id, double date, QJsonObject extra = {}, const QString &from = kFriend)
{
    return momentJson(id, from, kMe, date, std::move(extra));
}

// The spark's id travels under the key "surprise". Empty text leaves the key out altogether, as in
// a moment sent without words.
QJsonObject withSpark(const QString &spark, const QString &tone = QStringLiteral("friendly"),
                      const QString &text = {})
{
    QJsonObject extra{{"surprise", spark}, {"tone", tone}};
    if (!text.isEmpty())
        extra.insert("text", text);
    return extra;
}

// One snapshot to feed in. Each holds the full list of moments at that time, so a moment repeated
// in the next fold stands for one the relay still returns.
struct Fold {
    bool later = true;
    QList<QJsonObject> moments = {};
    QList<QJsonObject> groupMoments = {};
};

// The fields up to folds set a case up, and those after it are what must hold once all folds are
// done. The name becomes part of the test's name, so it must be unique and made of letters, digits
// or underscores.
struct FoldCase {
    const char *name;
    double stored = 0;
    bool paused = false;
    bool sparksAllowed = true;
    QList<Fold> folds;
    QStringList arrivals;
    QStringList shows;
    QMap<QString, QStringList> missed;
    QList<double> writes;
};

// Test names say what a case is; the list shows its name rather than its bytes.
[[maybe_unused]] void PrintTo(const FoldCase &c, std::ostream *os) { *os << c.name; }

// Each case gets its own Engine in the test body, so no seen ids or stored times carry over
// between cases.
class FoldTable : public ::testing::TestWithParam<FoldCase> {};

} // namespace

TEST_P(FoldTable, Folds)
{
    const FoldCase &c = GetParam();
    Engine engine;
    // Must come before the folds, since the state reads its starting time through the hook.
    engine.stored = c.stored;
    engine.state.sparksAllowed = [&] { return c.sparksAllowed; };
    QJsonObject me = profileJson(kMe, QStringLiteral("Me"));
    if (c.paused)
        me.insert(QStringLiteral("paused"), true);
    for (const Fold &fold : c.folds) {
        // Cora is always a circle person and never a connection, while the stranger is in neither
        // list. That lets one table tell the three kinds of sender apart.
        QJsonObject extra{{"groupPeople", array({profileJson(kCircleMate, QStringLiteral("Cora"))})}};
        if (!fold.groupMoments.isEmpty())
            extra.insert(QStringLiteral("groupMoments"), array(fold.groupMoments));
        engine.fold(snapshotJson(me, {profileJson(kFriend, QStringLiteral("Fern"))}, fold.moments, extra), fold.later);
    }
    // Nothing arrives on a first fold, and an id arrives once. With R1 in the second fold and R1
    // and R2 in the third, the result is R1, R2. A moment dated 0 can still arrive if its id is
    // new.
    EXPECT_EQ(engine.arrivals, c.arrivals);
    // A spark is queued only when its id is in the catalogue, sparks are allowed and the person is
    // not paused. Without permission or with an unknown id, the moment still arrives but shows
    // nothing.
    EXPECT_EQ(engine.showIds(), c.shows);
    // Missed moments are put in date order whatever order the snapshot had: M3, M1, M2 come out as
    // M1, M2, M3. The later fold with the same three neither raises them nor adds them again.
    EXPECT_EQ(engine.missedIds(), c.missed);
    // One fold writes at most once, with its newest incoming date, even while paused. A stranger's
    // moment counts too: with A3 from the stranger at T+3 and an outgoing A4 at T+4, T+3 is
    // written.
    EXPECT_EQ(engine.writes, c.writes);
}

// Values go by position: name, stored time, paused, sparks allowed, folds, then the expected
// arrivals, shows, missed and writes. Each fold starts with its later flag. In the last case the
// dates run T-5, T+7, T+6: all three ids are new and arrive, but only T+7 is written, because T-5
// is behind the stored T and T+6 is behind T+7.
INSTANTIATE_TEST_SUITE_P(
    Table, FoldTable,
    ::testing::Values(
        FoldCase{"MissedOnTheFirstFoldAfterAStoredTime",
                 T,
                 false,
                 true,
                 {{false, {incoming("M3", T + 30), incoming("M1", T + 10, withSpark("lanterns")), incoming("M2", T + 20)}},
                  {true, {incoming("M3", T + 30), incoming("M1", T + 10, withSpark("lanterns")), incoming("M2", T + 20)}}},
                 {},
                 {},
                 {{kFriend.toUpper(), {"M1", "M2", "M3"}}},
                 {T + 30}},
        FoldCase{"NoArrivalOnTheFirstFoldWithoutAStoredTime",
                 0,
                 false,
                 true,
                 {{false, {incoming("F1", T + 5, withSpark("lanterns"))}}},
                 {},
                 {},
                 {},
                 {T + 5}},
        FoldCase{"FirstFoldWithNothingIncomingStoresNow",
                 0,
                 false,
                 true,
                 {{false, {momentJson("OUT", kMe, kFriend, T + 50)}}},
                 {},
                 {},
                 {},
                 {1'800'000'000.25}},
        FoldCase{"ArrivalsOnlyFromConnectionsAndCirclePeople",
                 T,
                 false,
                 true,
                 {{false, {}},
                  {true,
                   {momentJson("A1", kFriend, kMe.toUpper(), T + 1), incoming("A2", T + 2, {}, kCircleMate),
                    incoming("A3", T + 3, {}, kStranger), momentJson("A4", kMe, kFriend, T + 4)}}},
                 {"A1", "A2"},
                 {},
                 {},
                 {T + 3}},
        FoldCase{"PausedCollectsAndRaisesNothing",
                 T,
                 true,
                 true,
                 {{false, {incoming("P1", T + 1)}}, {true, {incoming("P1", T + 1), incoming("P2", T + 2, withSpark("lanterns"))}}},
                 {},
                 {},
                 {},
                 {T + 1, T + 2}},
        FoldCase{"SparksNotAllowedStillArrive",
                 T,
                 false,
                 false,
                 {{false, {}}, {true, {incoming("S1", T + 1, withSpark("lanterns"))}}},
                 {"S1"},
                 {},
                 {},
                 {T + 1}},
        FoldCase{"KnownSparkQueuedUnknownSparkOnlyArrives",
                 T,
                 false,
                 true,
                 {{false, {}}, {true, {incoming("K1", T + 1, withSpark("lanterns")), incoming("K2", T + 2, withSpark("no-such-spark"))}}},
                 {"K1", "K2"},
                 {"lanterns"},
                 {},
                 {T + 2}},
        FoldCase{"DateZeroNeverMissedNeverMovesTheTime",
                 T,
                 false,
                 true,
                 {{false, {incoming("D1", 0)}}, {true, {incoming("D1", 0), incoming("D2", 0)}}},
                 {"D2"},
                 {},
                 {},
                 {}},
        FoldCase{"AnIdSeenBeforeArrivesOnce",
                 T,
                 false,
                 true,
                 {{false, {}}, {true, {incoming("R1", T + 1)}}, {true, {incoming("R1", T + 1), incoming("R2", T + 2)}}},
                 {"R1", "R2"},
                 {},
                 {},
                 {T + 1, T + 2}},
        FoldCase{"CircleMomentsIgnored",
                 T,
                 false,
                 true,
                 {{false, {}},
                  {true, {}, {QJsonObject{{"id", "G1"}, {"circle", "C1"}, {"sender", kFriend}, {"date", T + 9}, {"gesture", "hug"}}}}},
                 {},
                 {},
                 {},
                 {}},
        FoldCase{"LastSeenMovesOnlyForward",
                 T,
                 false,
                 true,
                 {{false, {}}, {true, {incoming("L1", T - 5)}}, {true, {incoming("L2", T + 7)}}, {true, {incoming("L3", T + 6)}}},
                 {"L1", "L2", "L3"},
                 {},
                 {},
                 {T + 7}}),
    [](const ::testing::TestParamInfo<FoldCase> &info) { return std::string(info.param.name); });

TEST(MomentEngine, QueuedSparkCarriesTextSenderAndTone)
{
    Engine engine;
    engine.stored = T;
    const QJsonObject me = profileJson(kMe, QStringLiteral("Me"));
    const QJsonObject fern = profileJson(kFriend, QStringLiteral("Fern"));
    // An empty first fold comes first, so that K1 in the next one counts as new and not as missed.
    engine.fold(snapshotJson(me, {fern}), false);
    engine.fold(snapshotJson(me, {fern}, {incoming("K1", T + 1, withSpark("lanterns", "partner", "For you"))}), true);
    // Must be a fatal check, because the next line dereferences the spark now showing.
    ASSERT_EQ(engine.state.shows().size(), 1);
    const AppState::SparkShow show = *engine.state.showing();
    EXPECT_EQ(show.spark.id, "lanterns");
    EXPECT_EQ(show.text, "For you");
    EXPECT_EQ(show.from.id(), kFriend);
    // The flag follows the moment's tone "partner"; Fern has no partner preference in this
    // snapshot.
    EXPECT_TRUE(show.partner);

    // Watching starts after the folds, so only signals from finishShow() are counted.
    QSignalSpy changed(&engine.state, &AppState::changed);
    engine.state.finishShow();
    EXPECT_FALSE(engine.state.showing());
    EXPECT_EQ(changed.count(), 1);
    engine.state.finishShow();
    EXPECT_EQ(changed.count(), 1) << "an empty queue does not notify";
}

TEST(MomentEngine, PlayMissedReplaysSevenSecondsApartOnce)
{
    Engine engine;
    engine.stored = T;
    engine.fold(snapshotJson(profileJson(kMe, QStringLiteral("Me")), {profileJson(kFriend, QStringLiteral("Fern"))},
                             {incoming("M1", T + 1), incoming("M2", T + 2, withSpark("lanterns")), incoming("M3", T + 3)}),
                false);
    ASSERT_EQ(engine.state.missed().value(kFriend.toUpper()).size(), 3);
    QSignalSpy changed(&engine.state, &AppState::changed);
    const double start = engine.time.now();

    // The replay runs up to its first wait before the call returns. By then the missed list is
    // already empty, one change has been signalled and M1 has arrived.
    auto replay = engine.state.playMissed(kFriend.toUpper());
    EXPECT_TRUE(engine.state.missed().isEmpty());
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(engine.arrivals, QStringList{"M1"});
    // Each step jumps to the next timer, 7 and then 14 seconds after the start. The replay is
    // ready straight after M3, so no gap follows the last moment.
    engine.time.advanceToNext();
    engine.time.advanceToNext();
    EXPECT_TRUE(replay.isReady());
    EXPECT_EQ(engine.arrivals, (QStringList{"M1", "M2", "M3"}));
    EXPECT_EQ(engine.arrivalTimes, (QList<double>{start, start + 7, start + 14}));
    EXPECT_EQ(engine.senders, (QStringList{kFriend, kFriend, kFriend}));
    // A replayed moment queues its spark just as a live one does; here it comes from M2.
    EXPECT_EQ(engine.showIds(), QStringList{"lanterns"});

    // The first call took the moments out of the missed list, so a second one ends at once and
    // leaves no timer behind.
    auto again = engine.state.playMissed(kFriend);
    EXPECT_TRUE(again.isReady());
    EXPECT_EQ(engine.arrivals.size(), 3);
    EXPECT_EQ(engine.time.pending(), 0);
}

TEST(MomentEngine, WakeShortensAReplayGap)
{
    Engine engine;
    engine.stored = T;
    engine.fold(snapshotJson(profileJson(kMe, QStringLiteral("Me")), {profileJson(kFriend, QStringLiteral("Fern"))},
                             {incoming("M1", T + 1), incoming("M2", T + 2), incoming("M3", T + 3)}),
                false);
    const double start = engine.time.now();
    auto replay = engine.state.playMissed(kFriend);
    engine.time.advance(2);
    // Ends the current wait 2 seconds in, so M2 arrives then. The next gap is a full 7 seconds
    // again and is counted from there, which puts M3 at 2 + 7 = 9.
    engine.state.wake();
    EXPECT_EQ(engine.arrivalTimes, (QList<double>{start, start + 2}));
    engine.time.advanceToNext();
    EXPECT_TRUE(replay.isReady());
    EXPECT_EQ(engine.arrivalTimes, (QList<double>{start, start + 2, start + 9}));
}

TEST(MomentEngine, SignOutEndsAReplayAndEmptiesWhatBelongedToTheAccount)
{
    Engine engine;
    engine.stored = T;
    int signedOut = 0;
    engine.state.onSignedOut = [&] { ++signedOut; };
    const QJsonObject fern = profileJson(kFriend, QStringLiteral("Fern"));
    const QJsonObject me = profileJson(kMe, QStringLiteral("Me"));
    // The second sender's moment is not part of the replay below, so the missed list still holds
    // something for sign-out to empty.
    engine.fold(snapshotJson(me, {fern, profileJson(kStranger, QStringLiteral("Sam"))},
                             {incoming("M1", T + 1), incoming("M2", T + 2), incoming("S1", T + 3, {}, kStranger)}),
                false);
    // K1 arrives live and fills the spark queue, the second thing sign-out has to empty.
    engine.fold(snapshotJson(me, {fern}, {incoming("K1", T + 4, withSpark("lanterns"))}), true);
    engine.state.selectCircle(QStringLiteral("C1"));
    ASSERT_EQ(engine.state.shows().size(), 1);

    auto replay = engine.state.playMissed(kFriend);
    ASSERT_EQ(engine.arrivals.size(), 2); // K1, then M1
    runTask(engine.state.signOut());
    // M2 was due 7 seconds after M1. Going 60 seconds on would bring it out if the replay were
    // still running.
    engine.time.advance(60);
    EXPECT_TRUE(replay.isReady());
    EXPECT_EQ(engine.arrivals, (QStringList{"K1", "M1"}));
    EXPECT_EQ(signedOut, 1);
    EXPECT_TRUE(engine.state.missed().isEmpty());
    EXPECT_TRUE(engine.state.shows().isEmpty());
    EXPECT_FALSE(engine.state.selectedCircleId());
    EXPECT_FALSE(engine.state.snapshot());
    // The ids already seen belong to the account too and must go with it.
    EXPECT_TRUE(AppStateTestAccess::seen(engine.state).isEmpty());
    EXPECT_EQ(engine.state.phase(), Phase::signedOut);
}

TEST(MomentEngine, PreviewNeedsSparksAllowed)
{
    Engine engine;
    const Profile me(profileJson(kMe, QStringLiteral("Me")));
    const Spark lanterns = *engine.state.catalogue().spark(QStringLiteral("lanterns"));
    bool allowed = false;
    // The hook reads the variable by reference, so changing it below takes effect at the next
    // preview without setting the hook again.
    engine.state.sparksAllowed = [&] { return allowed; };
    engine.state.preview(lanterns, me, QStringLiteral("typed"));
    EXPECT_TRUE(engine.state.shows().isEmpty());
    // A refused preview queues nothing and explains itself through the error text.
    EXPECT_EQ(engine.state.error(), QStringLiteral("Turn off Work mode or allow sparks in Settings to preview one."));
    allowed = true;
    engine.state.preview(lanterns, me, QStringLiteral("typed"));
    ASSERT_EQ(engine.state.shows().size(), 1);
    EXPECT_EQ(engine.state.showing()->text, "typed");
    EXPECT_FALSE(engine.state.showing()->partner);
}

TEST(MomentEngine, LookupsReadTheSnapshot)
{
    Engine engine;
    const QString zed = QStringLiteral("ffffffff-0000-4000-8000-000000000006");
    // The data tests several rules at once: the nickname is filed under an upper-case id, C2 is
    // listed before the earlier C1, and the friend also has a moment that belongs to a circle.
    const QJsonObject json = snapshotJson(
        profileJson(kMe, QStringLiteral("Me")),
        {profileJson(kFriend, QStringLiteral("Fern")), profileJson(zed, QStringLiteral("zed")),
         profileJson(kStranger, QStringLiteral("Amy"))},
        {momentJson("C2", kMe, kFriend.toUpper(), T + 2), incoming("C1", T + 1), incoming("X", T + 3, {}, kStranger),
         incoming("CIRCLE", T + 4, {{"circleID", "C9"}})},
        {{"nicknames", QJsonObject{{kFriend.toUpper(), "Bunny"}}},
         {"chatPreferences", QJsonArray{QJsonObject{{"kind", "friend"}, {"target", zed}, {"pinned", true}, {"partner", true}}}},
         {"groupPeople", array({profileJson(kCircleMate, QStringLiteral("Cora"))})}});
    engine.fold(json, false);
    const Profile fern(profileJson(kFriend, QStringLiteral("Fern")));

    EXPECT_EQ(engine.state.displayName(fern), "Bunny");
    QStringList order;
    for (const Profile &person : engine.state.friends())
        order << person.name();
    // The pin lifts zed above Amy, although the name alone would put it last. Fern takes her place
    // under her display name, Bunny.
    EXPECT_EQ(order, (QStringList{"zed", "Amy", "Fern"})) << "pinned first, then by display name";
    QStringList talk;
    for (const Moment &moment : engine.state.conversation(fern))
        talk << moment.id();
    // The talk holds both directions in date order. It leaves out X, which is from someone else,
    // and CIRCLE, which has the right sender but carries a circle id.
    EXPECT_EQ(talk, (QStringList{"C1", "C2"}));
    // The lookup covers people known only through a circle and, on the next line, the signed-in
    // person as well as connections.
    EXPECT_EQ(engine.state.personById(kCircleMate.toUpper())->name(), "Cora");
    EXPECT_EQ(engine.state.personById(kMe)->name(), "Me");
    EXPECT_FALSE(engine.state.personById(QStringLiteral("nobody")));
    // The first friend is zed, whose chat preference sets partner. Fern has none, so she gets the
    // gestures for a person who is not a partner.
    EXPECT_TRUE(engine.state.isPartner(engine.state.friends().first()));
    EXPECT_EQ(engine.state.gesturesFor(fern), engine.state.catalogue().gesturesFor(false));

    engine.state.select(kFriend.toUpper());
    EXPECT_EQ(engine.state.selected()->name(), "Fern");
    // Selecting an id that nobody has clears the earlier choice instead of keeping Fern.
    engine.state.select(QStringLiteral("gone"));
    EXPECT_FALSE(engine.state.selected());
}

TEST(MomentEngine, NewIdsAreVersionFourUuids)
{
    // The 4 that opens the third group is the UUID version, and 8, 9, A or B at the start of the
    // fourth is the standard variant. The two patterns differ only in case: newId() gives upper
    // case and _uuid() lower.
    const QRegularExpression upper(QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}$"));
    const QRegularExpression lower(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
    QSet<QString> ids;
    for (int i = 0; i < 200; ++i) {
        const QString id = AppState::newId();
        EXPECT_TRUE(upper.match(id).hasMatch()) << id.toStdString();
        EXPECT_TRUE(lower.match(_uuid()).hasMatch());
        ids.insert(id);
    }
    EXPECT_EQ(ids.size(), 200);
    EXPECT_TRUE(_same(QStringLiteral("abc"), QStringLiteral("ABC")));
    // Two absent ids are not the same; otherwise things that both lack an id would count as
    // matching.
    EXPECT_FALSE(_same(std::nullopt, std::nullopt));
}

TEST(MomentEngine, LastSeenLivesInThePreferences)
{
    MemoryPrefs prefs;
    // The dot in an id is escaped as an underscore and its hex code, 2E, since a dot separates the
    // parts of the key. Hyphens stay, as the plain key built from kMe below shows.
    EXPECT_EQ(lastSeenKey(QStringLiteral("ab.c")), "zq.lastMoment.ab_2Ec");
    EXPECT_EQ(readLastSeen(prefs, kMe), 0.0);
    writeLastSeen(prefs, kMe, T);
    EXPECT_EQ(prefs.value(QStringLiteral("zq.lastMoment.") + kMe).toDouble(), T);
    EXPECT_EQ(readLastSeen(prefs, kMe), T);
    // Damaged values read as 0, the same as no stored time. NaN needs its own case because each
    // ordered comparison with it is false, so a check for negative numbers alone would let it
    // through.
    for (const QVariant &damaged : {QVariant(QStringLiteral("soon")), QVariant(-5.0), QVariant(std::nan(""))}) {
        prefs.setValue(lastSeenKey(kMe), damaged);
        EXPECT_EQ(readLastSeen(prefs, kMe), 0.0);
    }
}

// ---- sending, against the scripted relay ------------------------------------------------------

namespace {

class Sending : public ::testing::Test {
protected:
    // The route and the hook must be set before startSignedIn(), which makes the first sync. That
    // sync gets the snapshot; a request for which the route returns nothing stays open until a
    // test answers it.
    void SetUp() override
    {
        s.route = [this](const ScriptedRequest &request) -> std::optional<ScriptedReply> {
            if (request.relayPath() == QLatin1String("v2/sync") && s.syncs() == 1)
                return ScriptedReply::json(200, snapshot());
            if (request.relayPath() == QLatin1String("v2/moments"))
                return momentReply;
            return std::nullopt;
        };
        s.state->onSent = [this](const Profile &friendProfile, const Gesture &gesture, const QString &text) {
            sent.append({friendProfile.id(), gesture.id, text});
        };
        s.startSignedIn();
        // Fatal, because the lines below dereference lookups that depend on the first snapshot
        // having been folded.
        ASSERT_EQ(s.state->phase(), Phase::ready);
        fern = *s.state->personById(ScriptedState::kFriend);
        hug = *s.state->catalogue().gesture(QStringLiteral("hug"));
    }

    // The nickname is what the notice must use, and the partner preference, filed under an
    // upper-case id, is what turns the tone of send() to "partner".
    static QJsonObject snapshot()
    {
        return snapshotJson(profileJson(ScriptedState::kMe, QStringLiteral("Me")),
                            {profileJson(ScriptedState::kFriend, QStringLiteral("Fern"))}, {},
                            {{"nicknames", QJsonObject{{ScriptedState::kFriend, "Bunny"}}},
                             {"chatPreferences", QJsonArray{QJsonObject{{"kind", "friend"},
                                                                         {"target", ScriptedState::kFriend.toUpper()},
                                                                         {"partner", true}}}}});
    }

    // Needs at least one moment request to have been made, as it takes the last of the list.
    QJsonObject lastMoment() const { return s.relay.to(QStringLiteral("v2/moments")).last().json(); }

    ScriptedState s;
    // Read anew for each moment request, so a test can change the answer between sends or empty it
    // to leave a send open.
    std::optional<ScriptedReply> momentReply = ScriptedReply::json(200, QJsonObject{{"moment", QJsonObject{}}});
    QList<QStringList> sent;
    Profile fern;
    Gesture hug;
};

} // namespace

TEST_F(Sending, TextIsTrimmedOrTheGesturesMessageAndCutTo120Characters)
{
    // One character to a reader, but two code points and four UTF-16 units. A cut that counted
    // units or code points would stop far short of 120 of them.
    const QString emoji = QString::fromUtf8("👋🏽");
    struct Case {
        QString typed;
        QString sent;
        QString handed;
    };
    // The hook gets the trimmed text before the fallback and the cut: for blank input the relay
    // gets the gesture's message and the hook an empty text, and for 130 characters the relay gets
    // 120 and the hook all 130.
    const QList<Case> cases = {
        {QStringLiteral(" \t "), hug.message, QString()},
        {QStringLiteral("  hi there  "), QStringLiteral("hi there"), QStringLiteral("hi there")},
        {emoji.repeated(130), emoji.repeated(120), emoji.repeated(130)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        ASSERT_TRUE(runTask(s.state->send(fern, hug, c.typed)));
        const QJsonObject body = lastMoment();
        EXPECT_EQ(body.value("text").toString(), c.sent);
        EXPECT_EQ(body.value("gesture").toString(), "hug");
        EXPECT_EQ(body.value("tone").toString(), "partner");
        EXPECT_EQ(body.value("recipient").toString(), ScriptedState::kFriend);
        // Without a spark the key is absent, not null.
        EXPECT_FALSE(body.contains("surprise"));
        EXPECT_EQ(sent.last(), (QStringList{ScriptedState::kFriend, "hug", c.handed}));
        EXPECT_EQ(s.state->notice(), QStringLiteral("Sent to Bunny."));
        EXPECT_FALSE(s.state->busy());
    }
    EXPECT_EQ(graphemeCount(lastMoment().value("text").toString()), 120);
}

TEST_F(Sending, ASparkRidesAlong)
{
    const Spark lanterns = *s.state->catalogue().spark(QStringLiteral("lanterns"));
    ASSERT_TRUE(runTask(s.state->send(fern, hug, QString(), lanterns)));
    EXPECT_EQ(lastMoment().value("surprise").toString(), "lanterns");
    EXPECT_EQ(lastMoment().value("duration").toInt(), 4);
    // QUuid::Random is version 4, so the id sent with a moment follows the same rule as newId().
    EXPECT_TRUE(QUuid::fromString(lastMoment().value("id").toString()).version() == QUuid::Random);
}

TEST_F(Sending, TheRelaysRefusalBecomesTheErrorWordForWord)
{
    momentReply = ScriptedReply::refusal(403, QStringLiteral("You can only send moments to friends."), QStringLiteral("not_friends"));
    s.state->select(ScriptedState::kFriend);
    EXPECT_FALSE(runTask(s.state->send(fern, hug, QStringLiteral("hello"))));
    EXPECT_EQ(s.state->error(), QStringLiteral("You can only send moments to friends."));
    EXPECT_FALSE(s.state->notice());
    // A failed send must clear the busy flag as well, or each later send would be refused.
    EXPECT_FALSE(s.state->busy());
    EXPECT_TRUE(sent.isEmpty());
}

TEST_F(Sending, RefusedWhileBusy)
{
    momentReply.reset(); // the first send stays open
    auto first = s.state->send(fern, hug);
    ASSERT_TRUE(s.state->busy());
    // Waits until the request has reached the relay. Only then does a count that stays at one
    // prove that the second send made no request.
    ASSERT_TRUE(until([&] { return s.relay.count(QStringLiteral("v2/moments")) == 1; }));
    // Starts after the first send has made its own changes. The refused one must return false
    // without any signal or error.
    QSignalSpy changed(s.state.get(), &AppState::changed);
    EXPECT_FALSE(runTask(s.state->send(fern, hug, QStringLiteral("again"))));
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(s.relay.count(QStringLiteral("v2/moments")), 1);

    // An empty object is enough of an answer: the first send still counts as done and frees the
    // state for the next.
    s.relay.answer(s.relay.held(QStringLiteral("v2/moments")).first(), ScriptedReply::json(200, QJsonObject{}));
    EXPECT_TRUE(runTask(std::move(first)));
    EXPECT_FALSE(s.state->busy());
}

TEST_F(Sending, SendPlainCutsUtf16UnitsWithoutSplittingAPair)
{
    const QString emoji = QString::fromUtf8("😀");
    struct Case {
        QString typed;
        QString sent;
    };
    // The limit is 120 UTF-16 units and each emoji takes two, so 60 fit. After a leading "a", 59
    // emoji reach unit 119 and the next would straddle the limit, so it is dropped whole. Blanks
    // stay as typed, and empty text gets no message from the gesture.
    const QList<Case> cases = {
        {emoji.repeated(130), emoji.repeated(60)},
        {QStringLiteral("a") + emoji.repeated(65), QStringLiteral("a") + emoji.repeated(59)},
        {QStringLiteral("  as typed  "), QStringLiteral("  as typed  ")},
        {QString(), QString()},
    };
    for (const Case &c : cases) {
        runTask(s.state->sendPlain(ScriptedState::kFriend, c.typed));
        const QJsonObject body = lastMoment();
        EXPECT_EQ(body.value("text").toString(), c.sent);
        EXPECT_EQ(body.value("gesture").toString(), "wave");
        // The tone stays "friendly" although the fixture marks this friend as a partner.
        EXPECT_EQ(body.value("tone").toString(), "friendly");
        EXPECT_FALSE(body.contains("surprise"));
    }
    EXPECT_TRUE(sent.isEmpty()) << "no sent hook for the assistant's sends";
    EXPECT_FALSE(s.state->notice());

    momentReply = ScriptedReply::refusal(403, QStringLiteral("You can only send moments to friends."));
    // Unlike send(), which returns false and sets the error, sendPlain() reports a refusal by
    // throwing. The line after the call makes the test fail if nothing is thrown.
    try {
        runTask(s.state->sendPlain(ScriptedState::kFriend, QStringLiteral("hi")));
        ADD_FAILURE() << "no failure";
    } catch (const ZqFailure &failure) {
        EXPECT_EQ(failure.message(), "You can only send moments to friends.");
    }
}

TEST(MomentEngineSignedOut, SendingNeedsARelayClient)
{
    ScriptedState s;
    // Started without a session, so the state has no relay client. The catalogue is there all the
    // same, which lets the test look up a gesture.
    runTask(s.state->start());
    const Profile fern(profileJson(ScriptedState::kFriend, QStringLiteral("Fern")));
    EXPECT_FALSE(runTask(s.state->send(fern, *s.state->catalogue().gesture(QStringLiteral("hug")))));
    try {
        runTask(s.state->sendPlain(ScriptedState::kFriend, QStringLiteral("hi")));
        ADD_FAILURE() << "no failure";
    } catch (const ZqFailure &failure) {
        EXPECT_EQ(failure.message(), "Sign in first.");
    }
    // Both sends must be turned down before any request leaves the app.
    EXPECT_TRUE(s.relay.requests().isEmpty());
}
