// Registering, friends, moments and the long poll, over real HTTP.

#include "zq_testing/local_backend.h"
#include "zq_testing/pending_call.h"
#include "zq_testing/run_task.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QNetworkAccessManager>

#include <gtest/gtest.h>

using zq::testing::HttpResult;
using zq::testing::LocalBackend;
using zq::testing::PendingCall;
using zq::testing::TestUser;

namespace {

// A missing key, or one that holds something else, reads as an empty array. Where the key itself
// must be present, a test has to ask isArray(), as the registration test does.
QJsonArray list(const HttpResult &reply, const char *key)
{
    return reply.json.value(QString::fromLatin1(key)).toArray();
}

// Keeps the order and the count of the items, an item without an id giving an empty string, so
// comparing with a QStringList checks the whole list and not just membership.
QStringList ids(const QJsonArray &items)
{
    QStringList out;
    for (const QJsonValue &item : items)
        out.append(item.toObject().value(QStringLiteral("id")).toString());
    return out;
}

// The fields of a plain moment as a client posts it. It carries no date and no sender, so both
// come from the backend. Tests that need more insert into the returned object, where an existing
// key such as tone is replaced.
QJsonObject moment(const QString &id, const QString &to, const QString &text)
{
    return {{QStringLiteral("id"), id}, {QStringLiteral("recipient"), to}, {QStringLiteral("gesture"), QStringLiteral("hug")},
            {QStringLiteral("text"), text}, {QStringLiteral("tone"), QStringLiteral("friendly")}};
}

} // namespace

// createUser gives an account that can sign in but that the relay has no profile for, so the same
// sync call is tried twice: 404 before registering, 200 after. In between, the answer to register
// must already be a full snapshot.
TEST(Sync, FirstSyncOfANewAccountIs404ThenRegisterGivesTheSnapshot)
{
    LocalBackend backend;
    const TestUser user = backend.createUser(QStringLiteral("blue.fox_42@example.test"));
    const HttpResult first = backend.relay(user, "GET", QStringLiteral("v2/sync"));
    EXPECT_EQ(first.status, 404);
    EXPECT_FALSE(first.json.value(QStringLiteral("error")).toString().isEmpty());

    const QJsonObject starter{{QStringLiteral("name"), QStringLiteral("Blue fox 42")},
                              {QStringLiteral("avatar"), QJsonObject{{QStringLiteral("character"), QStringLiteral("human-1")},
                                                                     {QStringLiteral("style"), 0},
                                                                     {QStringLiteral("traits"), QJsonObject{{QStringLiteral("figure"), QStringLiteral("Boy")}}}}}};
    const HttpResult registered = backend.relay(user, "POST", QStringLiteral("v2/register"), starter);
    ASSERT_EQ(registered.status, 200) << registered.body.constData();
    const QJsonObject profile = registered.json.value(QStringLiteral("profile")).toObject();
    // The id may come back in another letter case than sign-in gave it; the friend tests below
    // compare ids exactly.
    EXPECT_TRUE(profile.value(QStringLiteral("id")).toString().compare(user.id, Qt::CaseInsensitive) == 0);
    EXPECT_EQ(profile.value(QStringLiteral("name")).toString(), QStringLiteral("Blue fox 42"));
    EXPECT_EQ(profile.value(QStringLiteral("avatar")).toObject().value(QStringLiteral("character")).toString(), QStringLiteral("human-1"));
    // A name sent with the registration counts as a starter name, so it is stored but not marked
    // as chosen.
    EXPECT_EQ(profile.value(QStringLiteral("nameChosen")).toBool(), false);
    EXPECT_EQ(profile.value(QStringLiteral("email")).toString(), user.email);
    // A new account has nothing to list, yet each key must be there as an array. list() would hide
    // a missing one.
    for (const char *key : {"watchParties", "connections", "moments", "circles", "groupPeople", "groupMoments", "requests", "chatPreferences"})
        EXPECT_TRUE(registered.json.value(QString::fromLatin1(key)).isArray()) << key;
    // Nicknames are an object keyed by the friend's id, not a list.
    EXPECT_TRUE(registered.json.value(QStringLiteral("nicknames")).isObject());

    // A handle is there from the start, so the add-friend panel can show it.
    const HttpResult handle = backend.relay(user, "GET", QStringLiteral("v2/handle"));
    EXPECT_EQ(handle.json.value(QStringLiteral("handle")).toString(), profile.value(QStringLiteral("handle")).toString());
    // Also rules out that the two handles above are equal only because both are missing and read
    // as empty strings.
    EXPECT_GE(handle.json.value(QStringLiteral("handle")).toString().size(), 3);

    const HttpResult synced = backend.relay(user, "GET", QStringLiteral("v2/sync"));
    EXPECT_EQ(synced.status, 200);
    // This is the value a client sends back to have its next sync held until something changes.
    EXPECT_FALSE(synced.header("X-ZQ-Revision").isEmpty());
    // Registering again changes nothing.
    EXPECT_EQ(backend.relay(user, "POST", QStringLiteral("v2/register"), QJsonObject{{QStringLiteral("name"), QStringLiteral("Other")}})
                  .json.value(QStringLiteral("profile")).toObject().value(QStringLiteral("name")).toString(),
              QStringLiteral("Blue fox 42"));
}

// One long story whose steps build on each other: Ada and Bo become friends through an accepted
// request, Ada and Cy go through a declined, a cancelled and a crossed one, and the refusals at
// the end need Bo to be a friend already. Each request must be gone before the next, since the
// tests read the first entry of the list.
TEST(Sync, FriendsByHandleEmailAndRequestAnswers)
{
    LocalBackend backend;
    const TestUser ada = backend.createRegisteredUser(QStringLiteral("Ada"));
    const TestUser bo = backend.createRegisteredUser(QStringLiteral("Bo"));
    const TestUser cy = backend.createRegisteredUser(QStringLiteral("Cy"));
    const QString boHandle = backend.relay(bo, "GET", QStringLiteral("v2/handle")).json.value(QStringLiteral("handle")).toString();

    // Ada asks Bo by Vimbo ID, typed with "@" and in capitals.
    const HttpResult asked = backend.relay(ada, "POST", QStringLiteral("v2/friends"),
                                           {{QStringLiteral("handle"), u'@' + boHandle.toUpper()}, {QStringLiteral("partner"), false}});
    ASSERT_EQ(asked.status, 200) << asked.body.constData();
    // The answer to asking is Ada's own snapshot, so her request shows in it without another sync.
    const QJsonObject outgoing = list(asked, "requests").at(0).toObject();
    EXPECT_EQ(outgoing.value(QStringLiteral("direction")).toString(), QStringLiteral("outgoing"));
    EXPECT_EQ(outgoing.value(QStringLiteral("recipient")).toObject().value(QStringLiteral("name")).toString(), QStringLiteral("Bo"));

    const HttpResult boSees = backend.relay(bo, "GET", QStringLiteral("v2/sync"));
    // The same request seen from the other side: Bo's list names the sender where Ada's names the
    // recipient. Its id is what both of them pass to v2/requests below.
    const QJsonObject incoming = list(boSees, "requests").at(0).toObject();
    EXPECT_EQ(incoming.value(QStringLiteral("direction")).toString(), QStringLiteral("incoming"));
    EXPECT_EQ(incoming.value(QStringLiteral("sender")).toObject().value(QStringLiteral("name")).toString(), QStringLiteral("Ada"));
    EXPECT_FALSE(incoming.value(QStringLiteral("sender")).toObject().contains(QStringLiteral("email"))); // no address to strangers

    // Only the recipient can accept.
    EXPECT_EQ(backend.relay(ada, "POST", QStringLiteral("v2/requests"),
                            {{QStringLiteral("id"), incoming.value(QStringLiteral("id"))}, {QStringLiteral("decision"), QStringLiteral("accept")}})
                  .status,
              404);
    const HttpResult accepted = backend.relay(bo, "POST", QStringLiteral("v2/requests"),
                                              {{QStringLiteral("id"), incoming.value(QStringLiteral("id"))}, {QStringLiteral("decision"), QStringLiteral("accept")}});
    ASSERT_EQ(accepted.status, 200);
    // Comparing the whole list shows that Ada is Bo's only connection, and the next lines that the
    // request is used up and that Ada sees the friendship too.
    EXPECT_EQ(ids(list(accepted, "connections")), QStringList{ada.id});
    EXPECT_TRUE(list(accepted, "requests").isEmpty());
    EXPECT_EQ(ids(list(backend.relay(ada, "GET", QStringLiteral("v2/sync")), "connections")), QStringList{bo.id});

    // Ada asks Cy by e-mail; Cy declines; Ada asks again and cancels.
    const HttpResult byMail = backend.relay(ada, "POST", QStringLiteral("v2/friends"), {{QStringLiteral("email"), cy.email.toUpper()}, {QStringLiteral("partner"), false}});
    ASSERT_EQ(byMail.status, 200) << byMail.body.constData();
    // Cy finds the request in her own sync, though Ada typed the address in capitals.
    const QString requestId = list(backend.relay(cy, "GET", QStringLiteral("v2/sync")), "requests").at(0).toObject().value(QStringLiteral("id")).toString();
    EXPECT_EQ(backend.relay(cy, "POST", QStringLiteral("v2/requests"), {{QStringLiteral("id"), requestId}, {QStringLiteral("decision"), QStringLiteral("decline")}}).status, 200);
    // Declining removes the request from the asker's list as well, and the next call shows that it
    // does not bar her from asking again.
    EXPECT_TRUE(list(backend.relay(ada, "GET", QStringLiteral("v2/sync")), "requests").isEmpty());
    const HttpResult again = backend.relay(ada, "POST", QStringLiteral("v2/friends"), {{QStringLiteral("email"), cy.email}, {QStringLiteral("partner"), false}});
    // The new request is read from Ada's latest answer, because the id of the declined one no
    // longer applies.
    const QString second = list(again, "requests").at(0).toObject().value(QStringLiteral("id")).toString();
    // Cancelling is the sender's decision, on the same route that answered 404 when Ada tried to
    // accept her own request.
    EXPECT_EQ(backend.relay(ada, "POST", QStringLiteral("v2/requests"), {{QStringLiteral("id"), second}, {QStringLiteral("decision"), QStringLiteral("cancel")}}).status, 200);
    EXPECT_TRUE(list(backend.relay(cy, "GET", QStringLiteral("v2/sync")), "requests").isEmpty());

    // Asking someone who already asked you makes you friends.
    backend.relay(cy, "POST", QStringLiteral("v2/friends"), {{QStringLiteral("email"), ada.email}, {QStringLiteral("partner"), false}});
    const HttpResult mutual = backend.relay(ada, "POST", QStringLiteral("v2/friends"), {{QStringLiteral("email"), cy.email}, {QStringLiteral("partner"), false}});
    // No accept was sent: the second request met the first and became a friendship. Bo is in this
    // list too, hence contains() and not a comparison of the whole list.
    EXPECT_TRUE(ids(list(mutual, "connections")).contains(cy.id));

    // Refusals the add-friend panel shows word for word.
    struct Case {
        const char *name;
        QJsonObject body;
        int status;
    };
    // 404 stands for a person who cannot be found, 400 for one who is found but cannot be asked.
    // The last case relies on Bo having accepted above.
    const Case refusals[] = {
        {"unknown handle", {{QStringLiteral("handle"), QStringLiteral("nobody_here")}}, 404},
        {"unknown address", {{QStringLiteral("email"), QStringLiteral("nobody@example.test")}}, 404},
        {"yourself", {{QStringLiteral("email"), ada.email}}, 400},
        {"already friends", {{QStringLiteral("email"), bo.email}}, 400},
    };
    for (const Case &c : refusals) {
        // Adds the name of the case to a failure, as the checks below are the same for each of
        // them.
        SCOPED_TRACE(c.name);
        const HttpResult reply = backend.relay(ada, "POST", QStringLiteral("v2/friends"), c.body);
        EXPECT_EQ(reply.status, c.status);
        // The status must match exactly; of the text only its presence is checked.
        EXPECT_FALSE(reply.json.value(QStringLiteral("error")).toString().isEmpty());
    }
}

// The code comes from Bo's own profile. Using it puts a request in Ada's snapshot, and an unknown
// code is answered 404.
TEST(Sync, InviteCodeSendsARequest)
{
    LocalBackend backend;
    const TestUser ada = backend.createRegisteredUser(QStringLiteral("Ada"));
    const TestUser bo = backend.createRegisteredUser(QStringLiteral("Bo"));
    const QString code = backend.relay(bo, "GET", QStringLiteral("v2/sync")).json.value(QStringLiteral("profile")).toObject()
                             .value(QStringLiteral("inviteCode")).toString();
    ASSERT_FALSE(code.isEmpty());
    const HttpResult reply = backend.relay(ada, "POST", QStringLiteral("v2/connect"), {{QStringLiteral("code"), code}, {QStringLiteral("partner"), false}});
    ASSERT_EQ(reply.status, 200);
    EXPECT_EQ(list(reply, "requests").size(), 1);
    EXPECT_EQ(backend.relay(ada, "POST", QStringLiteral("v2/connect"), {{QStringLiteral("code"), QStringLiteral("NOSUCH99")}}).status, 404);
}

// Follows one long poll from start to end: Bo takes a revision, sends it back in a poll that stays
// open, Ada posts a moment, and the open poll must return with the moment and a newer revision.
TEST(Sync, AMomentWakesTheFriendsHeldPollWithANewRevision)
{
    // The hold has to be much longer than both waits below, 300 ms of silence and at most 5 s to
    // wake. Otherwise the poll could end because its time ran out and the test would prove
    // nothing.
    LocalBackend backend(zq::testing::LocalBackendOptions::withHold(20));
    const TestUser ada = backend.createRegisteredUser(QStringLiteral("Ada"));
    const TestUser bo = backend.createRegisteredUser(QStringLiteral("Bo"));
    backend.makeFriends(ada, bo);
    const HttpResult first = backend.relay(bo, "GET", QStringLiteral("v2/sync"));
    // Taken after makeFriends, so that the new friendship is already part of it. With an older
    // revision the poll would be answered at once instead of held.
    const QByteArray revision = first.header("X-ZQ-Revision");
    ASSERT_FALSE(revision.isEmpty());

    QNetworkAccessManager network;
    // The poll has to stay open while Ada's call runs, so it is a pending call on its own network
    // manager and not a backend.relay(), which returns only with its answer.
    PendingCall poll(network, backend.relayUrl() + QStringLiteral("/v2/sync"), bo.accessToken, revision);
    // The poll is held: nothing comes back while nothing changes.
    EXPECT_FALSE(zq::testing::pumpUntil([&] { return poll.done(); }, 300));

    const HttpResult posted = backend.relay(ada, "POST", QStringLiteral("v2/moments"),
                                            moment(QStringLiteral("7E57A7E5-0000-4000-8000-000000000001"), bo.id, QStringLiteral("Hi Bo")));
    ASSERT_EQ(posted.status, 200) << posted.body.constData();
    // Woken by the moment, long before the 20 s hold would have answered.
    ASSERT_TRUE(zq::testing::pumpUntil([&] { return poll.done(); }, 5000));
    EXPECT_EQ(poll.status(), 200);
    // The client's next poll starts from this revision; were it still the old one, the same change
    // would be reported again.
    EXPECT_NE(poll.revision(), revision);
    const QJsonArray moments = poll.json().value(QStringLiteral("moments")).toArray();
    // Stops here when the count is wrong, since the checks below read the first entry.
    ASSERT_EQ(moments.size(), 1);
    const QJsonObject m = moments.at(0).toObject();
    EXPECT_EQ(m.value(QStringLiteral("sender")).toString(), ada.id);
    EXPECT_EQ(m.value(QStringLiteral("recipient")).toString(), bo.id);
    EXPECT_EQ(m.value(QStringLiteral("gesture")).toString(), QStringLiteral("hug"));
    EXPECT_EQ(m.value(QStringLiteral("text")).toString(), QStringLiteral("Hi Bo"));
    // The sender gave no date, so this number was set by the backend.
    EXPECT_TRUE(m.value(QStringLiteral("date")).isDouble());
    // A field the sender left out is absent from the snapshot, not present as null or empty.
    EXPECT_FALSE(m.contains(QStringLiteral("surprise")));
}

// The other end of a long poll: nothing changes, so the call comes back after the hold of one
// second with 304, no body, and nothing for the client to redo.
TEST(Sync, AnUnchangedRevisionIsAnswered304AfterTheHold)
{
    LocalBackend backend(zq::testing::LocalBackendOptions::withHold(1));
    const TestUser ada = backend.createRegisteredUser(QStringLiteral("Ada"));
    // Ada is the only user here, so nothing can move her revision between this call and the next.
    const QByteArray revision = backend.relay(ada, "GET", QStringLiteral("v2/sync")).header("X-ZQ-Revision");
    QElapsedTimer timer;
    timer.start();
    const HttpResult held = backend.relay(ada, "GET", QStringLiteral("v2/sync"), {}, {{"X-ZQ-Revision", revision}});
    EXPECT_EQ(held.status, 304);
    // The limit is a little under the hold of 1000 ms to allow for coarse timers. An answer given
    // at once would fail here.
    EXPECT_GE(timer.elapsed(), 900);
    EXPECT_TRUE(held.body.isEmpty());
    // An old or foreign revision gets the full snapshot at once.
    const HttpResult stale = backend.relay(ada, "GET", QStringLiteral("v2/sync"), {}, {{"X-ZQ-Revision", "elsewhere.1.1"}});
    EXPECT_EQ(stale.status, 200);
    // Still the first revision: neither reading nor waiting counts as a change.
    EXPECT_EQ(stale.header("X-ZQ-Revision"), revision);
}

// Covers both ways a moment becomes sealed, sent that way or sealed afterwards by its sender, and
// expects Bo's snapshot to show the two alike: the envelope as it was given, with placeholders
// where the content would be.
TEST(Sync, SealedItemsAreListedWithTheirEnvelopeAndAPlaceholder)
{
    LocalBackend backend;
    const TestUser ada = backend.createRegisteredUser(QStringLiteral("Ada"));
    const TestUser bo = backend.createRegisteredUser(QStringLiteral("Bo"));
    backend.makeFriends(ada, bo);
    // The values are arbitrary text. What counts is that the same object comes back, which is
    // compared as a whole below.
    const QJsonObject envelope{{QStringLiteral("v"), 1}, {QStringLiteral("from"), QStringLiteral("AAAAAAAAAAAAAAAA")},
                               {QStringLiteral("n"), QStringLiteral("nonce")}, {QStringLiteral("body"), QStringLiteral("sealed")},
                               {QStringLiteral("keys"), QJsonArray()}, {QStringLiteral("sig"), QStringLiteral("sig")}};
    ASSERT_EQ(backend.relay(ada, "POST", QStringLiteral("v2/sealed-moments"),
                            {{QStringLiteral("id"), QStringLiteral("SEALED-1")}, {QStringLiteral("recipient"), bo.id},
                             {QStringLiteral("envelope"), envelope}, {QStringLiteral("charge"), QStringLiteral("spark")}})
                  .status,
              200);
    // A plain moment, later sealed by its sender: the relay drops its content.
    backend.relay(ada, "POST", QStringLiteral("v2/moments"), moment(QStringLiteral("plain-1"), bo.id, QStringLiteral("in the clear")));
    // The moment was posted as plain-1 and is sealed as PLAIN-1, so the relay must match ids
    // without regard to letter case.
    EXPECT_EQ(backend.relay(ada, "POST", QStringLiteral("v2/sealed-history"),
                            {{QStringLiteral("kind"), QStringLiteral("direct")}, {QStringLiteral("id"), QStringLiteral("PLAIN-1")},
                             {QStringLiteral("envelope"), envelope}, {QStringLiteral("charge"), QStringLiteral("none")}})
                  .json.value(QStringLiteral("sealed")).toBool(),
              true);
    // Bo cannot seal Ada's moment.
    EXPECT_EQ(backend.relay(bo, "POST", QStringLiteral("v2/sealed-history"),
                            {{QStringLiteral("kind"), QStringLiteral("direct")}, {QStringLiteral("id"), QStringLiteral("SEALED-1")},
                             {QStringLiteral("envelope"), envelope}, {QStringLiteral("charge"), QStringLiteral("none")}})
                  .json.value(QStringLiteral("sealed")).toBool(),
              false);

    const QJsonArray moments = list(backend.relay(bo, "GET", QStringLiteral("v2/sync")), "moments");
    // Sealing replaces the plain moment in place; a third entry would mean that it had been added
    // as a new one.
    ASSERT_EQ(moments.size(), 2);
    // For the second moment this shows that the content is really gone: it was sent as a hug with
    // a text and a friendly tone, and now reads as a wave with an empty text and no tone.
    for (const QJsonValue &value : moments) {
        const QJsonObject m = value.toObject();
        EXPECT_EQ(m.value(QStringLiteral("gesture")).toString(), QStringLiteral("wave"));
        EXPECT_EQ(m.value(QStringLiteral("text")).toString(), QString());
        EXPECT_EQ(m.value(QStringLiteral("envelope")).toObject(), envelope);
        EXPECT_FALSE(m.contains(QStringLiteral("tone")));
    }
    // The moment posted first is listed first. Its charge is still spark, so Bo's refused attempt,
    // which carried none, left it untouched.
    EXPECT_EQ(moments.at(0).toObject().value(QStringLiteral("charge")).toString(), QStringLiteral("spark"));
}

// Ada sends a moment with extra fields, Bo sets a nickname and a chat preference, and the answer
// to Bo's last call is checked for all of it, because these calls return the caller's whole
// snapshot.
TEST(Sync, SparkAndSettingsReachTheSnapshot)
{
    LocalBackend backend;
    const TestUser ada = backend.createRegisteredUser(QStringLiteral("Ada"));
    const TestUser bo = backend.createRegisteredUser(QStringLiteral("Bo"));
    backend.makeFriends(ada, bo);
    QJsonObject spark = moment(QStringLiteral("S-1"), bo.id, QStringLiteral("Surprise"));
    // Replaces the friendly tone that moment() put in; the two inserts after it add new keys.
    spark.insert(QStringLiteral("tone"), QStringLiteral("partner"));
    spark.insert(QStringLiteral("surprise"), QStringLiteral("lanterns"));
    spark.insert(QStringLiteral("duration"), 4);
    backend.relay(ada, "POST", QStringLiteral("v2/moments"), spark);
    // A retry of the same id is stored once.
    backend.relay(ada, "POST", QStringLiteral("v2/moments"), spark);
    // The spaces around the name are there to be trimmed: Ace is expected below.
    backend.relay(bo, "PUT", QStringLiteral("v2/nicknames"), {{QStringLiteral("id"), ada.id}, {QStringLiteral("nickname"), QStringLiteral(" Ace ")}});
    const HttpResult prefs = backend.relay(bo, "PUT", QStringLiteral("v2/chat-preferences"),
                                           {{QStringLiteral("kind"), QStringLiteral("friend")}, {QStringLiteral("target"), ada.id},
                                            {QStringLiteral("partner"), true}, {QStringLiteral("pinned"), false}});
    ASSERT_EQ(prefs.status, 200);
    const QJsonArray moments = list(prefs, "moments");
    // Two posts, one entry: the id decides whether a moment is new, so a client may send again
    // when it got no answer.
    ASSERT_EQ(moments.size(), 1);
    EXPECT_EQ(moments.at(0).toObject().value(QStringLiteral("surprise")).toString(), QStringLiteral("lanterns"));
    EXPECT_EQ(moments.at(0).toObject().value(QStringLiteral("duration")).toDouble(), 4);
    EXPECT_EQ(moments.at(0).toObject().value(QStringLiteral("tone")).toString(), QStringLiteral("partner"));
    // Stored for Bo, who set it, under the id of the friend it names.
    EXPECT_EQ(prefs.json.value(QStringLiteral("nicknames")).toObject().value(ada.id).toString(), QStringLiteral("Ace"));
    const QJsonObject pref = list(prefs, "chatPreferences").at(0).toObject();
    EXPECT_EQ(pref.value(QStringLiteral("target")).toString(), ada.id);
    EXPECT_TRUE(pref.value(QStringLiteral("partner")).toBool());
    // An empty nickname clears it.
    EXPECT_TRUE(backend.relay(bo, "PUT", QStringLiteral("v2/nicknames"), {{QStringLiteral("id"), ada.id}, {QStringLiteral("nickname"), QString()}})
                    .json.value(QStringLiteral("nicknames")).toObject().isEmpty());
}

// Bo opens a poll, drops it, and opens another with the same token and revision. Ada's moment must
// then reach the second one, whatever became of the first.
TEST(Sync, AClientThatDropsItsHeldPollIsForgotten)
{
    // With a hold of 20 s the dropped poll would still be within its time when the moment arrives,
    // so it cannot have ended by itself.
    LocalBackend backend(zq::testing::LocalBackendOptions::withHold(20));
    const TestUser ada = backend.createRegisteredUser(QStringLiteral("Ada"));
    const TestUser bo = backend.createRegisteredUser(QStringLiteral("Bo"));
    backend.makeFriends(ada, bo);
    const QByteArray revision = backend.relay(bo, "GET", QStringLiteral("v2/sync")).header("X-ZQ-Revision");
    QNetworkAccessManager network;
    {
        PendingCall dropped(network, backend.relayUrl() + QStringLiteral("/v2/sync"), bo.accessToken, revision);
        // The condition is never true, so this is a plain wait of 100 ms that gives the request
        // time to reach the backend and be held there before the block ends.
        zq::testing::pumpUntil([] { return false; }, 100);
    } // aborted here
    // Gives the backend time to notice the closed connection before the next poll comes in.
    zq::testing::pumpUntil([] { return false; }, 100);
    PendingCall held(network, backend.relayUrl() + QStringLiteral("/v2/sync"), bo.accessToken, revision);
    // No wait is needed before posting: if the moment is stored before the second poll arrives,
    // its revision is already old and it is answered at once, with the same result.
    EXPECT_EQ(backend.relay(ada, "POST", QStringLiteral("v2/moments"), moment(QStringLiteral("AFTER-DROP"), bo.id, QStringLiteral("still here"))).status, 200);
    // Far below the hold, so an answer in this time was caused by the moment.
    ASSERT_TRUE(zq::testing::pumpUntil([&] { return held.done(); }, 5000));
    EXPECT_EQ(held.status(), 200);
    EXPECT_EQ(held.json().value(QStringLiteral("moments")).toArray().size(), 1);
}
