// The central state's social and account operations: the requests they make, the notices they
// show, busy refusals and relay failures (scripted relay), and one round against the local backend.

#include "state_test_support.h"

#include "app/services/central_state_of.h"
#include "app/tests/app_on_backend.h"
#include "zq_core/timers.h"
#include "zq_testing/local_backend.h"
#include "zq_testing/real_time.h"

#include <QSignalSpy>
#include <QUrlQuery>
#include <QUuid>

#include <gtest/gtest.h>

using namespace zq;
using namespace zq::testing;
using namespace zq::statetest;

namespace {

// Both people's ids come from the scripted state, so the profiles in the snapshots below are the
// same people it signs in and befriends. The ids written out here for people are in lower case and
// the circle's is in upper case, so that changing the case of either gives a different string for
// the same id.
const QString kMe = ScriptedState::kMe;
const QString kFern = ScriptedState::kFriend;
const QString kAsh = QStringLiteral("cccccccc-0000-4000-8000-000000000003");
const QString kCy = QStringLiteral("dddddddd-0000-4000-8000-000000000004");
const QString kDee = QStringLiteral("eeeeeeee-0000-4000-8000-000000000005");
const QString kNew = QStringLiteral("ffffffff-0000-4000-8000-000000000006");
const QString kCircle = QStringLiteral("C1C1C1C1-0000-4000-8000-00000000000A");
const QString kRefusal = QStringLiteral("That did not work, and the relay says so.");

// The circle id goes in exactly as given, so a caller can pass it in another case or pass another
// circle's id.
QJsonObject circleMoment(const QString &id, const QString &circle, double date)
{
    return QJsonObject{{"id", id}, {"circle", circle}, {"sender", kFern}, {"gesture", "hug"}, {"text", "hi"},
                       {"date", date}};
}

// The snapshot the relay starts with; `extraFriend` adds a connection, as a changed reply.
QJsonObject baseSnapshot(bool extraFriend = false)
{
    // Two friends is the resting count. The third one is the mark by which a test sees that the
    // reply to an operation became the state's snapshot.
    QList<QJsonObject> connections = {profileJson(kFern, "Fern"), profileJson(kAsh, "Ash")};
    if (extraFriend)
        connections.append(profileJson(kNew, "Newt"));
    // The odd values here carry later checks. Cy has a nickname but is only a sender of a request,
    // Fern's preference is stored under an upper-case target, and the circle's moments are out of
    // date order with a tie at 20, one circle id in lower case and one moment from another circle.
    return snapshotJson(
        profileJson(kMe, "Me"), connections, {},
        {{"nicknames", QJsonObject{{kFern, "Bunny"}, {kCy, "Cyclone"}}},
         {"chatPreferences",
          QJsonArray{QJsonObject{{"kind", "friend"}, {"target", kFern.toUpper()}, {"partner", true}, {"pinned", false}}}},
         {"requests", QJsonArray{QJsonObject{{"id", "req-in"}, {"direction", "incoming"}, {"sender", profileJson(kCy, "Cy")}},
                                 QJsonObject{{"id", "req-out"}, {"direction", "outgoing"}, {"sender", profileJson(kMe, "Me")},
                                             {"recipient", profileJson(kDee, "Dee")}}}},
         {"circles", QJsonArray{QJsonObject{{"id", kCircle}, {"name", "Book club"}, {"members", QJsonArray{kFern, kAsh}}}}},
         {"groupMoments", QJsonArray{circleMoment("m-b", kCircle.toLower(), 20), circleMoment("m-c", kCircle, 10),
                                     circleMoment("m-a", kCircle, 20), circleMoment("m-x", "OTHER", 5)}}});
}

// Starts each test signed in and ready, with two friends, one circle and a relay whose answers the
// test chooses by path. An operation is run, then the request it sent is read back with last() and
// its effect is read from the state.
class AppStateOperations : public ::testing::Test {
protected:
    // Runs before each test body. A fatal failure in here keeps the body from running, so tests
    // can use the copied members without checking them.
    void SetUp() override
    {
        // The route has to be in place before the sign-in below, because the first sync is what
        // brings the state to ready. It reads syncReply and replies at each request, so a test can
        // change them halfway.
        s.route = [this](const ScriptedRequest &request) -> std::optional<ScriptedReply> {
            const QString path = request.relayPath();
            // The first sync delivers the two-friend snapshot. Later ones get syncReply, which is
            // empty by default and so leaves them hanging; a snapshot change seen in a test then
            // comes from the operation and not from the sync loop.
            if (path == QLatin1String("v2/sync"))
                return s.syncs() == 1 ? std::optional<ScriptedReply>(ScriptedReply::json(200, baseSnapshot())) : syncReply;
            // Keys are tried in sorted order and the first prefix wins. "v2/connect" is also a
            // prefix of "v2/connections/...", so an entry for it catches unfriending too, and
            // "v2/reminders" covers "v2/reminders/r1/done". The method is not looked at.
            for (auto it = replies.cbegin(); it != replies.cend(); ++it) {
                if (path.startsWith(it.key()))
                    return it.value();
            }
            return ScriptedReply::json(200, baseSnapshot(true));
        };
        s.startSignedIn();
        // The optionals below are dereferenced unchecked, which relies on a snapshot being there.
        ASSERT_EQ(s.state->phase(), Phase::ready);
        fern = *s.state->personById(kFern);
        ash = *s.state->personById(kAsh);
        hug = *s.state->catalogue().gesture(QStringLiteral("hug"));
        // A copy, like the other members: it stays usable after a reply or setSnapshot replaces
        // the snapshot it came from.
        circle = s.state->snapshot()->circles.first();
    }

    // There must be at least one request to the path, as last() on an empty list is not allowed.
    // Where a path is used repeatedly, compare counts as well, or an older request could be
    // mistaken for the new one.
    ScriptedRequest last(const QString &path) const { return s.relay.to(path).last(); }
    int total() const { return static_cast<int>(s.relay.requests().size()); }
    // Three friends come only from baseSnapshot(true). Once this is true it stays so until the
    // two-friend snapshot is put back, which tests do before an operation whose reply they want to
    // see taken.
    bool tookReply() const { return s.state->friends().size() == 3; }

    ScriptedState s;
    std::optional<ScriptedReply> syncReply; // later syncs; none holds them
    // Replies by relay path prefix; an absent path gets a snapshot with one more friend.
    QMap<QString, std::optional<ScriptedReply>> replies;
    Profile fern;
    Profile ash;
    Gesture hug;
    FriendCircle circle;
};

} // namespace

// The typed text alone decides between an invite code, a handle and an email address. Near misses
// are paired: "ABC123" is a code but "abc123" and "@ABC123" are handles, and "AB-12!" is a code
// while "FERN_K", just as long and without lower-case letters, is a handle.
TEST_F(AppStateOperations, AddFriendChoosesTheRequestByTheTypedText)
{
    struct Case {
        QString typed;
        QString key; // "code", "handle" or "email"
        QString value;
    };
    // Built from the app's own host, so the link cases follow it if it changes.
    const QString link = QStringLiteral("https://") + AppState::siteHost();
    // Surrounding spaces and a leading "@" are dropped, while typed handles and addresses keep
    // their case. A handle from a link is lower-cased and cut at 20 characters: the 26 letters A
    // to Z come out as "a" to "t". The link may also stand in the middle of other text.
    const QList<Case> cases = {
        {"ABC123", "code", "ABC123"},
        {"  123456 ", "code", "123456"},
        {"AB-12!", "code", "AB-12!"},
        {"abc123", "handle", "abc123"},
        {"@ABC123", "handle", "ABC123"},
        {"Fern.K", "handle", "Fern.K"},
        {"FERN_K", "handle", "FERN_K"},
        {"fern@example.com", "email", "fern@example.com"},
        {"FERN@EXAMPLE.COM", "email", "FERN@EXAMPLE.COM"},
        {link + "/join?x=1&add=@Fern_K", "handle", "fern_k"},
        {"see " + link + "?add=ABCDEFGHIJKLMNOPQRSTUVWXYZ now", "handle", "abcdefghijklmnopqrst"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        replies.clear();
        // Back to two friends, or the reply to the previous case would already satisfy
        // tookReply().
        AppStateTestAccess::setSnapshot(*s.state, snapshotOf(baseSnapshot()));
        // Handles and email addresses share one path and differ only in the key of the body.
        const QString path = c.key == "code" ? QStringLiteral("v2/connect") : QStringLiteral("v2/friends");
        // The paths are shared between cases, so the count has to grow by exactly one for this
        // case's request to be the one read back.
        const int before = s.relay.count(path);
        runTask(s.state->addFriend(c.typed));
        ASSERT_EQ(s.relay.count(path), before + 1);
        const QJsonObject body = last(path).json();
        EXPECT_EQ(body.value(c.key).toString(), c.value);
        EXPECT_EQ(body.value("partner"), QJsonValue(false));
        EXPECT_EQ(s.state->notice(), c.key == "code" ? QStringLiteral("Invitation sent.") : QStringLiteral("Friend request sent."));
        EXPECT_FALSE(s.state->error());
        EXPECT_FALSE(s.state->busy());
        EXPECT_TRUE(tookReply());
    }
}

// addFriendHandle skips the guessing that addFriend does. That matters for "123456", which
// addFriend would send as a code; here it goes out as a handle, with only a leading "@" removed.
TEST_F(AppStateOperations, ASearchHitsHandleGoesOutAsAHandleEvenWhenAllDigits)
{
    for (const QString &hit : {QStringLiteral("123456"), QStringLiteral("@98765"), QStringLiteral("ABC_1")}) {
        SCOPED_TRACE(hit.toStdString());
        const int codes = s.relay.count("v2/connect");
        runTask(s.state->addFriendHandle(hit));
        EXPECT_EQ(s.relay.count("v2/connect"), codes);
        EXPECT_EQ(last("v2/friends").json().value("handle").toString(), hit.startsWith('@') ? hit.mid(1) : hit);
        EXPECT_EQ(s.state->notice(), QStringLiteral("Friend request sent."));
    }
    // Typed, the same digits are an invite code.
    runTask(s.state->addFriend(QStringLiteral("123456")));
    EXPECT_EQ(last("v2/connect").json().value("code").toString(), "123456");
}

// One operation is held open at the relay while the others are tried. Each must return without a
// request, and must not signal a change that would redraw the interface for nothing.
TEST_F(AppStateOperations, WhileBusyNothingIsSentAndNothingChanges)
{
    replies.insert("v2/friends", std::nullopt); // held
    // The task starts running at the call and not when it is awaited, so the busy flag is already
    // up on the next line.
    auto first = s.state->addFriend(QStringLiteral("fern"));
    ASSERT_TRUE(s.state->busy());
    // Wait for the held request to arrive before taking the total, otherwise its late arrival
    // would look like one sent by a refused operation.
    ASSERT_TRUE(until([&] { return s.relay.count("v2/friends") == 1; }));
    const int requests = total();
    QSignalSpy changed(s.state.get(), &AppState::changed);

    // Operations without a result give no sign of the refusal; the ones returning bool answer
    // false, the same as for a failure.
    runTask(s.state->addFriend(QStringLiteral("ABC123")));
    runTask(s.state->addFriendHandle(QStringLiteral("ash")));
    EXPECT_FALSE(runTask(s.state->answerRequest(s.state->incomingRequests().first(), "accept")));
    EXPECT_FALSE(runTask(s.state->block(fern)));
    EXPECT_FALSE(runTask(s.state->unfriend(fern)));
    EXPECT_FALSE(runTask(s.state->saveCircle(std::nullopt, {kFern}, "Pals")));
    EXPECT_FALSE(runTask(s.state->sendToCircle(circle, hug, "hi")));
    runTask(s.state->leaveCircle(circle));
    EXPECT_EQ(total(), requests);
    // No signal also means that a refusal is not announced through the notice or the error.
    EXPECT_EQ(changed.count(), 0);

    // Answering the held request lets the first operation finish, which shows that the refused
    // ones did not disturb it or its notice.
    s.relay.answer(s.relay.held("v2/friends").first(), ScriptedReply::json(200, baseSnapshot(true)));
    runTask(std::move(first));
    EXPECT_FALSE(s.state->busy());
    EXPECT_EQ(s.state->notice(), QStringLiteral("Friend request sent."));
}

// The sender has the nickname "Cyclone" in the snapshot, yet the notice says "Cy": someone who is
// not a friend yet is called by the profile name. The request is a copy, so the same one can be
// answered three times with different decisions.
TEST_F(AppStateOperations, AnsweringARequestNamesTheSenderByProfileName)
{
    const FriendRequest incoming = s.state->incomingRequests().value(0);
    ASSERT_EQ(incoming.id(), "req-in");
    ASSERT_EQ(s.state->outgoingRequests().value(0).id(), "req-out");
    ASSERT_EQ(s.state->incomingRequests().size(), 1);
    const QList<QPair<QString, QString>> cases = {{"accept", QString::fromUtf8("You and Cy are friends now ♡")},
                                                  {"decline", "Request declined."},
                                                  {"cancel", "Request cancelled."}};
    for (const auto &[decision, notice] : cases) {
        SCOPED_TRACE(decision.toStdString());
        EXPECT_TRUE(runTask(s.state->answerRequest(incoming, decision)));
        // The whole body is compared, so an extra field would fail here as well.
        EXPECT_EQ(last("v2/requests").json(), (QJsonObject{{"id", "req-in"}, {"decision", decision}}));
        EXPECT_EQ(s.state->notice(), notice);
        EXPECT_FALSE(s.state->busy());
        EXPECT_TRUE(tookReply());
    }
}

// Only the chat of the person blocked is closed, and a reason turns the block into a report, which
// changes both the body and the notice.
TEST_F(AppStateOperations, BlockingClearsTheOpenChatAndSaysWhoWasBlocked)
{
    // From here on later syncs are answered at once, with the same three friends as the reply to
    // the block, so either source leaves the same list.
    syncReply = ScriptedReply::json(200, baseSnapshot(true));
    s.state->select(kFern);
    EXPECT_TRUE(runTask(s.state->block(fern)));
    EXPECT_EQ(last("v2/block").json(), (QJsonObject{{"id", kFern}}));
    EXPECT_EQ(s.state->notice(), QStringLiteral("Bunny is blocked."));
    // The snapshots in the replies still list Fern, so the selection is cleared by the block
    // itself and not because she vanished from the friends.
    EXPECT_FALSE(s.state->selectedFriendId());
    EXPECT_TRUE(tookReply());

    // Fern's chat is open while Ash is blocked, so it has to stay open. Ash has no nickname and is
    // named by profile.
    s.state->select(kFern);
    EXPECT_TRUE(runTask(s.state->block(ash, QStringLiteral("spam"))));
    EXPECT_EQ(last("v2/block").json(), (QJsonObject{{"id", kAsh}, {"reason", "spam"}}));
    EXPECT_EQ(s.state->notice(), QStringLiteral("Ash is blocked and reported. Thank you for telling us."));
    EXPECT_EQ(s.state->selectedFriendId(), kFern);
}

TEST_F(AppStateOperations, UnfriendNicknamePinAndPartner)
{
    // Selected in upper case and unfriended with the id from the profile: the two must count as
    // the same person for the chat to close.
    s.state->select(kFern.toUpper());
    EXPECT_TRUE(runTask(s.state->unfriend(fern)));
    EXPECT_EQ(last("v2/connections/" + kFern).method, "DELETE");
    EXPECT_EQ(s.state->notice(), QStringLiteral("You are no longer friends with Bunny."));
    EXPECT_FALSE(s.state->selectedFriendId());

    AppStateTestAccess::setSnapshot(*s.state, snapshotOf(baseSnapshot()));
    s.state->select(kFern);
    // The nickname is trimmed before it is sent, and unlike unfriending this leaves no notice
    // behind.
    EXPECT_TRUE(runTask(s.state->setNickname(ash, QStringLiteral("  Ashy  "))));
    EXPECT_EQ(last("v2/nicknames").json(), (QJsonObject{{"id", kAsh}, {"nickname", "Ashy"}}));
    EXPECT_FALSE(s.state->notice());
    EXPECT_TRUE(tookReply());

    // Fern is a partner and not pinned.
    AppStateTestAccess::setSnapshot(*s.state, snapshotOf(baseSnapshot()));
    // A chat preference is sent as a whole record, so a change to one flag must carry the other
    // along. Toggling the pin sends partner true, read from the preference stored under the
    // upper-case id; dropping it would end the partnership on a mere pin.
    runTask(s.state->togglePin(fern));
    EXPECT_EQ(last("v2/chat-preferences").json(),
              (QJsonObject{{"kind", "friend"}, {"target", kFern}, {"partner", true}, {"pinned", true}}));
    // Restores the starting point of partner true and pinned false, so the next body shows one
    // change only.
    AppStateTestAccess::setSnapshot(*s.state, snapshotOf(baseSnapshot()));
    runTask(s.state->setPartner(fern, false));
    EXPECT_EQ(last("v2/chat-preferences").json(),
              (QJsonObject{{"kind", "friend"}, {"target", kFern}, {"partner", false}, {"pinned", false}}));
    EXPECT_TRUE(tookReply());
    EXPECT_FALSE(s.state->busy());
}

// With no id given the state makes one itself, a random UUID in upper case. The name is trimmed,
// while the members go out in the order and case given.
TEST_F(AppStateOperations, SavingANewCircleMakesAnUpperCaseIdAndOpensIt)
{
    s.state->select(kFern);
    EXPECT_TRUE(runTask(s.state->saveCircle(std::nullopt, {kAsh, kFern.toUpper()}, QStringLiteral("  Pals "))));
    const QJsonObject body = last("v2/circles").json();
    const QString id = body.value("id").toString();
    EXPECT_EQ(QUuid::fromString(id).version(), QUuid::Random);
    EXPECT_EQ(id, id.toUpper());
    EXPECT_EQ(body, (QJsonObject{{"id", id}, {"name", "Pals"}, {"members", QJsonArray{kAsh, kFern.toUpper()}}}));
    EXPECT_EQ(last("v2/circles").method, "PUT");
    // The reply's only circle is "Book club", so the new id is selected without being in the
    // snapshot. The selection is an id and does not depend on the circle being listed.
    EXPECT_EQ(s.state->selectedCircleId(), id);
    // A friend's chat and a circle's chat are not open together; opening the circle closed Fern's.
    EXPECT_FALSE(s.state->selectedFriendId());
    EXPECT_TRUE(tookReply());

    // An id that is given is kept, so the same PUT serves to change a circle.
    EXPECT_TRUE(runTask(s.state->saveCircle(kCircle, {kAsh}, QStringLiteral("Book club"))));
    EXPECT_EQ(last("v2/circles").json().value("id").toString(), kCircle);
    EXPECT_EQ(s.state->selectedCircleId(), kCircle);
}

TEST_F(AppStateOperations, SendingToACircleAndLeavingIt)
{
    // Text of only spaces counts as no text, and the gesture's own message is sent in its place.
    EXPECT_TRUE(runTask(s.state->sendToCircle(circle, hug, QStringLiteral("  "))));
    const QJsonObject body = last("v2/circle-moments").json();
    EXPECT_EQ(body.value("circle").toString(), kCircle);
    EXPECT_EQ(body.value("gesture").toString(), "hug");
    EXPECT_EQ(body.value("text").toString(), hug.message);
    EXPECT_EQ(s.state->notice(), QStringLiteral("Sent to Book club."));

    // The lower-case id still has to find the circle, whose id is in upper case in the snapshot.
    s.state->selectCircle(kCircle.toLower());
    ASSERT_TRUE(s.state->selectedCircle());
    EXPECT_EQ(s.state->selectedCircle()->name(), "Book club");
    runTask(s.state->leaveCircle(circle));
    EXPECT_EQ(last("v2/circles/" + kCircle).method, "DELETE");
    EXPECT_FALSE(s.state->selectedCircleId());
    // The "Sent to Book club." notice from above must be gone once the circle has been left.
    EXPECT_FALSE(s.state->notice());
    EXPECT_FALSE(s.state->busy());
    EXPECT_TRUE(tookReply());
}

// Handle operations report through their result and not through the shared error: nothing on
// success, the relay's message on failure.
TEST_F(AppStateOperations, HandleAndProfile)
{
    replies.insert("v2/handle", ScriptedReply::json(200, QJsonObject{{"handle", "fern_k"}}));
    EXPECT_EQ(runTask(s.state->setHandle(QStringLiteral("  Fern_K "))), std::nullopt);
    EXPECT_EQ(last("v2/handle").json(), (QJsonObject{{"handle", "Fern_K"}}));
    // The state takes the handle from the reply. "Fern_K" was sent and "fern_k" came back, so the
    // latter is kept.
    EXPECT_EQ(s.state->handle(), QStringLiteral("fern_k"));

    replies.insert("v2/handle", ScriptedReply::json(200, QJsonObject{{"handle", "me_now"}}));
    runTask(s.state->loadHandle());
    EXPECT_EQ(last("v2/handle").method, "GET");
    EXPECT_EQ(s.state->handle(), QStringLiteral("me_now"));

    // The same refusal now meets both calls. Setting returns its text, loading swallows it, and
    // the last known handle survives both.
    replies.insert("v2/handle", ScriptedReply::refusal(409, kRefusal));
    EXPECT_EQ(runTask(s.state->setHandle(QStringLiteral("taken"))), kRefusal);
    runTask(s.state->loadHandle());
    EXPECT_EQ(s.state->handle(), QStringLiteral("me_now"));
    EXPECT_FALSE(s.state->error());

    EXPECT_TRUE(runTask(s.state->saveProfile(QJsonObject{{"name", "Mia"}, {"nameChosen", true}})));
    const QJsonObject body = last("v2/profile").json();
    EXPECT_EQ(body.value("name").toString(), "Mia");
    EXPECT_EQ(body.value("nameChosen"), QJsonValue(true));
    EXPECT_FALSE(s.state->notice());
    EXPECT_TRUE(tookReply());
}

// Runs the operations against a relay that refuses them. The relay's own words must reach the
// error, the busy flag must drop, and the friends and the selection must be as before.
TEST_F(AppStateOperations, AFailurePutsTheRelaysMessageInTheError)
{
    const ScriptedReply refusal = ScriptedReply::refusal(409, kRefusal);
    for (const char *path : {"v2/friends", "v2/connect", "v2/requests", "v2/block", "v2/connections", "v2/nicknames",
                                "v2/chat-preferences", "v2/circles", "v2/circle-moments", "v2/profile", "v2/reminders"})
        replies.insert(path, refusal);
    struct Case {
        const char *name;
        std::function<QCoro::Task<bool>()> run;
    };
    AppState &state = *s.state;
    // Gives the operations without a result the same shape as the others. It yields false whatever
    // happened, so for those the check of the result says nothing and the error is what counts.
    auto asBool = [](QCoro::Task<void> task) -> QCoro::Task<bool> {
        co_await std::move(task);
        co_return false;
    };
    // The bodies run later, one at a time inside the loop, so requests and people are read from
    // the state at that moment. "fern" and "ABC123" are both listed because they take different
    // paths.
    const QList<Case> cases = {
        {"addFriend", [&] { return asBool(state.addFriend("fern")); }},
        {"addFriend code", [&] { return asBool(state.addFriend("ABC123")); }},
        {"addFriendHandle", [&] { return asBool(state.addFriendHandle("123")); }},
        {"answerRequest", [&] { return state.answerRequest(state.incomingRequests().first(), "accept"); }},
        {"block", [&] { return state.block(fern); }},
        {"unfriend", [&] { return state.unfriend(fern); }},
        {"setNickname", [&] { return state.setNickname(fern, "x"); }},
        {"togglePin", [&] { return asBool(state.togglePin(fern)); }},
        {"setPartner", [&] { return asBool(state.setPartner(fern, true)); }},
        {"saveCircle", [&] { return state.saveCircle(std::nullopt, {kFern}, "Pals"); }},
        {"sendToCircle", [&] { return state.sendToCircle(circle, hug, "hi"); }},
        {"leaveCircle", [&] { return asBool(state.leaveCircle(circle)); }},
        {"saveProfile", [&] { return state.saveProfile(QJsonObject{{"name", "Mia"}}); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The message is the same in each case, so one left from the case before would hide an
        // operation that reports nothing.
        state.clearError();
        // An open circle shows that a failed save does not move the selection and a failed leave
        // does not clear it.
        state.selectCircle(kCircle);
        EXPECT_FALSE(runTask(c.run()));
        EXPECT_EQ(state.error(), kRefusal);
        EXPECT_FALSE(state.busy());
        EXPECT_EQ(state.friends().size(), 2);
        EXPECT_EQ(state.selectedCircleId(), kCircle);
    }

    // The reminder's failure is its result; its wave is not sent.
    state.clearError();
    // "v2/moments" is not among the refused paths, so a wave would get through if it were sent;
    // the unchanged count proves that it was not.
    const int waves = s.relay.count("v2/moments");
    EXPECT_EQ(runTask(state.remindFriend(fern, QDateTime::currentDateTime().addSecs(600), "Stretch", "wave")), kRefusal);
    EXPECT_EQ(s.relay.count("v2/moments"), waves);
    EXPECT_FALSE(state.error());
    // These stay silent.
    EXPECT_TRUE(runTask(state.friendReminders()).isEmpty());
    // The path prefix for reminders covers marking one as done, so this is refused as well.
    runTask(state.reminderDone(QStringLiteral("r1")));
    EXPECT_FALSE(state.error());
}

// Covers what the state works out from the snapshot, and the limits on searching for people.
TEST_F(AppStateOperations, DerivedListsAndTheNamePrompt)
{
    QStringList ids;
    for (const CircleMoment &moment : s.state->circleConversation(circle))
        ids << moment.id();
    // Ordered by date and then by id: "m-c" at 10 comes first, and "m-a" precedes "m-b" at 20
    // although the relay listed it later. "m-b" belongs despite its lower-case circle id, and
    // "m-x" is left out.
    EXPECT_EQ(ids, (QStringList{"m-c", "m-a", "m-b"}));
    for (const Gesture &gesture : s.state->circleGestures())
        EXPECT_FALSE(gesture.partnerOnly) << gesture.id.toStdString();
    // The equal size shows that nothing but the partner gestures was dropped.
    EXPECT_EQ(s.state->circleGestures().size(), s.state->catalogue().gesturesFor(false).size());
    EXPECT_FALSE(s.state->selectedCircle());

    EXPECT_TRUE(s.state->needsName());
    s.state->skipNamePrompt();
    EXPECT_FALSE(s.state->needsName());

    // The search needs three characters once the "@" is gone.
    EXPECT_TRUE(runTask(s.state->findPeople(QStringLiteral(" @ab "))).isEmpty());
    EXPECT_EQ(s.relay.count("v2/people"), 0);
    replies.insert("v2/people", ScriptedReply::json(200, QJsonObject{{"people", QJsonArray{QJsonObject{
                                                                                 {"id", kNew}, {"name", "Newt"}, {"handle", "123456"}}}}}));
    // An "@" is removed wherever it stands, so "a@bc" becomes the three characters "abc" and is
    // searched. The " @ab " above leaves two and never reaches the relay.
    const QList<PersonResult> people = runTask(s.state->findPeople(QStringLiteral("a@bc")));
    ASSERT_EQ(people.size(), 1);
    EXPECT_EQ(people.first().handle(), "123456");
    EXPECT_EQ(QUrlQuery(QString::fromLatin1(last("v2/people").query)).queryItemValue("q"), "abc");
    // A failed search looks like one without hits: an empty list and no error, since it is not an
    // action the user must be told about.
    replies.insert("v2/people", ScriptedReply::refusal(500, kRefusal));
    EXPECT_TRUE(runTask(s.state->findPeople(QStringLiteral("abc"))).isEmpty());
    EXPECT_FALSE(s.state->error());

    runTask(s.state->signOut());
    EXPECT_FALSE(s.state->needsName());
}

// Goes through the adapter that the services use and not through AppState directly, so it also
// checks that calls, results and change signals pass through it.
TEST_F(AppStateOperations, FriendRemindersThroughTheCentralStateOfTheServices)
{
    // One reply serves both setting and listing reminders, because replies are chosen by path and
    // not by method.
    replies.insert("v2/reminders", ScriptedReply::json(200, QJsonObject{{"reminders", QJsonArray{QJsonObject{
                                                                            {"id", "r1"}, {"from", kFern}, {"text", "Drink water"}, {"at", 1'900'000'000}}}}}));
    replies.insert("v2/moments", ScriptedReply::json(200, QJsonObject{}));
    CentralStateOf<AppState> central(*s.state);
    int heard = 0;
    central.addListener([&] { ++heard; });
    EXPECT_TRUE(central.ready());
    EXPECT_EQ(central.friends().size(), 2);

    const QDateTime at = QDateTime::fromSecsSinceEpoch(1'900'000'000);
    // One call makes two requests: the reminder itself, then a "wave" moment carrying the last
    // argument as its text, so that the friend hears of it. The notice comes out as for a sent
    // moment.
    EXPECT_EQ(runTask(central.remindFriend(fern, at, QStringLiteral("Stretch"), QStringLiteral("I set you a reminder"))),
              std::nullopt);
    const ScriptedRequest reminder = last("v2/reminders");
    EXPECT_EQ(reminder.method, "POST");
    const QString id = reminder.json().value("id").toString();
    EXPECT_EQ(QUuid::fromString(id).version(), QUuid::Random);
    // Reminder ids are in lower case, the opposite of circle ids.
    EXPECT_EQ(id, id.toLower());
    EXPECT_EQ(reminder.json().value("recipient").toString(), kFern);
    EXPECT_EQ(reminder.json().value("text").toString(), "Stretch");
    const QJsonObject wave = last("v2/moments").json();
    EXPECT_EQ(wave.value("gesture").toString(), "wave");
    EXPECT_EQ(wave.value("text").toString(), "I set you a reminder");
    EXPECT_EQ(s.state->notice(), QStringLiteral("Sent to Bunny."));
    EXPECT_GT(heard, 0);

    const QList<FriendReminder> reminders = runTask(central.friendReminders());
    ASSERT_EQ(reminders.size(), 1);
    EXPECT_EQ(reminders.first().id, "r1");
    EXPECT_EQ(reminders.first().text, "Drink water");
    replies.insert("v2/reminders", ScriptedReply::json(200, QJsonObject{}));
    runTask(central.reminderDone(QStringLiteral("r1")));
    // The last request of all can be taken here because the sync is still held and cannot slip in
    // behind it.
    const ScriptedRequest done = s.relay.requests().last();
    EXPECT_EQ(done.relayPath(), "v2/reminders/r1/done");
    EXPECT_EQ(done.method, "POST");
}

// Before sign-in the operations must end quietly, with no request, error, notice or busy flag left
// behind. Profile, circle and request are built by hand, as there is no snapshot to take them
// from.
TEST(AppStateOperationsSignedOut, NothingIsSentWithoutARelayClient)
{
    ScriptedState s;
    runTask(s.state->start());
    ASSERT_EQ(s.state->phase(), Phase::signedOut);
    AppState &state = *s.state;
    const Profile fern(profileJson(kFern, "Fern"));
    const FriendCircle circle(QJsonObject{{"id", kCircle}, {"name", "Book club"}});
    const Gesture hug = *state.catalogue().gesture(QStringLiteral("hug"));
    runTask(state.addFriend(QStringLiteral("fern")));
    runTask(state.addFriendHandle(QStringLiteral("123456")));
    EXPECT_TRUE(runTask(state.findPeople(QStringLiteral("fern"))).isEmpty());
    EXPECT_FALSE(runTask(state.answerRequest(FriendRequest(QJsonObject{{"id", "r"}}), "accept")));
    EXPECT_FALSE(runTask(state.block(fern)));
    EXPECT_FALSE(runTask(state.unfriend(fern)));
    EXPECT_FALSE(runTask(state.setNickname(fern, "x")));
    runTask(state.togglePin(fern));
    runTask(state.setPartner(fern, true));
    EXPECT_FALSE(runTask(state.saveCircle(std::nullopt, {kFern}, "Pals")));
    EXPECT_FALSE(runTask(state.sendToCircle(circle, hug, "hi")));
    runTask(state.leaveCircle(circle));
    // No message comes back although no handle was set, so an empty result means only that there
    // is nothing to show.
    EXPECT_EQ(runTask(state.setHandle(QStringLiteral("fern"))), std::nullopt);
    runTask(state.loadHandle());
    EXPECT_FALSE(state.handle());
    EXPECT_FALSE(runTask(state.saveProfile(QJsonObject{{"name", "Mia"}})));
    // The one operation here that explains itself, because its caller shows the result as the
    // outcome of the reminder.
    EXPECT_EQ(runTask(state.remindFriend(fern, QDateTime::currentDateTime(), "Stretch", "wave")),
              QStringLiteral("You are not signed in."));
    EXPECT_TRUE(runTask(state.friendReminders()).isEmpty());
    runTask(state.reminderDone(QStringLiteral("r1")));
    EXPECT_FALSE(runTask(state.removeDevice(QStringLiteral("device-1"))));
    EXPECT_FALSE(state.busy());
    EXPECT_FALSE(state.error());
    EXPECT_FALSE(state.notice());
    // Not even a sync goes out before sign-in.
    EXPECT_TRUE(s.relay.requests().isEmpty());
    EXPECT_FALSE(state.needsName());
}

// ---- against the local backend, in real time ---------------------------------------------------

namespace {

using zq::testing::realClock;
using zq::testing::realTimers;

// Passes no keychain, unlike a computer whose app has to restart with a stored session. The client
// counter is shared with the test, which still reads it after the apps are gone.
struct BackendApp : AppOnBackend {
    BackendApp(LocalBackend &backend, std::shared_ptr<int> clients)
        : AppOnBackend(BackendConfig::at(backend.baseUrl(), backend.publishableKey()), nullptr, std::move(clients))
    {
    }
};

} // namespace

// Follows one friendship from search to block between two running apps. What an app did itself is
// checked straight after the call; what the other did is waited for, since it arrives with a later
// sync.
TEST(AppStateOperationsBackend, AnAllDigitHandleFoundBySearchBecomesAFriendThenACircleThenIsBlocked)
{
    auto clients = std::make_shared<int>(0);
    auto backend = std::make_unique<LocalBackend>();
    const TestUser ada = backend->createRegisteredUser(QStringLiteral("Ada"));
    const TestUser bo = backend->createRegisteredUser(QStringLiteral("Bo"));
    auto adaApp = std::make_unique<BackendApp>(*backend, clients);
    auto boApp = std::make_unique<BackendApp>(*backend, clients);
    AppState &a = *adaApp->state;
    AppState &b = *boApp->state;
    runTask(a.start());
    runTask(b.start());
    ASSERT_TRUE(runTask(a.signIn(ada.email, ada.password)));
    ASSERT_TRUE(runTask(b.signIn(bo.email, bo.password)));

    EXPECT_EQ(runTask(b.setHandle(QStringLiteral(" 4815162342 "))), std::nullopt);
    EXPECT_EQ(b.handle(), QStringLiteral("4815162342"));

    // Typed, the digits are an invite code that nobody issued: the relay's refusal is the error.
    runTask(a.addFriend(QStringLiteral("4815162342")));
    ASSERT_TRUE(a.error());
    EXPECT_FALSE(a.error()->isEmpty());
    EXPECT_FALSE(a.notice());

    // The first six digits are enough to find the ten-digit handle, and the "@" is not part of the
    // search.
    const QList<PersonResult> hits = runTask(a.findPeople(QStringLiteral("@481516")));
    ASSERT_EQ(hits.size(), 1);
    EXPECT_EQ(hits.first().handle(), "4815162342");
    // The hit goes through addFriendHandle, as addFriend has just been refused for the same
    // digits. Success also has to clear that earlier error.
    runTask(a.addFriendHandle(hits.first().handle()));
    EXPECT_FALSE(a.error());
    EXPECT_EQ(a.notice(), QStringLiteral("Friend request sent."));
    EXPECT_EQ(a.outgoingRequests().size(), 1);

    ASSERT_TRUE(until([&] { return b.incomingRequests().size() == 1; }));
    EXPECT_TRUE(runTask(b.answerRequest(b.incomingRequests().first(), QStringLiteral("accept"))));
    EXPECT_EQ(b.notice(), QString::fromUtf8("You and Ada are friends now ♡"));
    ASSERT_EQ(b.friends().size(), 1);

    ASSERT_TRUE(until([&] { return a.friends().size() == 1; }));
    const Profile boProfile = a.friends().first();
    EXPECT_TRUE(runTask(a.saveCircle(std::nullopt, {boProfile.id()}, QStringLiteral(" Pals "))));
    ASSERT_TRUE(a.selectedCircle());
    const FriendCircle pals = *a.selectedCircle();
    EXPECT_EQ(pals.name(), "Pals");
    const Gesture hug = *a.catalogue().gesture(QStringLiteral("hug"));
    EXPECT_TRUE(runTask(a.sendToCircle(pals, hug, QString())));
    EXPECT_EQ(a.notice(), QStringLiteral("Sent to Pals."));
    // The circle is read afresh on each try, because a sync may replace the snapshot between two
    // of them. Until Bo has received the circle there is none to take, hence the checks for a
    // missing snapshot and an empty list.
    ASSERT_TRUE(until([&] {
        const std::optional<FriendCircle> seen = b.snapshot() && !b.snapshot()->circles.isEmpty()
                                                     ? std::optional<FriendCircle>(b.snapshot()->circles.first())
                                                     : std::nullopt;
        return seen && b.circleConversation(*seen).size() == 1;
    }));

    // Open Bo's chat first, so that the block has a selection to clear.
    a.select(boProfile.id());
    EXPECT_TRUE(runTask(a.block(boProfile)));
    EXPECT_EQ(a.notice(), QStringLiteral("Bo is blocked."));
    EXPECT_FALSE(a.selectedFriendId());
    EXPECT_TRUE(a.friends().isEmpty());

    // The references a and b are invalid from here on. The apps go before the backend they talk
    // to, and polls still out end when it goes, so the client count is awaited last.
    adaApp.reset();
    boApp.reset();
    backend.reset();
    EXPECT_TRUE(until([&] { return *clients == 0; }));
}
