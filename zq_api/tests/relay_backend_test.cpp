// The relay client against the real local backend: real replies, real access rules.

#include "relay_test_support.h"

#include "zq_api/relay_client.h"
#include "zq_core/encoding.h"
#include "zq_core/virtual_time.h"
#include "zq_testing/backend_fixture.h"
#include "zq_testing/relay_proxy.h"
#include "zq_testing/run_task.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QImage>
#include <QUuid>

#include <gtest/gtest.h>

using namespace zq;
using zq::testing::BackendFixture;
using zq::testing::FakeSealer;
using zq::testing::LocalBackend;
using zq::testing::LocalBackendOptions;
using zq::testing::RelayProxy;
using zq::testing::runTask;
using zq::testing::TestUser;

namespace {

// One fixed install id for the clients made here, whichever user they belong to. The test with its
// own short hold passes none, so both forms are used.
const QString kInstall = QStringLiteral("00112233445566778899aabbccddeeff");

// Turns an expected failure into a value whose status, reason and message can be checked. It
// catches ZqFailure and nothing else, so another exception still fails the test in the usual way.
template <typename T>
ZqFailure failureOf(QCoro::Task<T> task)
{
    try {
        runTask(std::move(task));
    } catch (const ZqFailure &failure) {
        return failure;
    }
    // GoogleTest's fatal assertions work only in functions that return nothing, so this records
    // the failure and goes on. The empty ZqFailure lets the caller's own checks run and fail too.
    ADD_FAILURE() << "no failure";
    return ZqFailure(QString());
}

// Upper case without braces. What comes back may differ in case, so most comparisons of ids go
// through sameId.
QString newId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

// The name is the one thing that varies; the avatar is the same for everyone, and the registration
// test reads its character back.
OrderedJson starterProfile(const QString &name)
{
    OrderedJson traits = OrderedJson::object({{"hair", "short"}});
    OrderedJson avatar = OrderedJson::object({{"character", "human-1"}, {"style", 0}, {"traits", std::move(traits)}});
    return OrderedJson::object({{"name", name}, {"avatar", std::move(avatar)}});
}

QByteArray png()
{
    // A real encoded picture of 4 by 4 pixels, so the relay gets valid PNG bytes and not just text
    // under that name.
    QImage image(4, 4, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The same id turns up in both cases, as when a test passes an upper-case form of the id the
// backend gave it, so a plain comparison could fail on equal ids.
bool sameId(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

class RelayBackend : public BackendFixture {
protected:
    // A client as the app makes it; real time never jumps, so a held poll waits for the backend.
    std::unique_ptr<RelayClient> clientFor(const TestUser &user, const QString &device = QStringLiteral("Studio Mac"))
    {
        // Only the token is copied into the lambda, so the client does not depend on the TestUser
        // staying alive.
        const QString token = user.accessToken;
        return std::make_unique<RelayClient>(BackendConfig::at(backend->baseUrl(), backend->publishableKey()), time,
                                             time, device, kInstall,
                                             [token]() -> QCoro::Task<QString> { co_return token; });
    }

    // Two registered users who are friends, made through the client alone.
    void befriend(RelayClient &a, const TestUser &aUser, RelayClient &b, const TestUser &bUser)
    {
        // Walks the whole path: both register, one asks by email, the other finds the request in a
        // sync and accepts it. Both must be unregistered at the start, so callers use createUser
        // and not createRegisteredUser.
        runTask(a.registerProfile(starterProfile("Ada")));
        runTask(b.registerProfile(starterProfile("Bo")));
        const Snapshot asked = runTask(a.connectEmail(bUser.email));
        ASSERT_EQ(asked.requests.size(), 1);
        // The same request reads as outgoing to the one who asked and as incoming to the one who
        // was asked.
        EXPECT_EQ(asked.requests[0].direction(), "outgoing");
        const Snapshot seen = runTask(b.sync());
        ASSERT_EQ(seen.requests.size(), 1);
        EXPECT_EQ(seen.requests[0].direction(), "incoming");
        EXPECT_TRUE(sameId(seen.requests[0].sender().id(), aUser.id));
        // The request's id comes from the receiver's own snapshot, as it would in the app; the
        // asker's copy is not consulted.
        const Snapshot accepted = runTask(b.answerRequest(seen.requests[0].id(), "accept"));
        ASSERT_EQ(accepted.connections.size(), 1);
        EXPECT_TRUE(sameId(accepted.connections[0].id(), aUser.id));
        // Accepting moves the entry from requests to connections within the same reply, without
        // another sync.
        EXPECT_TRUE(accepted.requests.isEmpty());
    }

    // Shared by all clients of a test. No runTask call in these tests is given it, so waiting on
    // the relay passes in real time.
    VirtualTime time;
};

TEST_F(RelayBackend, NewAccountRegistersAfterTheFirstSyncFindsNoProfile)
{
    // createUser gives an account that can sign in but has no profile yet, which is what the first
    // sync has to run into.
    const TestUser user = backend->createUser();
    auto client = clientFor(user);
    const ZqFailure missing = failureOf(client->sync());
    EXPECT_EQ(missing.status(), 404);
    // The reason tells a missing profile apart from any other 404, so the app can offer to
    // register instead of showing an error.
    EXPECT_EQ(missing.reason(), "no_profile");
    EXPECT_FALSE(missing.message().isEmpty());

    const Snapshot registered = runTask(client->registerProfile(starterProfile("Ada")));
    EXPECT_TRUE(sameId(registered.profile.id(), user.id));
    EXPECT_EQ(registered.profile.name(), "Ada");
    EXPECT_EQ(registered.profile.character(), "human-1");

    const Snapshot first = runTask(client->sync());
    // The revision is optional; after a successful sync it is set, and the next sync can ask for
    // changes since then.
    EXPECT_TRUE(client->revision());
    EXPECT_TRUE(sameId(first.profile.id(), user.id));
}

TEST_F(RelayBackend, TwoAccountsBefriendAndExchangeAMomentThroughTheClientAlone)
{
    const TestUser aUser = backend->createUser();
    const TestUser bUser = backend->createUser();
    auto a = clientFor(aUser);
    auto b = clientFor(bUser, QStringLiteral("Bo's Laptop"));
    befriend(*a, aUser, *b, bUser);

    // Brings this client up to date first. Otherwise the next sync would have news to return and
    // would not be held.
    runTask(b->sync());
    const QString before = *b->revision();
    // A QCoro task starts when it is called, so the request is already under way while the other
    // account sends below.
    QCoro::Task<Snapshot> held = b->sync(); // the relay holds it until something changes
    const QString id = newId();
    // The sender chooses the moment's id, which is how the test finds it again on the other side.
    runTask(a->send("hug", id, bUser.id, "thinking of you", "friendly"));
    const Snapshot woken = runTask(std::move(held));
    // Compared with the copy taken earlier: the woken sync must also move the revision on, or the
    // following one would return the same news again.
    EXPECT_NE(*b->revision(), before);

    const auto it = std::find_if(woken.moments.begin(), woken.moments.end(),
                                 [&](const Moment &m) { return sameId(m.id(), id); });
    ASSERT_NE(it, woken.moments.end());
    EXPECT_TRUE(sameId(it->sender(), aUser.id));
    EXPECT_TRUE(sameId(it->recipient(), bUser.id));
    EXPECT_EQ(it->gesture(), "hug");
    EXPECT_EQ(it->text(), "thinking of you");
    EXPECT_EQ(it->tone(), "friendly");
    // A plain moment has no surprise at all; the value is absent, not an empty string.
    EXPECT_FALSE(it->surprise());
    EXPECT_GT(it->date(), 0);

    // A spark travels with its duration.
    const QString sparkId = newId();
    runTask(a->send("wave", sparkId, bUser.id, "look", "partner", QStringLiteral("lanterns")));
    const Snapshot later = runTask(b->sync());
    const auto spark = std::find_if(later.moments.begin(), later.moments.end(),
                                    [&](const Moment &m) { return sameId(m.id(), sparkId); });
    ASSERT_NE(spark, later.moments.end());
    EXPECT_EQ(spark->surprise(), "lanterns");
    // send() was given no duration, only the surprise's name. The 4 is filled in on the way and
    // arrives with the moment.
    EXPECT_EQ(spark->toJson().value("duration").toDouble(), 4);
}

TEST_F(RelayBackend, HeldSyncAnswers304WithTheKeptReply)
{
    // A backend of its own with a very short hold, because the hold runs in real time and the
    // virtual clock cannot shorten it.
    LocalBackend quick(LocalBackendOptions::withHold(1));
    const TestUser user = quick.createRegisteredUser("Ada");
    const QString token = user.accessToken;
    RelayClient client(BackendConfig::at(quick.baseUrl(), quick.publishableKey()), time, time, "d", std::nullopt,
                       [token]() -> QCoro::Task<QString> { co_return token; });
    const Snapshot first = runTask(client.sync());
    const Snapshot unchanged = runTask(client.sync());
    // Compares addresses, not contents. A second full reply with equal contents would live
    // elsewhere; the same address shows that the first reply was handed out again.
    EXPECT_EQ(&unchanged.json(), &first.json());
}

TEST_F(RelayBackend, SealedMomentsArriveLockedUntilThisDeviceHasKeys)
{
    const TestUser aUser = backend->createUser();
    const TestUser bUser = backend->createUser();
    auto a = clientFor(aUser);
    auto b = clientFor(bUser);
    befriend(*a, aUser, *b, bUser);

    FakeSealer sealer;
    // Only the sender seals. The receiver has no sealer, which stands for a device whose keys have
    // not arrived yet.
    a->setSealer(&sealer);
    runTask(a->send("hug", newId(), bUser.id, "secret", "friendly"));

    // Tells the client that sealed messages are to be expected although it cannot open them, so it
    // shows a placeholder and holds back its own sending.
    b->setE2eeExpected(true);
    const Snapshot locked = runTask(b->sync());
    ASSERT_EQ(locked.moments.size(), 1);
    // The moment was sent as a hug. Until it can be opened a neutral wave stands in, so the real
    // gesture is not given away or played wrongly.
    EXPECT_EQ(locked.moments[0].gesture(), "wave");
    EXPECT_EQ(locked.moments[0].text(), "🔒 Unlocking this message…");
    EXPECT_TRUE(locked.moments[0].locked());
    EXPECT_EQ(locked.moments[0].toJson().value("charge"), "none");
    // Sending waits for the keys too: the call fails with words meant for the user instead of
    // letting an unsealed message out.
    EXPECT_EQ(failureOf(b->send("hug", newId(), aUser.id, "hi", "friendly")).message(),
              "Your chats are still unlocking. Try again in a moment.");
}

// Keys come into use while the relay holds a poll: the poll is cut and starts over, so what can be
// opened now shows at once instead of when the hold runs out.
TEST_F(RelayBackend, AResetWhileThePollIsHeldStartsItOverWithEverything)
{
    const TestUser aUser = backend->createUser();
    const TestUser bUser = backend->createUser();
    auto a = clientFor(aUser);
    // This client goes straight to the backend and does the befriending, so the polls counted at
    // the end are those of the proxied client alone.
    auto direct = clientFor(bUser);
    befriend(*a, aUser, *direct, bUser);
    FakeSealer sealer;
    a->setSealer(&sealer);
    runTask(a->send("hug", newId(), bUser.id, "secret", "friendly"));

    // Bo's client goes through a proxy, which tells when the relay holds the poll.
    RelayProxy proxy(*backend, time);
    const QString token = bUser.accessToken;
    // Built by hand because clientFor points at the backend itself. The device name is different
    // too, and is what the proxy's requests are picked out by.
    auto b = std::make_unique<RelayClient>(BackendConfig::at(proxy.baseUrl(), backend->publishableKey()), time, time,
                                           QStringLiteral("Bo's Mac"), kInstall,
                                           [token]() -> QCoro::Task<QString> { co_return token; });
    b->setE2eeExpected(true);
    const Snapshot locked = runTask(b->sync());
    ASSERT_EQ(locked.moments.size(), 1);
    ASSERT_TRUE(locked.moments[0].locked());
    QCoro::Task<Snapshot> held = b->sync(); // held: nothing changed for Bo
    // Waits until the poll is open at the proxy. A reset before that would cut nothing, and the
    // test would pass without touching a held poll.
    ASSERT_TRUE(zq::testing::pumpUntil([&] { return proxy.open() == 1; }, 10000));

    FakeSealer opener;
    // The sealer goes in before the reset, since the poll that starts over must be able to open
    // what it receives.
    b->setSealer(&opener);
    b->resetSync();
    // The task from before the reset is the one that completes: the caller keeps waiting on it and
    // does not notice that the request under it was replaced.
    const Snapshot opened = runTask(std::move(held));
    ASSERT_EQ(opened.moments.size(), 1);
    EXPECT_EQ(opened.moments[0].text(), "opened");
    EXPECT_FALSE(opened.moments[0].locked());
    // Counted once, so the replies were not opened again and again; the first sync ran before this
    // sealer was set.
    EXPECT_EQ(opener.openReplies, 1);
    EXPECT_TRUE(b->revision());
    // The held poll was cut, and the one in its place answered with everything.
    const QList<RelayProxy::Request> polls = proxy.matching(QStringLiteral("Bo's Mac"), "GET", "v2/sync");
    // The three are the first full sync, the held one that was cut, and its replacement. The last
    // must be a 200, as a 304 would bring nothing to open.
    ASSERT_EQ(polls.size(), 3);
    EXPECT_EQ(polls[2].status, 200);
}

TEST_F(RelayBackend, FriendsPeopleProfileAndCircles)
{
    const TestUser aUser = backend->createUser();
    const TestUser bUser = backend->createUser();
    auto a = clientFor(aUser);
    auto b = clientFor(bUser);
    befriend(*a, aUser, *b, bUser);

    // Eight random hexadecimal digits keep the handle free even if the backend still holds handles
    // from other tests.
    const QString handle = QStringLiteral("bo%1").arg(QUuid::createUuid().toString(QUuid::Id128).left(8));
    EXPECT_EQ(runTask(b->setHandle(handle)), handle);
    EXPECT_EQ(runTask(b->myHandle()), handle);
    // The space at the end is deliberate: a search typed with a stray blank must still find the
    // person.
    const QList<PersonResult> people = runTask(a->findPeople(handle + " "));
    ASSERT_EQ(people.size(), 1);
    EXPECT_TRUE(sameId(people[0].id(), bUser.id));
    EXPECT_EQ(people[0].handle(), handle);

    const Snapshot nicknamed = runTask(a->setNickname(bUser.id, "Bobo"));
    // Looked up by the id as the snapshot spells it, so the key's case is that of the connection
    // itself.
    EXPECT_EQ(nicknamed.nicknames.value(nicknamed.connections[0].id()), "Bobo");
    const Snapshot pinned = runTask(a->setChatPreference(true, true, bUser.id));
    EXPECT_TRUE(pinned.preference(bUser.id).pinned);
    // The same preference is found whichever case the id is given in; the line above asks with the
    // backend's own spelling.
    EXPECT_TRUE(pinned.preference(bUser.id.toUpper()).partner);

    // Saves just the changed fields on top of the profile it is given. The name is not among them
    // and must come through unchanged.
    const Snapshot saved = runTask(a->saveProfile(pinned.profile, QJsonObject{{"mood", "happy"}, {"birthdayMonth", 5}, {"birthdayDay", 9}}));
    EXPECT_EQ(saved.profile.moodKey(), "happy");
    EXPECT_EQ(saved.profile.birthdayMonth(), 5);
    EXPECT_EQ(saved.profile.name(), "Ada");

    const QString circleId = newId();
    OrderedJson circle = OrderedJson::object({{"id", circleId}, {"name", "Climbers"}, {"members", OrderedJson::array({bUser.id})}});
    const Snapshot withCircle = runTask(a->saveCircle(std::move(circle)));
    ASSERT_EQ(withCircle.circles.size(), 1);
    EXPECT_EQ(withCircle.circles[0].name(), "Climbers");
    EXPECT_TRUE(withCircle.circles[0].isOwner());

    const QString circleMoment = newId();
    // Uses the circle's id from the reply and not circleId, so it holds even if the relay spells
    // the id differently.
    runTask(a->sendCircle(withCircle.circles[0].id(), "cheer", circleMoment, "go team"));
    const Snapshot bSees = runTask(b->sync());
    ASSERT_EQ(bSees.groupMoments.size(), 1);
    EXPECT_TRUE(sameId(bSees.groupMoments[0].id(), circleMoment));
    EXPECT_EQ(bSees.groupMoments[0].text(), "go team");
    EXPECT_EQ(runTask(a->removeCircle(withCircle.circles[0].id())).circles.size(), 0);

    const Snapshot parted = runTask(a->disconnect(bUser.id.toUpper()));
    EXPECT_TRUE(parted.connections.isEmpty());
    runTask(b->block(aUser.id, QStringLiteral("spam")));
    runTask(a->connectEmail(bUser.email)); // the relay does not tell the asker about the block
    // The block shows only on the side that made it: the asker's call succeeds, yet no request
    // turns up here.
    EXPECT_TRUE(runTask(b->sync()).requests.isEmpty());
}

TEST_F(RelayBackend, FriendRemindersRoundTrip)
{
    const TestUser aUser = backend->createUser();
    const TestUser bUser = backend->createUser();
    auto a = clientFor(aUser);
    auto b = clientFor(bUser);
    befriend(*a, aUser, *b, bUser);

    // Left in the lower case that toString gives, unlike newId(), because the id is compared
    // exactly further down.
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // The time ends in 250 ms, so it comes back equal only if the fraction of a second survives
    // the trip.
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(1900000000250LL);
    runTask(a->remindFriend(at, bUser.id, id, "water the plants"));
    const QList<FriendReminder> reminders = runTask(b->reminders());
    ASSERT_EQ(reminders.size(), 1);
    EXPECT_EQ(reminders[0].id, id);
    EXPECT_TRUE(sameId(reminders[0].from, aUser.id));
    EXPECT_EQ(reminders[0].text, "water the plants");
    EXPECT_EQ(reminders[0].at, at);
    runTask(b->reminderDone(id));
    // Marking it done removes it from the list altogether, so it cannot come due a second time.
    EXPECT_TRUE(runTask(b->reminders()).isEmpty());
}

TEST_F(RelayBackend, AvatarPictures)
{
    const TestUser aUser = backend->createUser();
    const TestUser bUser = backend->createUser();
    auto a = clientFor(aUser);
    auto b = clientFor(bUser);
    befriend(*a, aUser, *b, bUser);

    const QByteArray picture = png();
    const QString sha = runTask(a->putAvatar("main", picture));
    EXPECT_FALSE(sha.isEmpty());
    const auto index = runTask(b->avatarIndex());
    // The index is keyed by the upper-case id and then by the picture's name. The value equals
    // what putAvatar returned, so a client can tell whether its copy is current without fetching
    // it.
    EXPECT_EQ(index.value(aUser.id.toUpper()).value("main"), sha);
    EXPECT_EQ(runTask(b->fetchAvatar(aUser.id.toUpper(), "main")), picture);
    // A picture that was not uploaded gives an empty result and not a failure, so callers need no
    // error handling for the ordinary case.
    EXPECT_FALSE(runTask(b->fetchAvatar(aUser.id, "wave")));
    runTask(a->deleteAvatar());
    EXPECT_FALSE(runTask(b->fetchAvatar(aUser.id, "main")));
    // Deleting takes the person out of the index too, not just the bytes behind it.
    EXPECT_TRUE(runTask(b->avatarIndex()).isEmpty());
}

TEST_F(RelayBackend, KeysBackupDevicesAndLinks)
{
    const TestUser user = backend->createRegisteredUser("Ada");
    auto client = clientFor(user);

    const QByteArray enc(32, '\x01');
    const QByteArray sig(32, '\x02');
    // The key id is derived from the keys: the first 12 bytes of the SHA-256 over both, which
    // base64url turns into 16 characters. The order of the two parts matters, as the relay checks
    // the result.
    const QString kid = base64UrlEncode(QCryptographicHash::hash(enc + sig, QCryptographicHash::Sha256).left(12));
    runTask(client->publishKeys(base64UrlEncode(enc), kid, base64UrlEncode(sig)));
    const QJsonObject keys = runTask(client->keys());
    bool found = false;
    // Goes through the entries instead of looking one up, because the case of the user ids used as
    // keys is not taken for granted.
    for (auto it = keys.begin(); it != keys.end(); ++it) {
        if (sameId(it.key(), user.id))
            found = it.value().toObject().value("current").toObject().value("kid") == kid;
    }
    EXPECT_TRUE(found);
    // This id also has 16 characters, so it has the right shape and is refused because it does not
    // match the keys.
    EXPECT_EQ(failureOf(client->publishKeys(base64UrlEncode(enc), "AAAAAAAAAAAAAAAA", base64UrlEncode(sig))).status(), 400);

    // Having no backup yet is an ordinary answer, an empty result and not an error.
    EXPECT_FALSE(runTask(client->keyBackup()));
    OrderedJson backup = OrderedJson::object({{"v", 1}, {"kdf", OrderedJson::object({{"name", "argon2id"}})}, {"n", "N"}, {"c", "C"}});
    runTask(client->saveKeyBackup(std::move(backup)));
    EXPECT_EQ(runTask(client->keyBackup())->value("c"), "C");

    const DeviceList devices = runTask(client->devices());
    const auto self = std::find_if(devices.devices.begin(), devices.devices.end(), [](const Device &d) { return d.current; });
    ASSERT_NE(self, devices.devices.end());
    // The name given to clientFor by default, so the relay knows the device from the client's own
    // requests; nothing here registers it.
    EXPECT_EQ(self->name, "Studio Mac");
    EXPECT_EQ(self->platform, "macos");
    EXPECT_TRUE(self->lastSeen);

    const QString lookup = QStringLiteral("abcdefghijklmnopqrstuvwx");
    // Claiming before anything was created gives 404. After that the steps must come in order:
    // create stores the temporary key, find reads it, approve adds the payload and claim collects
    // it.
    const ZqFailure gone = failureOf(client->deviceLink("claim", lookup));
    EXPECT_EQ(gone.status(), 404);
    runTask(client->deviceLink("create", lookup, base64UrlEncode(QByteArray(32, '\x03'))));
    EXPECT_EQ(runTask(client->deviceLink("find", lookup)).value("tempPub"), base64UrlEncode(QByteArray(32, '\x03')));
    OrderedJson payload = OrderedJson::object({{"epk", "E"}, {"n", "N"}, {"c", "C"}});
    runTask(client->deviceLink("approve", lookup, std::nullopt, std::move(payload)));
    EXPECT_EQ(runTask(client->deviceLink("claim", lookup)).value("payload").toObject().value("c"), "C");
}

TEST_F(RelayBackend, WatchParties)
{
    const TestUser aUser = backend->createUser();
    const TestUser bUser = backend->createUser();
    auto a = clientFor(aUser);
    auto b = clientFor(bUser);
    befriend(*a, aUser, *b, bUser);

    const QString party = newId();
    const QList<WatchParty> started = runTask(a->startWatchParty(QStringList{bUser.id}, party));
    ASSERT_EQ(started.size(), 1);
    // Compared exactly, as newId() is already in upper case and the client returns ids in that
    // form; the host's id is raised to match.
    EXPECT_EQ(started[0].id, party);
    EXPECT_EQ(started[0].host, aUser.id.toUpper());
    const QList<WatchParty> joined = runTask(b->answerWatchParty(party, "join"));
    ASSERT_EQ(joined.size(), 1);
    EXPECT_EQ(joined[0].me, "joined");
    // Inviting someone who has already joined is harmless: there is still one party, not a second
    // one.
    EXPECT_EQ(runTask(a->inviteToWatchParty(party, QStringList{bUser.id})).size(), 1);
    EXPECT_EQ(runTask(b->sync()).watchParties.size(), 1);

    const WatchIceReply ice = runTask(a->watchIce());
    EXPECT_TRUE(ice.ice.now.isValid());
    runTask(a->endWatchParty(party));
    // Ending the party removes it for the guest as well, who learns of it from the next sync.
    EXPECT_TRUE(runTask(b->sync()).watchParties.isEmpty());
}

TEST_F(RelayBackend, PathIdentifiersCannotReachAnotherEndpoint)
{
    const TestUser user = backend->createRegisteredUser("Ada");
    auto client = clientFor(user);
    // "../account" stays one segment: the relay refuses it instead of deleting the account.
    const ZqFailure refused = failureOf(client->disconnect(QStringLiteral("../account")));
    // The 400 comes from the relay, so the request did go out, with the slash encoded as part of
    // the identifier.
    EXPECT_EQ(refused.status(), 400);
    EXPECT_FALSE(refused.message().isEmpty());
    // Encoding cannot help with two bare dots, since a path may be shortened at them however they
    // are written. The client refuses these itself, with its own message.
    EXPECT_EQ(failureOf(client->removeCircle(QStringLiteral(".."))).message(),
              "That item has an identifier the app can't use.");
    // The account still answers, which shows that neither call reached the endpoint that deletes
    // it.
    EXPECT_TRUE(sameId(runTask(client->sync()).profile.id(), user.id));
}

TEST_F(RelayBackend, DeletedAccountIsSignedOut)
{
    const TestUser user = backend->createRegisteredUser("Ada");
    auto client = clientFor(user);
    runTask(client->offline());
    runTask(client->deleteAccount());
    // The client keeps offering the same token as before. It is refused because the account behind
    // it is gone, so the app sees a 401 and not the 404 of a missing profile.
    EXPECT_EQ(failureOf(client->sync()).status(), 401);
}
