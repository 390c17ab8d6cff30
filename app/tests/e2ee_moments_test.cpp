// Moments on the road between two accounts against the real local backend: sealed for friends with
// keys, plain for friends without, opened in the friend's sync reply, circles, reminders, the
// re-sealing of older moments and safety codes.

#include "e2ee_test_support.h"

#include "zq_crypto/envelope.h"
#include "zq_crypto/safety_code.h"
#include "zq_testing/run_task.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QUuid>

#include <gtest/gtest.h>

using namespace zq;
using namespace zq::testing;
using namespace zq::e2ee_testing;

namespace {

QString newId()
{
    // Upper case without braces. The re-sealing test compares these ids with the ones in recorded
    // request bodies by plain string equality, so their form has to match what the client sends.
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

// The comparison ignores case, so a hit does not depend on how the relay writes ids, and the first
// match wins. Without a match the result is an empty object: a lost moment fails the value checks
// that follow, but a check such as "not locked" would still pass.
QJsonObject findById(const QJsonArray &items, const QString &id)
{
    for (const QJsonValue &item : items) {
        if (item.toObject().value("id").toString().compare(id, Qt::CaseInsensitive) == 0)
            return item.toObject();
    }
    return {};
}

} // namespace

// The devices are built here but not started. Each test starts them itself, because the order of
// the starts decides whose keys a device already knows.
class E2eeMoments : public E2eeBackendTest {
protected:
    // Ada and Bo are friends with keys; Cy is Ada's friend without any.
    void SetUp() override
    {
        // Creates the proxy, whose address device() needs, so it has to run before the devices are
        // made.
        E2eeBackendTest::SetUp();
        ada = backend->createRegisteredUser("Ada");
        bo = backend->createRegisteredUser("Bo");
        cy = backend->createRegisteredUser("Cy");
        backend->makeFriends(ada, bo);
        backend->makeFriends(ada, cy);
        a = device(ada, "Ada's Mac");
        b = device(bo, "Bo's Mac");
    }

    // Ada starts before Bo has published, so her directory lacks his keys until she looks again,
    // while Bo finds hers at his start. Other tests count on this order. A failed ASSERT here
    // leaves only this helper, not the test that called it.
    void startBoth()
    {
        start(*a);
        start(*b);
        ASSERT_TRUE(a->e2ee->ready());
        ASSERT_TRUE(b->e2ee->ready());
    }

    // Goes through the device's own client, so sealed moments arrive already opened.
    // backend->relay() goes around it and shows what the relay stores.
    QJsonObject syncOf(TestDevice &d)
    {
        return runTask(d.relay->sync()).json();
    }

    // Reads the private key set from the keychain, so the device must have been started before.
    // Text that does not parse throws here, where storedKid() would return an empty string.
    AccountKeys keysOf(const TestDevice &d) { return AccountKeys::deserialize(d.store.items().value(E2ee::keyItem(d.user.id))); }

    TestUser ada, bo, cy;
    std::unique_ptr<TestDevice> a, b;
};

TEST_F(E2eeMoments, SealedMomentTravelsAsAnEnvelopeAndOpensOnTheFriendsDevice)
{
    startBoth();
    // Bo published after Ada started: sending looks Bo's keys up first.
    EXPECT_FALSE(a->e2ee->isEncryptedWith(bo.id));
    const QString id = newId();
    runTask(a->relay->send("hug", id, bo.id, "Warm hello", "partner", QStringLiteral("lanterns")));
    // Asked with the lower-case id to show that the look-up does not depend on case.
    EXPECT_TRUE(a->e2ee->isEncryptedWith(bo.id.toLower()));

    const QList<RelayProxy::Request> sealed = proxy->matching("Ada's Mac", "POST", "v2/sealed-moments");
    ASSERT_EQ(sealed.size(), 1);
    EXPECT_EQ(proxy->count("Ada's Mac", "POST", "v2/moments"), 0);
    const QJsonObject body = sealed[0].body;
    // QJsonObject lists its keys alphabetically, so the order here is fixed. The exact match also
    // proves that gesture, text, tone and surprise do not travel in the clear beside the envelope.
    EXPECT_EQ(body.keys(), QStringList({"charge", "envelope", "id", "recipient"}));
    // The only clear hint about the spark: isSpecial holds for "lanterns", so the charge is
    // "special" and the spark's name stays sealed.
    EXPECT_EQ(body.value("charge"), "special");
    const QJsonObject envelope = body.value("envelope").toObject();
    EXPECT_EQ(envelope.value("from"), a->e2ee->kid());
    QStringList readers;
    for (const QJsonValue &entry : envelope.value("keys").toArray())
        readers.append(entry.toObject().value("kid").toString());
    // Only the expected list is sorted, so the envelope itself has to name its readers in
    // ascending kid order. Ada's own kid is among them; without it she could not reopen what she
    // sent.
    QStringList both{a->e2ee->kid(), b->e2ee->kid()};
    std::sort(both.begin(), both.end());
    EXPECT_EQ(readers, both);

    // The relay keeps only the envelope.
    const HttpResult raw = backend->relay(bo, "GET", "v2/sync");
    EXPECT_FALSE(raw.body.contains("Warm hello"));
    const QJsonObject stored = findById(raw.json.value("moments").toArray(), id);
    // The clear fields hold neutral values: a "wave" without text, although a "hug" with words was
    // sent.
    EXPECT_EQ(stored.value("gesture"), "wave");
    EXPECT_EQ(stored.value("text"), "");
    EXPECT_TRUE(stored.value("envelope").isObject());

    // Bo's device opens it inside the sync reply, and so does Ada's own.
    for (TestDevice *d : {b.get(), a.get()}) {
        const QJsonObject moment = findById(syncOf(*d).value("moments").toArray(), id);
        SCOPED_TRACE(d->name.toStdString());
        EXPECT_EQ(moment.value("gesture"), "hug");
        EXPECT_EQ(moment.value("text"), "Warm hello");
        EXPECT_EQ(moment.value("tone"), "partner");
        EXPECT_EQ(moment.value("surprise"), "lanterns");
        // send() was given no duration, so 4 is the value filled in for a spark without one.
        EXPECT_EQ(moment.value("duration"), 4);
        EXPECT_EQ(moment.value("sealed"), true);
        EXPECT_FALSE(moment.value("locked").toBool());
    }
}

TEST_F(E2eeMoments, FriendWithoutKeysGetsThePlainMomentAfterOneForcedRefresh)
{
    startBoth();
    EXPECT_FALSE(a->e2ee->isEncryptedWith(cy.id));
    // The proxy's count is cumulative and already holds the look-ups from the start, so the checks
    // below compare with the value taken before the first send.
    const auto refreshes = [&] { return proxy->count("Ada's Mac", "GET", "v2/keys"); };
    const int before = refreshes();

    runTask(a->relay->send("wave", newId(), cy.id, "hi", "friendly"));
    EXPECT_EQ(refreshes(), before + 1); // forced: the last refresh was a moment ago
    EXPECT_EQ(proxy->count("Ada's Mac", "POST", "v2/moments"), 1);
    EXPECT_EQ(proxy->count("Ada's Mac", "POST", "v2/sealed-moments"), 0);

    // 20 s after the forced look-up is too soon for another one, so this send relies on the known
    // directory and goes out plain without asking.
    time.advance(20);
    runTask(a->relay->send("wave", newId(), cy.id, "hi again", "friendly"));
    EXPECT_EQ(refreshes(), before + 1);
    EXPECT_EQ(proxy->count("Ada's Mac", "POST", "v2/moments"), 2);

    // 20 + 30 = 50 s have now passed since the forced look-up: enough for another forced one, but
    // short of the directory's regular minute.
    time.advance(30);
    runTask(a->relay->send("wave", newId(), cy.id, "and again", "friendly"));
    EXPECT_EQ(refreshes(), before + 2); // forced 30 s after the last ask, before the minute is over
    EXPECT_EQ(proxy->count("Ada's Mac", "POST", "v2/moments"), 3);

    // Cy reads them as they are.
    const QJsonArray moments = backend->relay(cy, "GET", "v2/sync").json.value("moments").toArray();
    ASSERT_EQ(moments.size(), 3);
    EXPECT_EQ(moments[0].toObject().value("text"), "hi");
}

// One friend's malformed key set is skipped; the rest of the directory still arrives.
TEST_F(E2eeMoments, MalformedKeySetOfOneFriendIsSkipped)
{
    startBoth();
    // These keys are never published. Only the made-up reply below tells Ada about them, so
    // sealing for Cy proves that the reply was used.
    const AccountKeys cyKeys = AccountKeys::generate();
    const QJsonObject adaKeys = QJsonDocument::fromJson(keysOf(*a).publicKeys().toPublishedJson().toJson()).object();
    const QJsonObject cyCurrent = QJsonDocument::fromJson(cyKeys.publicKeys().toPublishedJson().toJson()).object();
    QJsonObject broken = cyCurrent;
    broken.insert("enc", "c2hvcnQ");
    // Bo's current set is broken, which leaves him without usable keys. Cy's current set is good,
    // but both of his previous entries are bad: an object with an unusable "enc" and the bare
    // number 7. That makes one skipped set for Bo and two for Cy, the counts expected in the log.
    const QJsonObject reply{{"keys", QJsonObject{
        {ada.id, QJsonObject{{"current", adaKeys}, {"previous", QJsonArray()}}},
        {bo.id, QJsonObject{{"current", broken}, {"previous", QJsonArray()}}},
        {cy.id, QJsonObject{{"current", cyCurrent}, {"previous", QJsonArray{QJsonObject{{"enc", "!!"}}, 7}}}},
    }}};
    // Set after startBoth(), so both starts saw the real directory. Only Ada's look-ups get the
    // made-up reply.
    proxy->fake = [&](const RelayProxy::Request &request) -> std::optional<QJsonObject> {
        if (request.device == "Ada's Mac" && request.is("GET", "v2/keys"))
            return reply;
        return std::nullopt;
    };
    // Ada has no keys for Cy yet, so this send forces the look-up that the fake answers.
    runTask(a->relay->send("wave", newId(), cy.id, "hi", "friendly"));
    EXPECT_EQ(proxy->count("Ada's Mac", "POST", "v2/sealed-moments"), 1);
    EXPECT_TRUE(a->e2ee->isEncryptedWith(cy.id));
    EXPECT_FALSE(a->e2ee->isEncryptedWith(bo.id));
    EXPECT_TRUE(a->e2ee->ready());
    EXPECT_EQ(a->log.filter("Skipped a published key set of " + bo.id.toUpper()).size(), 1) << a->log.join('\n').toStdString();
    EXPECT_EQ(a->log.filter("Skipped a published key set of " + cy.id.toUpper()).size(), 2);
}

// The spark travels twice, sealed and as a clear charge; it plays only when both agree with it.
TEST_F(E2eeMoments, SparkOnlyWhenTheChargesAgreeAndBrokenEnvelopesShowLocked)
{
    startBoth();
    const AccountKeys adaKeys = keysOf(*a);
    // `expected` names just the fields that matter to a case; the others are not compared.
    struct Case {
        const char *name;
        QJsonObject payload;
        QString clearCharge;
        QString sealUnder; // another message id to seal under, or empty
        QJsonObject expected;
    };
    const QJsonObject hugWithLanterns{{"gesture", "hug"}, {"text", "x"}, {"tone", "friendly"}, {"surprise", "lanterns"}, {"duration", 6}};
    // Takes the object by value, so each case changes its own copy, and nested calls add up.
    // insert() replaces a key that is already there.
    const auto with = [](QJsonObject object, const char *key, QJsonValue value) {
        object.insert(key, value);
        return object;
    };
    // Only "lanterns" is special, so it needs the charge "special" and "rain" needs "spark", both
    // inside the envelope and in the clear. Lanterns with special/special plays for its 6 s; with
    // special/none the hug stays but spark and duration become null; with spark/spark the charges
    // agree with each other but not with the spark, so it is dropped too. Rain with spark/spark
    // plays, and its duration of 2.5 is replaced by 4.
    const QList<Case> cases = {
        {"both charges special", with(hugWithLanterns, "charge", "special"), "special", {},
         {{"gesture", "hug"}, {"surprise", "lanterns"}, {"duration", 6}}},
        {"clear charge none", with(hugWithLanterns, "charge", "special"), "none", {},
         {{"gesture", "hug"}, {"surprise", QJsonValue::Null}, {"duration", QJsonValue::Null}}},
        {"both spark for a special spark", with(hugWithLanterns, "charge", "spark"), "spark", {},
         {{"surprise", QJsonValue::Null}, {"duration", QJsonValue::Null}}},
        {"sealed charge differs", with(with(hugWithLanterns, "surprise", "rain"), "charge", "special"), "spark", {},
         {{"surprise", QJsonValue::Null}}},
        {"plain spark, broken duration", with(with(with(hugWithLanterns, "surprise", "rain"), "charge", "spark"), "duration", 2.5), "spark", {},
         {{"surprise", "rain"}, {"duration", 4}}},
        {"empty gesture, partner", QJsonObject{{"gesture", ""}, {"text", "y"}, {"tone", "partner"}, {"charge", "none"}}, "none", {},
         {{"gesture", "wave"}, {"text", "y"}, {"tone", "partner"}, {"surprise", QJsonValue::Null}}},
        {"odd tone and text", QJsonObject{{"gesture", "wave"}, {"text", 5}, {"tone", "romantic"}, {"charge", "none"}}, "none", {},
         {{"text", ""}, {"tone", "friendly"}}},
        {"sealed for another message", with(hugWithLanterns, "charge", "special"), "special", "ANOTHER",
         {{"gesture", "wave"}, {"text", "🔒 This message could not be opened on this device."}, {"locked", true}}},
    };
    // Runs parallel to `cases`: the id at index i belongs to the case at index i.
    QStringList ids;
    for (const Case &c : cases) {
        const QString id = newId();
        ids.append(id);
        // The context ties an envelope to its message id, sender and recipient. The last case
        // seals under "ANOTHER" but is posted under its own id, so Bo's check of the signature
        // fails.
        const MessageContext context{c.sealUnder.isEmpty() ? id : c.sealUnder, ada.id, bo.id};
        // Sealed by hand and posted around Ada's client, which lets the test choose the sealed
        // payload and the clear charge independently.
        const Envelope envelope = seal(c.payload, context, adaKeys, {keysOf(*b).publicKeys(), adaKeys.publicKeys()});
        // The relay accepts all of these, even with disagreeing charges or a foreign context. The
        // mismatch is found only by the device that opens the envelope.
        ASSERT_EQ(backend->relay(ada, "POST", "v2/sealed-moments",
                                 QJsonObject{{"id", id}, {"recipient", bo.id}, {"envelope", envelope.toJsonObject()}, {"charge", c.clearCharge}})
                      .status,
                  200);
    }
    const QJsonArray moments = syncOf(*b).value("moments").toArray();
    for (qsizetype i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        const QJsonObject moment = findById(moments, ids[i]);
        EXPECT_EQ(moment.value("sealed"), true);
        // An expected null means that the field is present and null: a missing key reads as
        // undefined, which does not equal null.
        for (auto it = cases[i].expected.begin(); it != cases[i].expected.end(); ++it)
            EXPECT_EQ(moment.value(it.key()), it.value()) << it.key().toStdString();
    }
    // ids.last() is the wrongly sealed message only as long as that case stays at the end of the
    // list.
    EXPECT_EQ(b->log.filter("Could not open message " + ids.last() + ": CryptoFailure: bad signature", Qt::CaseInsensitive).size(), 1)
        << b->log.join('\n').toStdString();
}

// Sends to three circles: one where all have keys, one with Cy, who has none, and one whose
// members Ada's device has not been told. Only the first may be sealed.
TEST_F(E2eeMoments, CircleMomentsAreSealedOnlyWhenEveryOtherMemberHasKeys)
{
    startBoth();
    const QString withKeys = newId();
    const QString withCy = newId();
    const QString unlisted = newId();
    const auto circle = [](const QString &id, const QStringList &members) {
        OrderedJson list = OrderedJson::array();
        for (const QString &member : members)
            list.append(member);
        return OrderedJson::object({{"id", id}, {"name", "Circle"}, {"members", std::move(list)}});
    };
    runTask(a->relay->saveCircle(circle(withKeys, {bo.id})));
    runTask(a->relay->saveCircle(circle(withCy, {bo.id, cy.id})));
    syncOf(*a); // the circles' members as the relay lists them
    // A circle that Ada's device has not seen listed yet.
    const QJsonObject unlistedBody{{"id", unlisted}, {"name", "New"}, {"members", QJsonArray{bo.id}}};
    // Created around Ada's client and after her sync, so her device cannot know the members.
    ASSERT_EQ(backend->relay(ada, "PUT", "v2/circles", unlistedBody).status, 200);

    const QString first = newId();
    runTask(a->relay->sendCircle(withKeys, "wave", first, "hello circle"));
    runTask(a->relay->sendCircle(withCy, "wave", newId(), "hello all"));
    runTask(a->relay->sendCircle(unlisted, "wave", newId(), "hello new"));
    // One sealed and two plain. The unlisted circle goes plain although its only other member, Bo,
    // has keys, because the sender cannot tell who would have to read it.
    EXPECT_EQ(proxy->count("Ada's Mac", "POST", "v2/sealed-circle-moments"), 1);
    EXPECT_EQ(proxy->count("Ada's Mac", "POST", "v2/circle-moments"), 2);
    const QJsonObject sealed = proxy->matching("Ada's Mac", "POST", "v2/sealed-circle-moments")[0].body;
    EXPECT_EQ(sealed.value("circle"), withKeys);
    // Two readers, Bo and Ada herself, although the circle was saved with Bo as its only listed
    // member.
    EXPECT_EQ(sealed.value("envelope").toObject().value("keys").toArray().size(), 2);

    const QJsonObject moment = findById(syncOf(*b).value("groupMoments").toArray(), first);
    EXPECT_EQ(moment.value("text"), "hello circle");
    EXPECT_EQ(moment.value("sealed"), true);
}

TEST_F(E2eeMoments, SealedReminderOpensForTheFriend)
{
    startBoth();
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // The due time comes from the real clock, as the backend does not run on the tests' virtual
    // time.
    runTask(a->relay->remindFriend(QDateTime::currentDateTimeUtc().addSecs(3600), bo.id, id, "Water the plants"));
    ASSERT_EQ(proxy->count("Ada's Mac", "POST", "v2/sealed-reminders"), 1);
    const QList<FriendReminder> reminders = runTask(b->relay->reminders());
    ASSERT_EQ(reminders.size(), 1);
    EXPECT_EQ(reminders[0].text, "Water the plants");
}

// Own plain moments from before encryption are re-sealed 40 a pass, 150 ms apart; moments that
// cannot be sealed yet (Cy has no keys) keep their places without holding the others back.
TEST_F(E2eeMoments, OwnPlainMomentsAreResealedFortyAPass)
{
    // Bo's keys are published before Ada starts, so her first pass can already seal for him. Her
    // own start waits until the plain history exists.
    start(*b);
    QStringList toCy;
    QStringList toBo;
    // Cy's three moments are the oldest. If they used up places in a pass, the first pass would
    // seal 37 moments for Bo instead of 40.
    for (int i = 0; i < 3; ++i) {
        toCy.append(newId());
        ASSERT_EQ(backend->relay(ada, "POST", "v2/moments",
                                 QJsonObject{{"id", toCy.last()}, {"recipient", cy.id}, {"gesture", "wave"}, {"text", "to cy"}})
                      .status,
                  200);
    }
    // 45 moments fill one pass of 40 and leave 5 for the second.
    for (int i = 0; i < 45; ++i) {
        toBo.append(newId());
        QJsonObject body{{"id", toBo.last()}, {"recipient", bo.id}, {"gesture", "hug"}, {"text", QStringLiteral("old %1").arg(i)}};
        // Only the first one carries a spark, so the re-sealed request with the charge "special"
        // can be told apart from the others.
        if (i == 0) {
            body.insert("surprise", "lanterns");
            body.insert("duration", 4);
        }
        ASSERT_EQ(backend->relay(ada, "POST", "v2/moments", body).status, 200);
    }
    start(*a);
    ASSERT_TRUE(a->e2ee->ready());

    const auto history = [&] { return proxy->matching("Ada's Mac", "POST", "v2/sealed-history"); };
    // A pass has ended once its last request was followed by its pause.
    const auto passEnded = [&](int sent) {
        const QList<RelayProxy::Request> requests = history();
        // Nothing of the pass is planned any more; the directory's minute look-up is further off.
        const bool nothingSoon = !time.nextDue() || *time.nextDue() > time.now() + 1;
        // The size check comes first because last() must not be called on an empty list. Waiting
        // out the final 0.15 s keeps the next sync from falling into a pass that is still pausing.
        return requests.size() == sent && nothingSoon && time.now() >= requests.last().at + 0.15;
    };
    // A sync is what sets off a pass; driveUntil() then moves virtual time through the pauses.
    syncOf(*a);
    ASSERT_TRUE(driveUntil([&] { return passEnded(40); }));
    syncOf(*a);
    ASSERT_TRUE(driveUntil([&] { return passEnded(45); }));

    // The second pass began only with the second sync; the requests kept their pace throughout.
    int syncs = 0;
    int beforeSecondSync = 0;
    // Walks the requests in the order recorded, so a re-sealing request seen while `syncs` is
    // below 2 belongs to the first pass.
    for (const RelayProxy::Request &request : proxy->requests()) {
        if (request.device != "Ada's Mac")
            continue;
        if (request.is("GET", "v2/sync"))
            ++syncs;
        else if (request.is("POST", "v2/sealed-history") && syncs < 2)
            ++beforeSecondSync;
    }
    EXPECT_EQ(syncs, 2);
    EXPECT_EQ(beforeSecondSync, 40);
    const QList<RelayProxy::Request> sent = history();
    QStringList sentIds;
    for (qsizetype i = 0; i < sent.size(); ++i) {
        sentIds.append(sent[i].body.value("id").toString());
        EXPECT_EQ(sent[i].body.value("kind"), "direct");
        if (i > 0) {
            // The tolerance covers rounding when 0.15 is added up as a double.
            EXPECT_GE(sent[i].at - sent[i - 1].at, 0.15 - 1e-9) << i;
        }
    }
    for (const QString &id : toCy)
        EXPECT_FALSE(sentIds.contains(id));
    // Sorted on both sides, so the comparison shows that each of Bo's 45 moments was sent exactly
    // once, in whatever order.
    std::sort(sentIds.begin(), sentIds.end());
    QStringList expected = toBo;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(sentIds, expected);
    // Only toBo[0] has a spark, so this also shows that the oldest sealable moment went first.
    EXPECT_EQ(sent[0].body.value("charge"), "special");

    // Bo opens the re-sealed moments with their words (Ada's keys are looked up once 10 s have
    // passed since Bo's last look); Cy's stay plain.
    time.advance(11);
    const QJsonArray boSees = syncOf(*b).value("moments").toArray();
    const QJsonObject firstOld = findById(boSees, toBo[0]);
    EXPECT_EQ(firstOld.value("sealed"), true);
    EXPECT_EQ(firstOld.value("text").toString(), "old 0");
    EXPECT_EQ(firstOld.value("surprise").toString(), "lanterns");
    EXPECT_EQ(findById(boSees, toBo[44]).value("text").toString(), "old 44");
    // Read around the clients, so this is the stored form: the plain text is still there.
    const QJsonObject cyRaw = findById(backend->relay(cy, "GET", "v2/sync").json.value("moments").toArray(), toCy[0]);
    EXPECT_EQ(cyRaw.value("text"), "to cy");
}

TEST_F(E2eeMoments, SafetyCodesAgreeOnBothSidesAndChangedKeysAreNoticed)
{
    startBoth();
    EXPECT_FALSE(a->e2ee->safetyCodeWith(bo.id)); // Bo published after Ada's last look
    // The send makes Ada look up Bo's keys, without which she has no code to show.
    runTask(a->relay->send("wave", newId(), bo.id, "hello", "friendly"));
    const std::optional<QString> fromAda = a->e2ee->safetyCodeWith(bo.id.toLower());
    const std::optional<QString> fromBo = b->e2ee->safetyCodeWith(ada.id);
    // Needed before the comparison, since two empty optionals would also be equal.
    ASSERT_TRUE(fromAda);
    EXPECT_EQ(fromAda, fromBo);
    // Three lines of four groups of five digits, 60 digits in all, with no line break at the end.
    EXPECT_TRUE(QRegularExpression(R"(^(\d{5} \d{5} \d{5} \d{5}\n){2}\d{5} \d{5} \d{5} \d{5}$)").match(*fromAda).hasMatch());
    EXPECT_FALSE(a->e2ee->safetyCodeWith(cy.id));
    EXPECT_TRUE(a->keysChanged.isEmpty()); // first listings and own keys are no change
    EXPECT_TRUE(b->keysChanged.isEmpty());

    // Bo starts fresh; Ada learns of it when Bo's next moment names a signer she does not know.
    runTask(b->e2ee->startFresh());
    EXPECT_EQ(b->e2ee->status(), E2eeStatus::showRecoveryKey);
    const QString id = newId();
    runTask(b->relay->send("wave", id, ada.id, "new keys", "friendly"));
    // Ada looks up an unknown signer only when 10 s have passed since her last look; 11 s makes
    // sure of it.
    time.advance(11);
    const QJsonObject moment = findById(syncOf(*a).value("moments").toArray(), id);
    EXPECT_EQ(moment.value("text"), "new keys");
    // Exactly one notice, with the id in upper case.
    EXPECT_EQ(a->keysChanged, QStringList({bo.id.toUpper()}));
    const std::optional<QString> after = a->e2ee->safetyCodeWith(bo.id);
    EXPECT_NE(after, fromAda);
    // The code follows the new keys on both sides, so the two accounts agree again.
    EXPECT_EQ(after, b->e2ee->safetyCodeWith(ada.id));
}
