// The central state's session and sync loop, in virtual time against the scripted relay.

#include "state_test_support.h"

#include "zq_api/message_sealer.h"
#include "zq_api/failure.h"
#include "zq_core/ordered_json.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace zq;
using namespace zq::testing;
using namespace zq::statetest;

namespace {

// A second account, told apart from kMe by its id, for checking that a reply meant for one account
// does not end up in the other's state.
const QString kOther = QStringLiteral("cccccccc-0000-4000-8000-000000000003");

// With no argument the snapshot has no moments, so a sync answered with it can bring no arrival.
// Tests that need one pass a moment explicitly.
QJsonObject mySnapshot(const QList<QJsonObject> &moments = {})
{
    return snapshotJson(profileJson(ScriptedState::kMe, QStringLiteral("Me")),
                        {profileJson(ScriptedState::kFriend, QStringLiteral("Fern"))}, moments);
}

ScriptedReply okSnapshot(const QJsonObject &snapshot = mySnapshot())
{
    return ScriptedReply::json(200, snapshot);
}

bool isSync(const ScriptedRequest &request)
{
    return request.relayPath() == QLatin1String("v2/sync");
}

// What one pass of the loop gets.
struct Pass {
    // The default is fail with no hold and no wake, so an empty {} in the table below is a pass
    // that fails at once and sleeps its whole pause.
    enum Kind { fail, ok } kind = fail;
    double hold = 0;       // virtual seconds the poll stays open before its answer
    // Negative means no wake: the pause then runs to its own end.
    double wakeAfter = -1; // wake this long into the pause that follows
};

// A failing pass is answered with 500 and not 401, because 401 ends the session and with it the
// loop whose pauses are being measured.
ScriptedReply replyFor(const Pass &pass)
{
    return pass.kind == Pass::ok ? okSnapshot() : ScriptedReply::refusal(500, QStringLiteral("Busy, try later."));
}

struct TimingCase {
    const char *name;
    QList<Pass> passes;
    // Usually one entry longer than passes, since the last start shows the pause after the last
    // scripted pass. InstantFailures has seven of both, so its last pass starts but what follows
    // it is not checked.
    QList<double> starts; // pass starts in seconds after entering
};

// Test names say what a case is; the list shows its name rather than its bytes.
[[maybe_unused]] void PrintTo(const TimingCase &c, std::ostream *os) { *os << c.name; }

class LoopTiming : public ::testing::TestWithParam<TimingCase> {};

} // namespace

// Drives the loop one pass at a time: wait for the poll, let its hold elapse and answer it, then
// end the pause that follows. Virtual time moves only where the test moves it, so the recorded
// start times are exact.
TEST_P(LoopTiming, PassesStartWhenTheBackOffSays)
{
    const TimingCase &c = GetParam();
    ScriptedState s;
    s.route = [&](const ScriptedRequest &request) -> std::optional<ScriptedReply> {
        if (!isSync(request))
            return std::nullopt;
        // The count already includes the request being routed, so the entering sync gives -1 and
        // the loop's first poll gives 0.
        const int pass = s.syncs() - 2; // the first sync belongs to entering
        if (pass < 0)
            return okSnapshot();
        // value() returns a default Pass beyond the end of the list, so the extra poll behind the
        // last expected start fails at once instead of reading out of range.
        const Pass script = c.passes.value(pass);
        // No reply here leaves the poll open. The test body answers it after moving the clock,
        // which makes the answer arrive hold seconds after the pass began.
        if (script.hold > 0)
            return std::nullopt;
        return replyFor(script);
    };
    s.startSignedIn();
    ASSERT_EQ(s.state->phase(), Phase::ready);
    // Starts are measured from the entering sync. The clock stands still between it and the loop's
    // first poll, so the first expected start is 0 in each case.
    const double entered = s.relay.to(QStringLiteral("v2/sync")).first().at;

    // Stops one short of the last start, which needs no answer or pause of its own and is awaited
    // after the loop.
    for (int pass = 0; pass + 1 < c.starts.size(); ++pass) {
        // Pass number n is request n + 2: one for entering, then passes 0 to n.
        ASSERT_TRUE(until([&] { return s.syncs() >= pass + 2; }));
        const Pass script = c.passes.value(pass);
        if (script.hold > 0) {
            s.time.advance(script.hold);
            s.relay.answer(s.relay.held(QStringLiteral("v2/sync")).value(0), replyFor(script));
        }
        // Either the next pass starts at once or the loop pauses.
        ASSERT_TRUE(until([&] { return s.syncs() >= pass + 3 || AppStateTestAccess::sleeping(*s.state); }));
        // A poll that stayed open longer than the interval leaves no pause to end. In
        // LongPollFollowedAtOnce the first pass takes 20 s against an interval of 1 s, so the
        // second is already running and moving the clock here would spoil its start.
        if (s.syncs() >= pass + 3)
            continue;
        // The next step may jump to the earliest timer, so this makes sure that timer is the pause
        // and not, say, a poll's time-out.
        ASSERT_EQ(s.time.pending(), 1) << "only the pause is due";
        if (script.wakeAfter >= 0) {
            s.time.advance(script.wakeAfter);
            // Waking cuts the pause short, so the next pass starts at the current virtual time and
            // not when the timer was due.
            s.state->wake();
        } else {
            s.time.advanceToNext();
        }
    }
    ASSERT_TRUE(until([&] { return s.syncs() >= static_cast<int>(c.starts.size()) + 1; }));

    const QList<ScriptedRequest> syncs = s.relay.to(QStringLiteral("v2/sync"));
    QList<double> starts;
    // Index 0 is the entering sync, which is not a pass of the loop.
    for (qsizetype i = 1; i < syncs.size(); ++i)
        starts.append(syncs.at(i).at - entered);
    // Compares the whole list, so a surplus pass fails the test just as a wrong time does.
    EXPECT_EQ(starts, c.starts);
}

// The interval is 1 s after a success and doubles with each failure up to 30 s: pauses of 2, 4, 8,
// 16, 30 and 30 give starts at 0, 2, 6, 14, 30, 60 and 90. It counts from the start of a pass, not
// its end: the third pass of the five-second case starts at 6 and fails at 11, yet the next starts
// at 6 + 8 = 14. Waking 3 s into that same pause gives 6 + 3 = 9.
INSTANTIATE_TEST_SUITE_P(
    Table, LoopTiming,
    ::testing::Values(
        TimingCase{"InstantFailures",
                   {{}, {}, {}, {}, {}, {}, {}},
                   {0, 2, 6, 14, 30, 60, 90}},
        TimingCase{"SuccessAfterFailures", {{}, {}, {Pass::ok}, {Pass::ok}}, {0, 2, 6, 7, 8}},
        TimingCase{"InstantSuccesses", {{Pass::ok}, {Pass::ok}, {Pass::ok}}, {0, 1, 2, 3}},
        TimingCase{"LongPollFollowedAtOnce", {{Pass::ok, 20}, {Pass::ok}}, {0, 20, 21}},
        TimingCase{"FailureAfterFivePollWithIntervalEight", {{}, {}, {Pass::fail, 5}}, {0, 2, 6, 14}},
        TimingCase{"WakeDuringEightSecondPause", {{}, {}, {Pass::fail, 0, 3}}, {0, 2, 6, 9}}),
    [](const ::testing::TestParamInfo<TimingCase> &info) { return std::string(info.param.name); });

TEST(AppStateSession, NoStoredSessionSignsOutWithoutError)
{
    ScriptedState s;
    QSignalSpy changed(s.state.get(), &AppState::changed);
    runTask(s.state->start());
    EXPECT_EQ(s.state->phase(), Phase::signedOut);
    EXPECT_FALSE(s.state->error());
    EXPECT_FALSE(s.state->relay());
    // Exactly one signal: listeners hear once that the start has settled, although there was
    // nothing to sign out of.
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(s.relay.requests().isEmpty());
}

// The entering sync succeeds and the loop's first poll gets 401, which must end the session as a
// sign-out does: relay client, snapshot, loop and stored session all go, and the callback runs
// once.
TEST(AppStateSession, UnauthorizedInTheLoopSignsOutOnce)
{
    ScriptedState s;
    int readies = 0;
    int signedOut = 0;
    s.state->onReady = [&]() -> QCoro::Task<void> {
        ++readies;
        co_return;
    };
    s.state->onSignedOut = [&] { ++signedOut; };
    s.route = [&](const ScriptedRequest &request) -> std::optional<ScriptedReply> {
        if (!isSync(request))
            return std::nullopt;
        if (s.syncs() == 1)
            return okSnapshot();
        return ScriptedReply::refusal(401, QStringLiteral("Your session has ended."));
    };
    s.startSignedIn();
    ASSERT_TRUE(until([&] { return s.state->phase() == Phase::signedOut; }));
    // The phase alone does not show that the loop's coroutine has finished. Waiting for the loop
    // count too means the counters below are read when no pass is left to change them.
    ASSERT_TRUE(until([&] { return AppStateTestAccess::loops(*s.state) == 0; }));

    EXPECT_EQ(readies, 1);
    EXPECT_EQ(signedOut, 1);
    EXPECT_FALSE(s.state->relay());
    EXPECT_FALSE(s.state->snapshot());
    EXPECT_FALSE(s.state->looping());
    EXPECT_EQ(s.time.pending(), 0) << "no pass is planned";
    EXPECT_EQ(s.syncs(), 2);
    EXPECT_FALSE(s.auth.session());
    // The stored session must go as well as the one in memory, or the next start would load a
    // session the relay has already refused.
    EXPECT_FALSE(s.secrets.items().contains(SecureSessionStore::itemName()));
}

TEST(AppStateSession, ASecondSignOutWhileTheFirstRunsWaitsForIt)
{
    ScriptedState s;
    int signedOut = 0;
    s.state->onSignedOut = [&] { ++signedOut; };
    s.route = [&](const ScriptedRequest &request) -> std::optional<ScriptedReply> {
        if (isSync(request) && s.syncs() == 1)
            return okSnapshot();
        return std::nullopt;
    };
    // Keeps the logout call unanswered, so the first sign-out is still under way when the second
    // begins.
    s.holdLogout = true;
    s.startSignedIn();
    auto first = s.state->signOut();
    // Both tasks are started without being awaited. They overlap, which is the situation under
    // test.
    auto second = s.state->signOut();
    // The second caller sends nothing of its own and finishes with the first.
    EXPECT_FALSE(second.isReady());
    // An empty relay path counts the requests that go to the sign-in service and not to the relay.
    // Here that is the one logout call.
    ASSERT_TRUE(until([&] { return s.relay.count(QString()) == 1; }));
    for (const ScriptedRequest &request : s.relay.requests()) {
        if (request.path == QLatin1String("/auth/v1/logout"))
            s.relay.answer(request.index, ScriptedReply::empty(204));
    }
    runTask(std::move(first));
    EXPECT_TRUE(second.isReady());
    runTask(std::move(second));
    // One callback for two callers: whoever listens must not clean up twice.
    EXPECT_EQ(signedOut, 1);
    EXPECT_EQ(s.relay.count(QString()), 1);
    EXPECT_EQ(s.state->phase(), Phase::signedOut);
}

namespace {

struct LateCase {
    const char *name;
    ScriptedReply late;
};

// Test names say what a case is; the list shows its name rather than its bytes.
[[maybe_unused]] void PrintTo(const LateCase &c, std::ostream *os) { *os << c.name; }

class LateReply : public ::testing::TestWithParam<LateCase> {};

} // namespace

// The loop's poll is still open when the user signs out, and its answer comes afterwards. Whatever
// that answer is, the loop must notice that its session is gone and end without touching state,
// callbacks or timers.
TEST_P(LateReply, AfterSignOutChangesNothing)
{
    ScriptedState s;
    int signedOut = 0;
    int arrivals = 0;
    s.state->onSignedOut = [&] { ++signedOut; };
    s.state->onArrival = [&](const Moment &, const Profile &) { ++arrivals; };
    s.route = [&](const ScriptedRequest &request) -> std::optional<ScriptedReply> {
        if (isSync(request) && s.syncs() == 1)
            return okSnapshot();
        return std::nullopt; // the loop's poll stays open
    };
    s.startSignedIn();
    // Signing out before the poll is open would leave no late reply to deliver.
    ASSERT_TRUE(until([&] { return s.relay.held(QStringLiteral("v2/sync")).size() == 1; }));

    runTask(s.state->signOut());
    ASSERT_EQ(s.state->phase(), Phase::signedOut);
    ASSERT_EQ(signedOut, 1);
    // Created after the sign-out, so the signals of the sign-out itself are not counted and any
    // signal seen comes from the late reply.
    QSignalSpy changed(s.state.get(), &AppState::changed);

    s.relay.answer(s.relay.held(QStringLiteral("v2/sync")).first(), GetParam().late);
    // The loop ending is the proof that the late reply was taken in. Without this wait the checks
    // below could pass simply because nothing had happened yet.
    ASSERT_TRUE(until([&] { return AppStateTestAccess::loops(*s.state) == 0; }));

    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(signedOut, 1);
    EXPECT_EQ(arrivals, 0);
    EXPECT_EQ(s.state->phase(), Phase::signedOut);
    EXPECT_FALSE(s.state->snapshot());
    // A late failure must not plan a back-off pause, nor a late snapshot the usual one.
    EXPECT_EQ(s.time.pending(), 0);
    EXPECT_EQ(s.relay.count(QString()), 1) << "one sign-out call to the sign-in service";
    EXPECT_EQ(s.syncs(), 2);
}

// Each reply would have a visible effect on a live session: the snapshot brings a new moment and
// so an arrival, the 401 a second sign-out, and the 500 a pause before another pass.
INSTANTIATE_TEST_SUITE_P(
    Table, LateReply,
    ::testing::Values(
        LateCase{"Snapshot", okSnapshot(mySnapshot({momentJson(QStringLiteral("LATE"), ScriptedState::kFriend,
                                                                ScriptedState::kMe, 1'900'000'000)}))},
        LateCase{"Unauthorized", ScriptedReply::refusal(401, QStringLiteral("Your session has ended."))},
        LateCase{"Failure", ScriptedReply::refusal(500, QStringLiteral("Busy, try later."))}),
    [](const ::testing::TestParamInfo<LateCase> &info) { return std::string(info.param.name); });

// For a while two loops exist, the old account's waiting on its poll and the new account's on its
// own. The old reply must end the old loop without reaching the new account's state, and the new
// loop must carry on by itself.
TEST(AppStateSession, SignOutAndSignInWithinOnePollKeepOneLoopAndDropTheOldReply)
{
    ScriptedState s;
    const QString otherToken = QStringLiteral("token-other");
    QList<QString> arrivals;
    s.state->onArrival = [&](const Moment &moment, const Profile &) { arrivals.append(moment.id()); };
    const QJsonObject otherSnapshot = snapshotJson(profileJson(kOther, QStringLiteral("Other")),
                                                   {profileJson(ScriptedState::kFriend, QStringLiteral("Fern"))});
    s.route = [&](const ScriptedRequest &request) -> std::optional<ScriptedReply> {
        if (request.path == QLatin1String("/auth/v1/token"))
            return ScriptedReply::json(200, authReply(kOther, otherToken, QStringLiteral("other@example.com"),
                                                      s.time.now() + 86400));
        if (!isSync(request))
            return std::nullopt;
        // Each account's first sync is answered; its loop's polls stay open.
        const bool mine = request.bearer() == ScriptedState::kToken;
        // The position is counted per account by token, not over all syncs: the other account's
        // first sync is the third request overall but must still be answered, or signing in would
        // hang.
        int before = 0;
        for (const ScriptedRequest &earlier : s.relay.to(QStringLiteral("v2/sync"))) {
            if (earlier.index < request.index && (earlier.bearer() == ScriptedState::kToken) == mine)
                ++before;
        }
        if (before > 0)
            return std::nullopt;
        return okSnapshot(mine ? mySnapshot() : otherSnapshot);
    };
    s.startSignedIn();
    ASSERT_TRUE(until([&] { return s.relay.held(QStringLiteral("v2/sync")).size() == 1; }));
    // The request's index is kept now, because after the second sign-in two polls are open and the
    // old one has to be answered by itself.
    const int oldPoll = s.relay.held(QStringLiteral("v2/sync")).first();

    runTask(s.state->signOut());
    ASSERT_TRUE(runTask(s.state->signIn(QStringLiteral(" other@example.com "), QStringLiteral("password1"))));
    ASSERT_EQ(s.state->phase(), Phase::ready);
    ASSERT_TRUE(until([&] { return s.relay.held(QStringLiteral("v2/sync")).size() == 2; }));
    EXPECT_EQ(AppStateTestAccess::loops(*s.state), 2) << "the old loop still waits on its poll";

    // The old account's poll answers late with a new moment for it.
    s.relay.answer(oldPoll, okSnapshot(mySnapshot({momentJson(QStringLiteral("OLD"), ScriptedState::kFriend,
                                                              ScriptedState::kMe, 1'900'000'000)})));
    // Dropping from two loops to one shows that the old reply was handled before the state is
    // checked.
    ASSERT_TRUE(until([&] { return AppStateTestAccess::loops(*s.state) == 1; }));
    EXPECT_EQ(s.state->snapshot()->profile.id(), kOther);
    EXPECT_TRUE(arrivals.isEmpty());
    EXPECT_EQ(s.time.pending(), 1) << "only the new poll's time-out";

    // The new account's poll answers: its loop goes on alone.
    s.relay.answer(s.relay.held(QStringLiteral("v2/sync")).first(),
                   okSnapshot(snapshotJson(profileJson(kOther, QStringLiteral("Other")),
                                           {profileJson(ScriptedState::kFriend, QStringLiteral("Fern"))},
                                           {momentJson(QStringLiteral("NEW"), ScriptedState::kFriend, kOther,
                                                       1'900'000'001)})));
    ASSERT_TRUE(until([&] { return AppStateTestAccess::sleeping(*s.state); }));
    // NEW was not in this account's first snapshot, so it counts as an arrival. OLD is absent,
    // which shows that the old reply was dropped and not merely delayed.
    EXPECT_EQ(arrivals, QList<QString>{QStringLiteral("NEW")});
    // The answered poll's time-out is gone and the pause has taken its place, so there is still a
    // single timer.
    EXPECT_EQ(s.time.pending(), 1);
    EXPECT_EQ(AppStateTestAccess::loops(*s.state), 1);
    s.time.advanceToNext();
    ASSERT_TRUE(until([&] { return s.relay.held(QStringLiteral("v2/sync")).size() == 1; }));
    // The next poll carries the new account's token, so the surviving loop is the right one.
    EXPECT_EQ(s.relay.to(QStringLiteral("v2/sync")).last().bearer(), otherToken);
}

namespace {

struct StarterCase {
    const char *name;
    // Without a value the session is stored with no email, so there is nothing to derive a name
    // from.
    std::optional<QString> email;
    QString expected;
};

// Test names say what a case is; the list shows its name rather than its bytes.
[[maybe_unused]] void PrintTo(const StarterCase &c, std::ostream *os) { *os << c.name; }

class StarterProfile : public ::testing::TestWithParam<StarterCase> {};

} // namespace

// A 404 with the code no_profile is not a failure to enter: the state registers a profile named
// after the email and goes on to ready with the snapshot that comes back.
TEST_P(StarterProfile, FirstSyncWithoutProfileRegistersOne)
{
    const StarterCase &c = GetParam();
    ScriptedState s;
    s.route = [&](const ScriptedRequest &request) -> std::optional<ScriptedReply> {
        if (isSync(request) && s.syncs() == 1)
            return ScriptedReply::refusal(404, QStringLiteral("Set up your profile first."), QStringLiteral("no_profile"));
        // Echoes the name it was sent, so the profile name checked below shows what the app
        // registered and not a fixed value.
        if (request.relayPath() == QLatin1String("v2/register"))
            return okSnapshot(snapshotJson(profileJson(ScriptedState::kMe, request.json().value("name").toString())));
        return std::nullopt;
    };
    s.storeSession(ScriptedState::kMe, ScriptedState::kToken, c.email);
    runTask(s.state->start());
    ASSERT_EQ(s.state->phase(), Phase::ready);
    ASSERT_EQ(s.relay.count(QStringLiteral("v2/register")), 1);
    const ScriptedRequest registered = s.relay.to(QStringLiteral("v2/register")).first();
    EXPECT_EQ(registered.method, "POST");
    EXPECT_EQ(registered.json().value("name").toString(), c.expected);
    EXPECT_EQ(s.state->snapshot()->profile.name(), c.expected);
    EXPECT_FALSE(s.state->error());

    // Compared as raw bytes, so the order of the traits and the absence of spaces matter. Parsed
    // JSON would hide a change in either.
    const QByteArray traits =
        R"({"figure":"Boy","skinTone":"Wheatish","faceShape":"Oval","bodyBuild":"Average","ageLook":"Adult",)"
        R"("eyeColor":"Dark brown","faceDetail":"None","hairStyle":"Short curly","hairColor":"Black",)"
        R"("facialHair":"Full beard","top":"T-shirt","topColor":"Sage","bottom":"Trousers","bottomColor":"Beige",)"
        R"("shoes":"Sneakers","eyewear":"None","headwear":"None","earrings":"None","neckwear":"None"})";
    QByteArray name;
    // Escapes the expected name by the writer's own rules, so names with accents or emoji can be
    // compared byte for byte too.
    writeJsonString(name, c.expected);
    EXPECT_EQ(registered.body,
              R"({"name":)" + name + R"(,"avatar":{"character":"human-1","style":0,"traits":)" + traits + "}}");
}

// The part before the @ is used: runs of separators become one space, the ends are trimmed and
// only the first character is raised, so élodie.dupont gives Élodie dupont. If nothing is left the
// name is Friend. The limit of 32 counts whole characters, not UTF-16 units: an emoji takes two
// units, so 32 of them are 64 units, and a cut at 32 units would leave 16.
INSTANTIATE_TEST_SUITE_P(
    Table, StarterProfile,
    ::testing::Values(
        StarterCase{"Separators", QStringLiteral("blue.fox_42@x"), QStringLiteral("Blue fox 42")},
        StarterCase{"NoEmail", std::nullopt, QStringLiteral("Friend")},
        StarterCase{"OnlySeparators", QStringLiteral("._+-@example.com"), QStringLiteral("Friend")},
        StarterCase{"RunsAndPlus", QStringLiteral("  anna--maria+news@example.com"), QStringLiteral("Anna maria news")},
        StarterCase{"OnlyTheFirstCharacter", QStringLiteral("élodie.dupont@example.fr"), QStringLiteral("Élodie dupont")},
        StarterCase{"FortyCharacters", QStringLiteral("abcdefghijabcdefghijabcdefghijabcdefghij@x.org"),
                    QStringLiteral("Abcdefghijabcdefghijabcdefghijab")},
        StarterCase{"FortyEmoji", QString::fromUtf8("😀").repeated(40) + QStringLiteral("@x.org"),
                    QString::fromUtf8("😀").repeated(32)}),
    [](const ::testing::TestParamInfo<StarterCase> &info) { return std::string(info.param.name); });

namespace {

// Opens replies by throwing something that is not a ZqFailure, as a broken decoder would.
class BrokenOpener final : public MessageSealer {
public:
    int failures = 0; // how many replies fail to open
    QCoro::Task<std::optional<OrderedJson>> sealDirect(OrderedJson, QString, QString) override { co_return std::nullopt; }
    QCoro::Task<std::optional<OrderedJson>> sealCircle(QString, OrderedJson, QString) override { co_return std::nullopt; }
    QCoro::Task<void> openReply(QJsonObject &) override
    {
        if (failures > 0) {
            // Counts down before throwing, so after the set number of failures replies open again
            // and a test can watch the recovery.
            --failures;
            throw std::runtime_error("cannot open");
        }
        co_return;
    }
    QCoro::Task<void> openReminders(QList<QJsonObject> &) override { co_return; }
    QString chargeFor(const std::optional<QString> &) override { return QStringLiteral("none"); }
};

} // namespace

// Three ways for the entering sync to fail: a refusal, a snapshot of the wrong shape and an
// exception that is no ZqFailure. Each must end signed out and not busy, with a text to show and
// without onReady having run.
TEST(AppStateSession, EnteringFailuresEndTheSpinnerWithTheirText)
{
    struct Case {
        const char *name;
        ScriptedReply reply;
        int brokenOpens;
        QString error;
    };
    // A refusal shows the relay's own words. The other two have none fit for the user and share
    // the general unreadable text.
    const QList<Case> cases = {
        {"RelayRefusal", ScriptedReply::refusal(500, QStringLiteral("The relay is resting.")), 0,
         QStringLiteral("The relay is resting.")},
        {"UnreadableSnapshot", ScriptedReply::json(200, QJsonObject{{"profile", 7}}), 0, ZqFailure::unreadable()},
        {"NotAZqFailure", okSnapshot(), 1, ZqFailure::unreadable()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Declared before the state that points to it, so it is destroyed after it.
        BrokenOpener opener;
        opener.failures = c.brokenOpens;
        ScriptedState s;
        s.sealer = &opener;
        int readies = 0;
        s.state->onReady = [&]() -> QCoro::Task<void> {
            ++readies;
            co_return;
        };
        s.route = [&](const ScriptedRequest &request) -> std::optional<ScriptedReply> {
            return isSync(request) ? std::optional<ScriptedReply>(c.reply) : std::nullopt;
        };
        s.storeSession();
        runTask(s.state->start());
        EXPECT_EQ(s.state->phase(), Phase::signedOut);
        EXPECT_EQ(s.state->error(), c.error);
        EXPECT_FALSE(s.state->busy());
        EXPECT_FALSE(s.state->looping());
        EXPECT_EQ(readies, 0);
    }
}

// An exception other than a ZqFailure must not escape the loop and end syncing for good. It is
// treated as a failed pass: the interval doubles, and the next success resets it.
TEST(AppStateSession, AFailureOfAnotherKindInTheLoopBacksOff)
{
    BrokenOpener opener;
    ScriptedState s;
    s.sealer = &opener;
    s.route = [&](const ScriptedRequest &request) -> std::optional<ScriptedReply> {
        if (!isSync(request))
            return std::nullopt;
        // Armed while the second sync is being routed, which is before its reply is opened. Set
        // any earlier, it would break the entering sync instead.
        if (s.syncs() == 2)
            opener.failures = 1; // the loop's first reply does not open
        return okSnapshot();
    };
    s.startSignedIn();
    ASSERT_EQ(s.state->phase(), Phase::ready);
    ASSERT_TRUE(until([&] { return s.syncs() == 2 && AppStateTestAccess::sleeping(*s.state); }));
    const double first = s.relay.to(QStringLiteral("v2/sync")).at(1).at;
    // The same 2 s as after a refused first pass, measured from the start of the poll.
    EXPECT_EQ(*s.time.nextDue() - first, 2.0);
    s.time.advanceToNext();
    ASSERT_TRUE(until([&] { return s.syncs() == 3 && AppStateTestAccess::sleeping(*s.state); }));
    EXPECT_EQ(*s.time.nextDue() - s.relay.to(QStringLiteral("v2/sync")).at(2).at, 1.0) << "success resets the interval";
    EXPECT_EQ(s.state->phase(), Phase::ready);
}

// One sign-in is left hanging on its request, and every other way in is tried meanwhile. Each must
// return false at once without sending anything, so that two sign-ins cannot race for one session.
TEST(AppStateSession, SignInOperationsRefuseWhileBusy)
{
    ScriptedState s;
    int googles = 0;
    s.state->googleSignIn = [&]() -> QCoro::Task<std::optional<AccountSession>> {
        ++googles;
        co_return std::nullopt;
    };
    s.route = [](const ScriptedRequest &) { return std::optional<ScriptedReply>(); }; // every call stays open
    runTask(s.state->start());
    auto first = s.state->signIn(QStringLiteral("me@example.com"), QStringLiteral("password1"));
    ASSERT_TRUE(s.state->busy());
    // Makes sure the first request is out, so that it has index 0 for the answer below and the
    // count of one further down belongs to it.
    ASSERT_TRUE(until([&] { return s.relay.requests().size() == 1; }));

    EXPECT_FALSE(runTask(s.state->signIn(QStringLiteral("me@example.com"), QStringLiteral("password1"))));
    EXPECT_FALSE(runTask(s.state->signUp(QStringLiteral("me@example.com"), QStringLiteral("password1"))));
    EXPECT_FALSE(runTask(s.state->verify(QStringLiteral("me@example.com"), QStringLiteral("123456"))));
    EXPECT_FALSE(runTask(s.state->sendLoginCode(QStringLiteral("me@example.com"))));
    EXPECT_FALSE(runTask(s.state->verifyLoginCode(QStringLiteral("me@example.com"), QStringLiteral("123456"))));
    EXPECT_FALSE(runTask(s.state->signInWithGoogle()));
    // The Google flow must not even be opened, since the user would finish it for nothing.
    EXPECT_EQ(googles, 0);
    EXPECT_EQ(s.relay.requests().size(), 1);

    s.relay.answer(0, ScriptedReply::json(400, QJsonObject{{"msg", "Invalid login credentials"}}));
    EXPECT_FALSE(runTask(std::move(first)));
    // The flag has to be cleared on failure too, or no further attempt to sign in would be
    // accepted.
    EXPECT_FALSE(s.state->busy());
    EXPECT_EQ(s.state->error(), QStringLiteral("Invalid login credentials"));
    EXPECT_EQ(s.state->phase(), Phase::signedOut);
}

TEST(AppStateSession, GoogleCancelledShowsNoError)
{
    ScriptedState s;
    s.state->googleSignIn = []() -> QCoro::Task<std::optional<AccountSession>> { co_return std::nullopt; };
    runTask(s.state->start());
    // Puts up an error first, so the check after the cancelled sign-in shows that an old error is
    // cleared and not just that no new one appears.
    s.state->showError();
    ASSERT_TRUE(s.state->error());
    EXPECT_FALSE(runTask(s.state->signInWithGoogle()));
    EXPECT_FALSE(s.state->error());
    EXPECT_FALSE(s.state->busy());
}

TEST(AppStateSession, CodeSignInEntersAndSaysHowToSetAPassword)
{
    ScriptedState s;
    s.route = [&](const ScriptedRequest &request) -> std::optional<ScriptedReply> {
        if (request.path == QLatin1String("/auth/v1/verify")) {
            // The test passes the email and the code with spaces around them, so these checks also
            // show that both are trimmed before they are sent.
            EXPECT_EQ(request.json().value("email").toString(), "me@example.com");
            EXPECT_EQ(request.json().value("token").toString(), "123456");
            EXPECT_EQ(request.json().value("type").toString(), "email");
            return ScriptedReply::json(200, authReply(ScriptedState::kMe, ScriptedState::kToken,
                                                      QStringLiteral("me@example.com"), s.time.now() + 86400));
        }
        if (isSync(request) && s.syncs() == 1)
            return okSnapshot();
        return std::nullopt;
    };
    runTask(s.state->start());
    EXPECT_TRUE(runTask(s.state->verifyLoginCode(QStringLiteral(" me@example.com"), QStringLiteral(" 123456 "))));
    EXPECT_EQ(s.state->phase(), Phase::ready);
    EXPECT_EQ(s.state->notice(), QStringLiteral("You are signed in. Choose a new password in Settings → Account."));
}

TEST(AppStateSession, ChangePasswordChecksTheLengthBeforeSending)
{
    ScriptedState s;
    s.route = [&](const ScriptedRequest &request) -> std::optional<ScriptedReply> {
        if (request.path == QLatin1String("/auth/v1/user"))
            return ScriptedReply::json(200, QJsonObject{{"id", ScriptedState::kMe}});
        if (isSync(request) && s.syncs() == 1)
            return okSnapshot();
        return std::nullopt;
    };
    s.startSignedIn();
    // Seven characters, one below the limit. The next attempt uses exactly eight, so both sides of
    // the boundary are covered.
    EXPECT_FALSE(runTask(s.state->changePassword(QStringLiteral("1234567"))));
    EXPECT_EQ(s.state->error(), QStringLiteral("Please use a password of at least 8 characters."));
    // The refusal is made locally: the sign-in service has received nothing.
    EXPECT_EQ(s.relay.count(QString()), 0);

    EXPECT_TRUE(runTask(s.state->changePassword(QStringLiteral("12345678"))));
    EXPECT_FALSE(s.state->error());
    EXPECT_EQ(s.state->notice(), QStringLiteral("Your password was updated."));
    ASSERT_EQ(s.relay.count(QString()), 1);
    EXPECT_EQ(s.relay.requests().last().method, "PUT");
}

// The offline notice is never answered, as with a dead network. Going offline must then give up
// after 2 s, so that whoever waits for it is not held up any longer.
TEST(AppStateSession, GoingOfflineWaitsAtMostTwoSeconds)
{
    ScriptedState s;
    s.route = [&](const ScriptedRequest &request) -> std::optional<ScriptedReply> {
        if (isSync(request) && s.syncs() == 1)
            return okSnapshot();
        return std::nullopt; // the loop's poll and the offline notice stay open
    };
    s.startSignedIn();
    ASSERT_TRUE(until([&] { return s.relay.held(QStringLiteral("v2/sync")).size() == 1; }));
    const double before = s.time.now();
    auto offline = s.state->goOffline();
    ASSERT_TRUE(until([&] { return s.relay.count(QStringLiteral("v2/offline")) == 1; }));
    EXPECT_FALSE(offline.isReady());
    // Stops just short of the limit, then crosses it with the last millisecond, which pins the
    // wait to 2 s and not merely to some time below it.
    s.time.advance(1.999);
    EXPECT_FALSE(offline.isReady());
    s.time.advance(0.001);
    EXPECT_TRUE(offline.isReady());
    // Near and not equal, because adding 1.999 and 0.001 to the clock in floating point need not
    // give exactly 2.
    EXPECT_NEAR(s.time.now() - before, 2.0, 1e-3);
    EXPECT_FALSE(s.state->looping());
    // Going offline only stops the loop. The relay client and the session's phase stay, unlike
    // after a sign-out.
    EXPECT_TRUE(s.state->relay());
    EXPECT_EQ(s.state->phase(), Phase::ready);
}

// Starting without a stored session leaves no relay client. Operations that need one then report
// failure or an empty result, and goOffline finishes although nothing moves the clock.
TEST(AppStateSession, WithoutARelayClientAccountOperationsSendNothing)
{
    ScriptedState s;
    runTask(s.state->start());
    EXPECT_FALSE(runTask(s.state->removeDevice(QStringLiteral("device-1"))));
    EXPECT_FALSE(runTask(s.state->deleteAccount()));
    EXPECT_FALSE(runTask(s.state->devices()));
    runTask(s.state->goOffline());
    EXPECT_TRUE(s.relay.requests().isEmpty());
}
