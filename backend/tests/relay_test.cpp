// The rest of the relay: keys, backup, devices, linking, pictures, reminders, people, profile,
// circles, parties and deleting the account.

#include "backend/secrets.h"

#include "zq_core/encoding.h"
#include "zq_testing/png_header.h"
#include "zq_testing/local_backend.h"

#include <QDate>
#include <QDateTime>
#include <QJsonArray>
#include <QTcpSocket>

#include <gtest/gtest.h>

using zq::testing::HttpResult;
using zq::testing::LocalBackend;
using zq::testing::TestUser;

namespace {

// Builds a key object as a client would publish it: two 32-byte keys, each filled with one
// character, and the kid that belongs to them. The same fill characters give an equal object every
// time, so a test can call this again to get the expected value instead of keeping the first one.
// The kid is also handed out through the pointer when one is given.
QJsonObject keys(char encFill, char sigFill, QString *kid = nullptr)
{
    const QByteArray enc(32, encFill);
    const QByteArray sig(32, sigFill);
    // The kid is derived, not chosen: the first 12 bytes of SHA-256 over enc followed by sig, in
    // that order. Twelve bytes are 96 bits, which base64url writes as exactly 16 characters.
    const QString id = zq::base64UrlEncode(zq::backend::sha256(enc + sig).left(12));
    if (kid)
        *kid = id;
    return {{QStringLiteral("kid"), id}, {QStringLiteral("enc"), zq::base64UrlEncode(enc)}, {QStringLiteral("sig"), zq::base64UrlEncode(sig)}};
}

// A missing key, or a value that is not an array, comes back as an empty array. An isEmpty() check
// therefore holds for an error reply too; where that difference matters, check the status as well.
QJsonArray array(const HttpResult &reply, const char *key)
{
    return reply.json.value(QString::fromLatin1(key)).toArray();
}

// A 512 × 512 header followed by bytes that are not image data. The tests expect the relay to
// store this and serve it unchanged, so acceptance must rest on the header and not on decoding the
// picture.
const QByteArray kPng = zq::testing::pngHeader(512, 512) + QByteArray("picture bytes");

} // namespace

// Walks a key through its life as a friend sees it: refused uploads leave nothing behind, the
// first good upload becomes current, and the second pushes it into the previous list.
TEST(Relay, KeysAreCheckedAndTheOldCurrentMovesToPrevious)
{
    LocalBackend backend;
    const TestUser ada = backend.createRegisteredUser(QStringLiteral("Ada"));
    const TestUser bo = backend.createRegisteredUser(QStringLiteral("Bo"));
    backend.makeFriends(ada, bo);

    // Both keys are well formed here and the kid has the usual 16 characters, so what is left to
    // refuse is that it does not match the hash of the keys.
    QJsonObject wrongKid = keys('a', 'b');
    wrongKid.insert(QStringLiteral("kid"), QStringLiteral("AAAAAAAAAAAAAAAA"));
    // One byte short of the 32 that keys() makes. The kid stays the one computed for the
    // full-length key.
    QJsonObject shortKey = keys('a', 'b');
    shortKey.insert(QStringLiteral("enc"), zq::base64UrlEncode(QByteArray(31, 'a')));
    // A refusal must carry a message as well as the status. The directory read after the loop then
    // shows that neither upload was stored: current must be an explicit null, since
    // QJsonValue::isNull() is false for an absent key.
    for (const QJsonObject &bad : {wrongKid, shortKey}) {
        const HttpResult reply = backend.relay(ada, "PUT", QStringLiteral("v2/keys"), bad);
        EXPECT_EQ(reply.status, 400);
        EXPECT_FALSE(reply.json.value(QStringLiteral("error")).toString().isEmpty());
    }
    // Before publishing, the directory lists Ada without current keys.
    EXPECT_TRUE(backend.relay(bo, "GET", QStringLiteral("v2/keys")).json.value(QStringLiteral("keys")).toObject().value(ada.id).toObject()
                    .value(QStringLiteral("current")).isNull());

    QString first, second;
    // The order of these two uploads decides the result: a/b is current until c/d arrives and
    // takes its place.
    ASSERT_EQ(backend.relay(ada, "PUT", QStringLiteral("v2/keys"), keys('a', 'b', &first)).status, 200);
    ASSERT_EQ(backend.relay(ada, "PUT", QStringLiteral("v2/keys"), keys('c', 'd', &second)).status, 200);
    const QJsonObject entry = backend.relay(bo, "GET", QStringLiteral("v2/keys")).json.value(QStringLiteral("keys")).toObject().value(ada.id).toObject();
    // Compares the whole object, so kid, enc and sig must all come back as sent, with no further
    // fields added.
    EXPECT_EQ(entry.value(QStringLiteral("current")).toObject(), keys('c', 'd'));
    ASSERT_EQ(entry.value(QStringLiteral("previous")).toArray().size(), 1);
    // The size is asserted first, so at(0) is known to exist. Its kid must be the one from the
    // first upload.
    EXPECT_EQ(entry.value(QStringLiteral("previous")).toArray().at(0).toObject().value(QStringLiteral("kid")).toString(), first);
}

// A client that has never saved a backup gets a normal reply with a null value, so it need not
// treat a missing backup as an error.
TEST(Relay, KeyBackupIsA200WithNothingUntilSaved)
{
    LocalBackend backend;
    const TestUser ada = backend.createRegisteredUser(QStringLiteral("Ada"));
    const HttpResult none = backend.relay(ada, "GET", QStringLiteral("v2/keys/backup"));
    EXPECT_EQ(none.status, 200);
    // isNull() does not hold for an absent key, so the reply has to contain "backup" with the
    // value null.
    EXPECT_TRUE(none.json.value(QStringLiteral("backup")).isNull());
    // The nonce and sealed values are plain words, not encoded bytes. The relay is expected to
    // keep the object as it is and return it equal, nested kdf settings included.
    const QJsonObject backup{{QStringLiteral("v"), 1},
                             {QStringLiteral("kdf"), QJsonObject{{QStringLiteral("alg"), QStringLiteral("argon2id")}, {QStringLiteral("m"), 19456}}},
                             {QStringLiteral("n"), QStringLiteral("nonce")}, {QStringLiteral("c"), QStringLiteral("sealed")}};
    ASSERT_EQ(backend.relay(ada, "PUT", QStringLiteral("v2/keys/backup"), {{QStringLiteral("backup"), backup}}).status, 200);
    EXPECT_EQ(backend.relay(ada, "GET", QStringLiteral("v2/keys/backup")).json.value(QStringLiteral("backup")).toObject(), backup);
}

// Two sessions of one account stand in for two machines. Each becomes known through the headers on
// its requests, and removing one must end that session while leaving the other alone.
TEST(Relay, DevicesComeFromTheHeadersAndRemovingOneEndsItsSession)
{
    LocalBackend backend;
    const TestUser laptop = backend.createRegisteredUser(QStringLiteral("Ada"));
    // Signs in again with the account just made, which gives a second session; laptop keeps its
    // own.
    const TestUser desktop = backend.signIn(laptop);
    // These syncs are made for their headers, and the replies are ignored. The device name is
    // percent-encoded so that the header stays ASCII: %20 is a space, and F0 9F 8F A0 are the
    // UTF-8 bytes of the house emoji expected below.
    backend.relay(laptop, "GET", QStringLiteral("v2/sync"), {}, {{"X-ZQ-Install", "11111111111111111111111111111111"}, {"X-ZQ-Device", "Studio%20Mac"}});
    backend.relay(desktop, "GET", QStringLiteral("v2/sync"), {}, {{"X-ZQ-Install", "22222222222222222222222222222222"}, {"X-ZQ-Device", "Den%20%F0%9F%8F%A0"}});

    // Sends the laptop's install header again, so that the relay can tell which entry in the list
    // is the caller's own and mark it current.
    const HttpResult listed = backend.relay(laptop, "GET", QStringLiteral("v2/devices"), {},
                                            {{"X-ZQ-Install", "11111111111111111111111111111111"}, {"X-ZQ-Device", "Studio%20Mac"}});
    const QJsonArray devices = array(listed, "devices");
    ASSERT_EQ(devices.size(), 2);
    // Filled from the entry that is not current, which must be the desktop.
    QString other;
    // The loop tells the devices apart by the current flag, not by position, so the test does not
    // depend on the order of the list.
    for (const QJsonValue &value : devices) {
        const QJsonObject device = value.toObject();
        EXPECT_EQ(device.value(QStringLiteral("platform")).toString(), QStringLiteral("macos"));
        EXPECT_TRUE(QDateTime::fromString(device.value(QStringLiteral("lastSeen")).toString(), Qt::ISODateWithMs).isValid());
        if (device.value(QStringLiteral("current")).toBool()) {
            EXPECT_EQ(device.value(QStringLiteral("name")).toString(), QStringLiteral("Studio Mac"));
        } else {
            EXPECT_EQ(device.value(QStringLiteral("name")).toString(), QString::fromUtf8("Den 🏠"));
            other = device.value(QStringLiteral("id")).toString();
        }
    }
    // Without an id the DELETE below would go to "v2/devices/" and name no device, so the test
    // stops here.
    ASSERT_FALSE(other.isEmpty());
    EXPECT_EQ(backend.relay(laptop, "DELETE", QStringLiteral("v2/devices/") + other).status, 200);
    // The desktop's token stops working at once, while the laptop's, for the same account, still
    // gets 200. Removing a device therefore ends one session, not all of the account's.
    EXPECT_EQ(backend.relay(desktop, "GET", QStringLiteral("v2/sync")).status, 401);
    EXPECT_EQ(backend.relay(laptop, "GET", QStringLiteral("v2/sync")).status, 200);
    EXPECT_EQ(array(backend.relay(laptop, "GET", QStringLiteral("v2/devices")), "devices").size(), 1);
}

// Runs the whole handshake under one lookup value: the new device creates the link with a
// temporary public key, the old one finds that key and approves with a payload, and the new one
// claims the payload. The refusals around it pin down what happens too early and too late.
TEST(Relay, DeviceLinkPassesTheSealedKeysOnceThenIsGone)
{
    LocalBackend backend;
    const TestUser newDevice = backend.createRegisteredUser(QStringLiteral("Ada"));
    const TestUser oldDevice = backend.signIn(newDevice);
    const QString lookup = QStringLiteral("abcdefghijklmnopqrstuvwx");
    const QString tempPub = zq::base64UrlEncode(QByteArray(32, 't'));
    // Single letters are enough because the relay only passes the payload on; the claim must
    // return an equal object.
    const QJsonObject payload{{QStringLiteral("epk"), QStringLiteral("e")}, {QStringLiteral("n"), QStringLiteral("n")}, {QStringLiteral("c"), QStringLiteral("c")}};
    // Sends one step of the handshake as the given device. extra is taken by value, so adding
    // fields does not touch the caller's object, and action and lookup go in last, so they replace
    // fields of the same name.
    const auto link = [&](const TestUser &device, const QString &action, QJsonObject extra = {}) {
        extra.insert(QStringLiteral("action"), action);
        extra.insert(QStringLiteral("lookup"), lookup);
        return backend.relay(device, "POST", QStringLiteral("v2/devices/link"), extra);
    };
    // Nothing has been created under this lookup yet, so there is nothing to find.
    EXPECT_EQ(link(oldDevice, QStringLiteral("find")).status, 404);
    ASSERT_EQ(link(newDevice, QStringLiteral("create"), {{QStringLiteral("tempPub"), tempPub}}).status, 200);
    // Claiming before approval is not an error: the new device gets 200 without a payload and can
    // ask again. This early claim must not use up the link, as the find and approve below still
    // need it.
    const HttpResult waiting = link(newDevice, QStringLiteral("claim"));
    EXPECT_EQ(waiting.status, 200);
    EXPECT_FALSE(waiting.json.value(QStringLiteral("payload")).isObject());
    EXPECT_EQ(link(oldDevice, QStringLiteral("find")).json.value(QStringLiteral("tempPub")).toString(), tempPub);
    ASSERT_EQ(link(oldDevice, QStringLiteral("approve"), {{QStringLiteral("payload"), payload}}).status, 200);
    EXPECT_EQ(link(newDevice, QStringLiteral("claim")).json.value(QStringLiteral("payload")).toObject(), payload);
    // The first successful claim consumed the link, so the same request now gets 404, as if it had
    // never been created.
    EXPECT_EQ(link(newDevice, QStringLiteral("claim")).status, 404);
    // The key's form is checked on create: these nine characters are far fewer than 32 encoded
    // bytes need.
    EXPECT_EQ(link(newDevice, QStringLiteral("create"), {{QStringLiteral("tempPub"), QStringLiteral("too-short")}}).status, 400);
}

// Follows two pictures from upload through a friend's view to removal. Deleting main takes the
// other poses with it, so wave must vanish without a request of its own.
TEST(Relay, PicturesAreServedToFriendsOnlyAndRemovedWithMain)
{
    LocalBackend backend;
    const TestUser ada = backend.createRegisteredUser(QStringLiteral("Ada"));
    const TestUser bo = backend.createRegisteredUser(QStringLiteral("Bo"));
    backend.makeFriends(ada, bo);
    // relayToken is used because the body is raw bytes with a content type of its own, not a JSON
    // object.
    const HttpResult put = backend.relayToken(ada.accessToken, "PUT", QStringLiteral("v2/avatar/main"), kPng, {{"Content-Type", "image/png"}});
    ASSERT_EQ(put.status, 200);
    const QString sha = put.json.value(QStringLiteral("sha")).toString();
    EXPECT_FALSE(sha.isEmpty());
    ASSERT_EQ(backend.relayToken(ada.accessToken, "PUT", QStringLiteral("v2/avatar/wave"), kPng + "2", {{"Content-Type", "image/png"}}).status, 200);
    // The declared type is right but the bytes are a GIF signature, so the content itself has to
    // be checked. The next request is the reverse, a good PNG declared as JPEG, and gets 415
    // instead of 400.
    EXPECT_EQ(backend.relayToken(ada.accessToken, "PUT", QStringLiteral("v2/avatar/main"), "GIF89a", {{"Content-Type", "image/png"}}).status, 400);
    EXPECT_EQ(backend.relayToken(ada.accessToken, "PUT", QStringLiteral("v2/avatar/main"), kPng, {{"Content-Type", "image/jpeg"}}).status, 415);

    const HttpResult index = backend.relay(bo, "GET", QStringLiteral("v2/avatars"));
    // The index maps a user id to that user's poses, each with its hash. Main must still have the
    // hash of the first upload, which shows that the two refused uploads did not replace it.
    EXPECT_EQ(index.json.value(ada.id).toObject().value(QStringLiteral("main")).toString(), sha);
    EXPECT_TRUE(index.json.value(ada.id).toObject().contains(QStringLiteral("wave")));
    // The path carries the id in lower case while the index is keyed by the id as the account has
    // it, so the relay must accept both spellings.
    const HttpResult fetched = backend.relay(bo, "GET", QStringLiteral("v2/avatar/") + ada.id.toLower() + QStringLiteral("/main"));
    EXPECT_EQ(fetched.status, 200);
    EXPECT_EQ(fetched.body, kPng);
    EXPECT_EQ(fetched.header("Content-Type"), "image/png");
    // A pose that was never uploaded is simply not found, even for a friend who may see the
    // others.
    EXPECT_EQ(backend.relay(bo, "GET", QStringLiteral("v2/avatar/") + ada.id.toLower() + QStringLiteral("/hug")).status, 404);

    ASSERT_EQ(backend.relay(ada, "DELETE", QStringLiteral("v2/avatar/main")).status, 200);
    EXPECT_EQ(backend.relay(bo, "GET", QStringLiteral("v2/avatar/") + ada.id.toLower() + QStringLiteral("/wave")).status, 404);
    // With no pictures left, Ada's id is gone from the index altogether instead of staying with an
    // empty object.
    EXPECT_FALSE(backend.relay(bo, "GET", QStringLiteral("v2/avatars")).json.contains(ada.id));
}

// Covers three limits in turn: which poses exist, what a PNG header may say, and how many bytes
// one user may hold. The parts share one account, and the totals later on count on what the table
// has stored.
TEST(Relay, PicturesAreKeptOnlyForTheAppsPosesWithinTheirRulesAndTotal)
{
    LocalBackend backend;
    const TestUser ada = backend.createRegisteredUser(QStringLiteral("Ada"));
    const auto put = [&](const QString &slot, const QByteArray &png) {
        return backend.relayToken(ada.accessToken, "PUT", QStringLiteral("v2/avatar/") + slot, png, {{"Content-Type", "image/png"}});
    };
    // The sentences are compared word for word, so a change of wording in the relay has to be made
    // here too.
    const QString slotSentence = QStringLiteral("Pictures are kept only for the poses main, wave, hug, heart, sleep and cheer.");
    const QString pictureSentence = QStringLiteral("That picture must be a PNG of at most 1024 × 1024 pixels with 8 bits a channel.");
    // An empty error means that no sentence is compared, which is how the accepted uploads are
    // written.
    struct Case {
        const char *name;
        QString slot;
        QByteArray png;
        int status;
        QString error;
    };
    const QByteArray body(2048, 'p');
    // The cases run in order and accepted pictures stay stored, leaving small ones for main, cheer
    // and wave. Some rows isolate one rule: 16 bits at 512 × 512 is wrong only in its depth, and
    // 1025 × 512 only in its width. The last row sits exactly on the 1024 limit and must pass.
    const QList<Case> cases{
        {"main", QStringLiteral("main"), zq::testing::pngHeader(512, 512) + body, 200, {}},
        {"a gesture pose", QStringLiteral("cheer"), zq::testing::pngHeader(512, 512) + body, 200, {}},
        {"a slot the app never writes", QStringLiteral("pose41"), zq::testing::pngHeader(512, 512) + body, 400, slotSentence},
        {"main in capitals", QStringLiteral("MAIN"), zq::testing::pngHeader(512, 512) + body, 400, slotSentence},
        {"16-bit 4096 x 4096", QStringLiteral("main"), zq::testing::pngHeader(4096, 4096, 16) + body, 400, pictureSentence},
        {"16-bit 7000 x 7000", QStringLiteral("wave"), zq::testing::pngHeader(7000, 7000, 16) + body, 400, pictureSentence},
        {"16-bit at 512", QStringLiteral("wave"), zq::testing::pngHeader(512, 512, 16) + body, 400, pictureSentence},
        {"1025 wide", QStringLiteral("wave"), zq::testing::pngHeader(1025, 512) + body, 400, pictureSentence},
        {"no IHDR first", QStringLiteral("wave"), QByteArray("\x89PNG\r\n\x1a\n", 8) + body, 400, pictureSentence},
        {"1024 x 1024 palette", QStringLiteral("wave"), zq::testing::pngHeader(1024, 1024, 8, 3) + body, 200, {}},
    };
    for (const Case &c : cases) {
        const HttpResult reply = put(c.slot, c.png);
        EXPECT_EQ(reply.status, c.status) << c.name;
        if (!c.error.isEmpty()) {
            EXPECT_EQ(reply.json.value(QStringLiteral("error")).toString(), c.error) << c.name;
        }
    }

    // Forty slots, as a client that ignores the app's poses would try: the six poses only, and
    // never more than the total of one user's pictures.
    const QByteArray large = zq::testing::pngHeader(1024, 1024) + QByteArray(3 * 1024 * 1024, 'q');
    int stored = 0;
    // The large main and wave replace their small versions and bring the total to about 6 MiB.
    // Hug, heart and sleep would each take it to about 9 MiB and are refused. So is cheer, whose
    // small picture stays. From i = 6 on the names are slot6 to slot39, which are not poses.
    for (int i = 0; i < 40; ++i) {
        const QStringList poses{"main", "wave", "hug", "heart", "sleep", "cheer"};
        const QString slot = i < poses.size() ? poses[i] : QStringLiteral("slot%1").arg(i);
        const HttpResult reply = put(slot, large);
        stored += reply.status == 200 ? 1 : 0;
        // The last try is slot39, made when a picture of this size would not fit either. It must
        // get the pose sentence with 400, not the total's 413, so the name is judged before the
        // total.
        if (i == 40 - 1) {
            EXPECT_EQ(reply.status, 400);
            EXPECT_EQ(reply.json.value(QStringLiteral("error")).toString(), slotSentence);
        }
    }
    EXPECT_EQ(stored, 2); // 8 MiB in all: two of 3 MiB beside the small cheer
    // Hug is a valid pose and the picture is within the rules, so this pins down the refusal for
    // the total alone: 413 with its own sentence.
    const HttpResult third = put(QStringLiteral("hug"), large);
    EXPECT_EQ(third.status, 413);
    EXPECT_EQ(third.json.value(QStringLiteral("error")).toString(), QStringLiteral("Your pictures together are too large."));
    // Replacing a stored picture counts it once.
    EXPECT_EQ(put(QStringLiteral("main"), large + "again").status, 200);

    // What the store holds for the user stays within the total.
    const QJsonObject index = backend.relay(ada, "GET", QStringLiteral("v2/avatars")).json.value(ada.id).toObject();
    // QJsonObject::keys() is sorted, hence the alphabetical list. Hug, heart and sleep must be
    // absent, since their uploads were refused.
    EXPECT_EQ(index.keys(), (QStringList{"cheer", "main", "wave"}));
    // Adds up the bytes actually served instead of trusting a size the relay might report.
    qint64 held = 0;
    for (const QString &pose : index.keys())
        held += backend.relay(ada, "GET", QStringLiteral("v2/avatar/%1/%2").arg(ada.id.toLower(), pose)).body.size();
    EXPECT_LE(held, 8 * 1024 * 1024);
}

// One reminder is plain and one sealed, sent through different routes, yet both must appear in the
// recipient's single list until marked done.
TEST(Relay, RemindersAreListedToTheirRecipientUntilDone)
{
    LocalBackend backend;
    const TestUser ada = backend.createRegisteredUser(QStringLiteral("Ada"));
    const TestUser bo = backend.createRegisteredUser(QStringLiteral("Bo"));
    backend.makeFriends(ada, bo);
    // Stands for encrypted content. The relay must return it equal and, as checked below, without
    // a text field beside it.
    const QJsonObject envelope{{QStringLiteral("v"), 1}, {QStringLiteral("body"), QStringLiteral("sealed")}};
    // The plain reminder is sent first but is due 99.75 seconds after the sealed one, so the order
    // in the list can only come from the due time. The fractions .25 and .5 are exact in a double,
    // so they must come back unchanged.
    backend.relay(bo, "POST", QStringLiteral("v2/reminders"),
                  {{QStringLiteral("id"), QStringLiteral("5d2f3c1e-0000-4000-8000-000000000001")}, {QStringLiteral("recipient"), ada.id},
                   {QStringLiteral("at"), 1900000100.25}, {QStringLiteral("text"), QStringLiteral("Water the plants")}});
    backend.relay(bo, "POST", QStringLiteral("v2/sealed-reminders"),
                  {{QStringLiteral("id"), QStringLiteral("5d2f3c1e-0000-4000-8000-000000000002")}, {QStringLiteral("recipient"), ada.id},
                   {QStringLiteral("at"), 1900000000.5}, {QStringLiteral("envelope"), envelope}});
    const QJsonArray reminders = array(backend.relay(ada, "GET", QStringLiteral("v2/reminders")), "reminders");
    ASSERT_EQ(reminders.size(), 2);
    const QJsonObject sealed = reminders.at(0).toObject(); // earliest first
    EXPECT_EQ(sealed.value(QStringLiteral("envelope")).toObject(), envelope);
    EXPECT_FALSE(sealed.contains(QStringLiteral("text")));
    const QJsonObject plain = reminders.at(1).toObject();
    EXPECT_EQ(plain.value(QStringLiteral("from")).toString(), bo.id);
    EXPECT_EQ(plain.value(QStringLiteral("text")).toString(), QStringLiteral("Water the plants"));
    EXPECT_DOUBLE_EQ(plain.value(QStringLiteral("at")).toDouble(), 1900000100.25);
    // The sender does not see reminders sent to others.
    EXPECT_TRUE(array(backend.relay(bo, "GET", QStringLiteral("v2/reminders")), "reminders").isEmpty());

    // Uses the id from the relay's own list, as a client would, not the one posted above.
    EXPECT_EQ(backend.relay(ada, "POST", QStringLiteral("v2/reminders/") + plain.value(QStringLiteral("id")).toString() + QStringLiteral("/done")).status, 200);
    EXPECT_EQ(array(backend.relay(ada, "GET", QStringLiteral("v2/reminders")), "reminders").size(), 1);
}

// Handles are normalised and checked when set, then searched by prefix. The three handles are
// chosen to share the start "ada", so that each search has something it must leave out.
TEST(Relay, HandlesAreCheckedAndPeopleAreFoundByThem)
{
    LocalBackend backend;
    const TestUser ada = backend.createRegisteredUser(QStringLiteral("Ada"));
    const TestUser bo = backend.createRegisteredUser(QStringLiteral("Bo"));
    const TestUser cy = backend.createRegisteredUser(QStringLiteral("Cy"));
    // The leading @ is dropped and the letters are lowered, so "@Ada.Lovelace" is kept as
    // "ada.lovelace".
    ASSERT_EQ(backend.relay(ada, "PUT", QStringLiteral("v2/handle"), {{QStringLiteral("handle"), QStringLiteral("@Ada.Lovelace")}})
                  .json.value(QStringLiteral("handle")).toString(),
              QStringLiteral("ada.lovelace"));
    struct Case {
        const char *handle;
        int status;
    };
    // Two characters, 22 characters, a space, and the handle Ada has just taken: each is refused
    // for a different reason, but all with 400 and a message.
    for (const Case &c : {Case{"ab", 400}, Case{"this_is_far_too_long_1", 400}, Case{"no spaces", 400}, Case{"ada.lovelace", 400}}) {
        SCOPED_TRACE(c.handle);
        const HttpResult reply = backend.relay(bo, "PUT", QStringLiteral("v2/handle"), {{QStringLiteral("handle"), QString::fromUtf8(c.handle)}});
        EXPECT_EQ(reply.status, c.status);
        EXPECT_FALSE(reply.json.value(QStringLiteral("error")).toString().isEmpty());
    }
    backend.relay(bo, "PUT", QStringLiteral("v2/handle"), {{QStringLiteral("handle"), QStringLiteral("ada_fan")}});
    backend.relay(cy, "PUT", QStringLiteral("v2/handle"), {{QStringLiteral("handle"), QStringLiteral("adamant")}});
    backend.makeFriends(cy, bo);
    // Ada does not answer this request, which is why the search shows her as "requested", while
    // Bo, already a friend, shows as "friend".
    backend.relay(cy, "POST", QStringLiteral("v2/friends"), {{QStringLiteral("handle"), QStringLiteral("ada.lovelace")}});

    // %40 is an encoded @, so this searches for "@ada". The @ must be ignored here just as it is
    // when a handle is set.
    const HttpResult found = backend.relay(cy, "GET", QStringLiteral("v2/people?q=%40ada"));
    // Keyed by handle so that the order of the results does not matter.
    QHash<QString, QString> status;
    for (const QJsonValue &value : array(found, "people"))
        status.insert(value.toObject().value(QStringLiteral("handle")).toString(), value.toObject().value(QStringLiteral("status")).toString());
    EXPECT_EQ(status.value(QStringLiteral("ada.lovelace")), QStringLiteral("requested"));
    EXPECT_EQ(status.value(QStringLiteral("ada_fan")), QStringLiteral("friend"));
    EXPECT_FALSE(status.contains(QStringLiteral("adamant"))); // not oneself
    // Ada's and Bo's handles both start with "ad", so the empty result shows that two letters are
    // too few for a search.
    EXPECT_TRUE(array(backend.relay(cy, "GET", QStringLiteral("v2/people?q=ad")), "people").isEmpty());
    // "_" and "%" are not wildcards.
    EXPECT_TRUE(array(backend.relay(cy, "GET", QStringLiteral("v2/people?q=%25%25%25")), "people").isEmpty());
    // Taken literally, "ada_" finds ada_fan alone. As a wildcard the underscore would also match
    // the dot in ada.lovelace and give two.
    EXPECT_EQ(array(backend.relay(cy, "GET", QStringLiteral("v2/people?q=ada_")), "people").size(), 1);
}

// Saves a full profile, then checks it from both sides: what Ada gets back and what Bo's sync
// shows of her. Later saves start from the same body with one thing changed.
TEST(Relay, ProfileSavesAndWhatFriendsSee)
{
    LocalBackend backend;
    const TestUser ada = backend.createRegisteredUser(QStringLiteral("Ada"));
    const TestUser bo = backend.createRegisteredUser(QStringLiteral("Bo"));
    backend.makeFriends(ada, bo);
    // Taken in UTC to match the birthdayTimeZone sent below. A local date could be a day off, and
    // birthdayToday would then be false.
    const QDate today = QDateTime::currentDateTimeUtc().date();
    const QJsonObject body{{QStringLiteral("name"), QStringLiteral("Ada L")},
                           {QStringLiteral("avatar"), QJsonObject{{QStringLiteral("character"), QStringLiteral("fox")}}},
                           {QStringLiteral("paused"), false}, {QStringLiteral("privatePreview"), true},
                           {QStringLiteral("state"), QStringLiteral("Awake")}, {QStringLiteral("stateUntil"), 0},
                           {QStringLiteral("stateRecipients"), QJsonArray()}, {QStringLiteral("shareOnline"), true},
                           {QStringLiteral("nameChosen"), true}, {QStringLiteral("mood"), QStringLiteral("happy")},
                           {QStringLiteral("birthdayMonth"), today.month()}, {QStringLiteral("birthdayDay"), today.day()},
                           {QStringLiteral("birthdayTimeZone"), QStringLiteral("UTC")}};
    const HttpResult saved = backend.relay(ada, "PUT", QStringLiteral("v2/profile"), body);
    ASSERT_EQ(saved.status, 200) << saved.body.constData();
    const QJsonObject own = saved.json.value(QStringLiteral("profile")).toObject();
    EXPECT_EQ(own.value(QStringLiteral("name")).toString(), QStringLiteral("Ada L"));
    EXPECT_EQ(own.value(QStringLiteral("nameChosen")).toBool(), true);
    EXPECT_EQ(own.value(QStringLiteral("mood")).toString(), QStringLiteral("happy"));

    // Ada is Bo's only friend, so she is the first connection.
    const QJsonObject seen = array(backend.relay(bo, "GET", QStringLiteral("v2/sync")), "connections").at(0).toObject();
    EXPECT_EQ(seen.value(QStringLiteral("name")).toString(), QStringLiteral("Ada L"));
    EXPECT_EQ(seen.value(QStringLiteral("avatar")).toObject().value(QStringLiteral("character")).toString(), QStringLiteral("fox"));
    EXPECT_TRUE(seen.value(QStringLiteral("birthdayToday")).toBool());
    EXPECT_TRUE(seen.value(QStringLiteral("online")).toBool()); // Ada shares it and synced just now
    // The address belongs to the account and must not reach friends.
    EXPECT_FALSE(seen.contains(QStringLiteral("email")));

    // Leaving out mood clears it; a date that does not exist is refused.
    QJsonObject cleared = body;
    // A save replaces the profile as a whole: the missing field removes the stored mood instead of
    // leaving it as it was.
    cleared.remove(QStringLiteral("mood"));
    EXPECT_FALSE(backend.relay(ada, "PUT", QStringLiteral("v2/profile"), cleared).json.value(QStringLiteral("profile")).toObject().contains(QStringLiteral("mood")));
    QJsonObject impossible = body;
    // 30 February: month and day are each in range, so they have to be checked together.
    impossible.insert(QStringLiteral("birthdayMonth"), 2);
    impossible.insert(QStringLiteral("birthdayDay"), 30);
    EXPECT_EQ(backend.relay(ada, "PUT", QStringLiteral("v2/profile"), impossible).status, 400);
    // Going offline shows at once.
    backend.relay(ada, "POST", QStringLiteral("v2/offline"));
    // Ada still shares her presence, so the change to false comes from the offline call alone,
    // without waiting for a timeout.
    EXPECT_FALSE(array(backend.relay(bo, "GET", QStringLiteral("v2/sync")), "connections").at(0).toObject().value(QStringLiteral("online")).toBool());
}

// Follows one circle from refused attempts through a member's view and a moment to its end. Rights
// differ by role: the owner edits and deletes, while a member can post and leave.
TEST(Relay, CirclesBelongToTheirOwnerAndCarryMoments)
{
    LocalBackend backend;
    const TestUser ada = backend.createRegisteredUser(QStringLiteral("Ada"));
    const TestUser bo = backend.createRegisteredUser(QStringLiteral("Bo"));
    const TestUser cy = backend.createRegisteredUser(QStringLiteral("Cy"));
    backend.makeFriends(ada, bo);
    // Written in capitals on purpose. Later steps send it in lower case, and the relay must still
    // match it and answer with this spelling.
    const QString circle = QStringLiteral("0F5C2B7A-1111-4222-8333-944455556666");
    EXPECT_EQ(backend.relay(ada, "PUT", QStringLiteral("v2/circles"),
                            {{QStringLiteral("id"), circle}, {QStringLiteral("name"), QStringLiteral("Book club")}, {QStringLiteral("members"), QJsonArray{bo.id, cy.id}}})
                  .status,
              403); // Cy is not Ada's friend
    EXPECT_EQ(backend.relay(ada, "PUT", QStringLiteral("v2/circles"),
                            {{QStringLiteral("id"), circle}, {QStringLiteral("name"), QString(33, u'x')}, {QStringLiteral("members"), QJsonArray{bo.id}}})
                  .status,
              400);
    // The spaces around the name are trimmed before it is stored, as Bo's view shows below.
    ASSERT_EQ(backend.relay(ada, "PUT", QStringLiteral("v2/circles"),
                            {{QStringLiteral("id"), circle}, {QStringLiteral("name"), QStringLiteral(" Book club ")}, {QStringLiteral("members"), QJsonArray{bo.id}}})
                  .status,
              200);
    const HttpResult boSees = backend.relay(bo, "GET", QStringLiteral("v2/sync"));
    const QJsonObject listed = array(boSees, "circles").at(0).toObject();
    EXPECT_EQ(listed.value(QStringLiteral("name")).toString(), QStringLiteral("Book club"));
    EXPECT_EQ(listed.value(QStringLiteral("isOwner")).toBool(), false);
    // Ada sent Bo alone as a member, yet the list has both: the owner is added by the relay and
    // comes first.
    EXPECT_EQ(listed.value(QStringLiteral("members")).toArray(), (QJsonArray{ada.id, bo.id}));
    // Bo's groupPeople describes the others in his circles, so that he can show who they are.
    EXPECT_EQ(array(boSees, "groupPeople").at(0).toObject().value(QStringLiteral("id")).toString(), ada.id);
    // Bo is a member, but the id belongs to Ada's circle, so sending it again must not rename the
    // circle or take it over.
    EXPECT_EQ(backend.relay(bo, "PUT", QStringLiteral("v2/circles"),
                            {{QStringLiteral("id"), circle}, {QStringLiteral("name"), QStringLiteral("Mine now")}, {QStringLiteral("members"), QJsonArray()}})
                  .status,
              403);

    ASSERT_EQ(backend.relay(bo, "POST", QStringLiteral("v2/circle-moments"),
                            {{QStringLiteral("id"), QStringLiteral("CM-1")}, {QStringLiteral("circle"), circle.toLower()},
                             {QStringLiteral("gesture"), QStringLiteral("cheer")}, {QStringLiteral("text"), QStringLiteral("Chapter 3!")}})
                  .status,
              200);
    const QJsonObject cm = array(backend.relay(ada, "GET", QStringLiteral("v2/sync")), "groupMoments").at(0).toObject();
    // The moment was posted with the lower-case id but arrives with the circle's own spelling, so
    // a client can match it to its circle by plain comparison.
    EXPECT_EQ(cm.value(QStringLiteral("circle")).toString(), circle);
    EXPECT_EQ(cm.value(QStringLiteral("sender")).toString(), bo.id);
    EXPECT_EQ(cm.value(QStringLiteral("text")).toString(), QStringLiteral("Chapter 3!"));

    // A member leaves; the owner deletes.
    EXPECT_TRUE(array(backend.relay(bo, "DELETE", QStringLiteral("v2/circles/") + circle), "circles").isEmpty());
    EXPECT_EQ(array(backend.relay(ada, "GET", QStringLiteral("v2/sync")), "circles").at(0).toObject().value(QStringLiteral("members")).toArray(), QJsonArray{ada.id});
    EXPECT_TRUE(array(backend.relay(ada, "DELETE", QStringLiteral("v2/circles/") + circle), "circles").isEmpty());
}

// The host is in the party from the start, a guest has to answer the invitation, and just the host
// may end it for everyone.
TEST(Relay, WatchPartiesGoToTheirMembers)
{
    LocalBackend backend;
    const TestUser ada = backend.createRegisteredUser(QStringLiteral("Ada"));
    const TestUser bo = backend.createRegisteredUser(QStringLiteral("Bo"));
    backend.makeFriends(ada, bo);
    const QString party = QStringLiteral("9A6C1E2D-0000-4000-8000-0000000000AA");
    const HttpResult started = backend.relay(ada, "POST", QStringLiteral("v2/watch"), {{QStringLiteral("id"), party}, {QStringLiteral("invite"), QJsonArray{bo.id}}});
    ASSERT_EQ(started.status, 200);
    const QJsonObject mine = array(started, "parties").at(0).toObject();
    EXPECT_EQ(mine.value(QStringLiteral("host")).toString(), ada.id);
    EXPECT_EQ(mine.value(QStringLiteral("me")).toString(), QStringLiteral("joined"));
    EXPECT_EQ(mine.value(QStringLiteral("maxPeople")).toInt(), 8);
    // Bo counts as a member while he is only invited, so a client can show who was asked.
    EXPECT_EQ(mine.value(QStringLiteral("members")).toArray().size(), 2);

    const QJsonObject invited = array(backend.relay(bo, "GET", QStringLiteral("v2/sync")), "watchParties").at(0).toObject();
    EXPECT_EQ(invited.value(QStringLiteral("me")).toString(), QStringLiteral("invited"));
    const HttpResult joined = backend.relay(bo, "POST", QStringLiteral("v2/watch/") + party.toLower() + QStringLiteral("/respond"), {{QStringLiteral("decision"), QStringLiteral("join")}});
    EXPECT_EQ(array(joined, "parties").at(0).toObject().value(QStringLiteral("me")).toString(), QStringLiteral("joined"));
    // Bo has joined by now, so the refusal is because he is not the host, not because he is
    // outside the party.
    EXPECT_EQ(backend.relay(bo, "POST", QStringLiteral("v2/watch/") + party.toLower() + QStringLiteral("/end")).status, 403);
    EXPECT_EQ(backend.relay(ada, "POST", QStringLiteral("v2/watch/") + party.toLower() + QStringLiteral("/end")).status, 200);
    EXPECT_TRUE(array(backend.relay(bo, "GET", QStringLiteral("v2/sync")), "watchParties").isEmpty());

    const HttpResult ice = backend.relay(ada, "GET", QStringLiteral("v2/watch/ice"));
    EXPECT_TRUE(ice.json.value(QStringLiteral("iceServers")).isArray());
    // now is in milliseconds since the epoch. One minute of tolerance leaves room for a slow run
    // but would still catch a value in seconds.
    EXPECT_NEAR(ice.json.value(QStringLiteral("now")).toDouble(), static_cast<double>(QDateTime::currentMSecsSinceEpoch()), 60000);
}

// Checks deletion from three sides: Ada's session and password, Bo's view of her, and whether her
// address is free again.
TEST(Relay, DeletingTheAccountRemovesItEverywhere)
{
    LocalBackend backend;
    const TestUser ada = backend.createRegisteredUser(QStringLiteral("Ada"));
    const TestUser bo = backend.createRegisteredUser(QStringLiteral("Bo"));
    backend.makeFriends(ada, bo);
    // Sent beforehand so that Bo has something from Ada that must vanish with her; otherwise his
    // empty list would prove nothing.
    backend.relay(ada, "POST", QStringLiteral("v2/moments"),
                  {{QStringLiteral("id"), QStringLiteral("BYE")}, {QStringLiteral("recipient"), bo.id}, {QStringLiteral("gesture"), QStringLiteral("wave")}});
    ASSERT_EQ(backend.relay(ada, "DELETE", QStringLiteral("v2/account")).status, 200);
    // The token was issued before the deletion and must stop working at once, not when it expires.
    EXPECT_EQ(backend.relay(ada, "GET", QStringLiteral("v2/sync")).status, 401);
    EXPECT_EQ(backend.auth("POST", QStringLiteral("token?grant_type=password"),
                           {{QStringLiteral("email"), ada.email}, {QStringLiteral("password"), ada.password}})
                  .status,
              400);
    const HttpResult boSees = backend.relay(bo, "GET", QStringLiteral("v2/sync"));
    EXPECT_TRUE(array(boSees, "connections").isEmpty());
    EXPECT_TRUE(array(boSees, "moments").isEmpty());
    // The address can be used for a new account.
    EXPECT_NO_THROW(backend.createUser(ada.email));
}

// All requests go to one backend, so the ordinary ones at the end also show that the broken ones
// did not bring it down.
TEST(Relay, MalformedRequestsAreRefusedAndTheServerGoesOn)
{
    LocalBackend backend;
    // Writes bytes straight to the socket, because an HTTP client would not send such requests.
    // Reading ends when the server closes the connection or sends nothing for five seconds, so a
    // connection left open makes the test slower but does not hang it.
    const auto raw = [&](const QByteArray &bytes) {
        QTcpSocket socket;
        socket.connectToHost(QStringLiteral("127.0.0.1"), backend.port());
        socket.waitForConnected(5000);
        socket.write(bytes);
        socket.waitForBytesWritten(5000);
        QByteArray reply;
        while (socket.waitForReadyRead(5000))
            reply += socket.readAll();
        return reply;
    };
    EXPECT_TRUE(raw("NONSENSE\r\n\r\n").startsWith("HTTP/1.1 400"));
    // The headers are never finished with a blank line, so the server has to answer on size alone
    // instead of waiting for the rest.
    EXPECT_TRUE(raw("GET /" + QByteArray(40000, 'a') + " HTTP/1.1\r\n").startsWith("HTTP/1.1 431"));
    // No body follows. The refusal must come from the announced length, before the server waits
    // for or makes room for that much data.
    EXPECT_TRUE(raw("POST /auth/v1/signup HTTP/1.1\r\nContent-Length: 999999999\r\n\r\n").startsWith("HTTP/1.1 413"));
    const TestUser ada = backend.createRegisteredUser(QStringLiteral("Ada"));
    // relayToken sends the text as it is, which lets this broken JSON reach the relay.
    EXPECT_EQ(backend.relayToken(ada.accessToken, "POST", QStringLiteral("v2/moments"), "[not json").status, 400);
    EXPECT_EQ(backend.relay(ada, "GET", QStringLiteral("v2/nothing-here")).status, 404);
    EXPECT_EQ(backend.relay(ada, "GET", QStringLiteral("v2/sync")).status, 200);
}

// A party goes on while two members are in it or an invitation is still open. Each case starts a
// new party with Ada as host and both others invited, lets some join, applies the answers and
// looks for the party in a member's sync.
TEST(Relay, APartyEndsWhenOnlyOneMemberIsLeftAndNobodyIsStillInvited)
{
    LocalBackend backend;
    const TestUser ada = backend.createRegisteredUser(QStringLiteral("Ada"));
    const TestUser bo = backend.createRegisteredUser(QStringLiteral("Bo"));
    const TestUser cy = backend.createRegisteredUser(QStringLiteral("Cy"));
    backend.makeFriends(ada, bo);
    backend.makeFriends(ada, cy);
    // Traced for the first two cases: Bo joins and leaves, so Ada is alone, but Cy may still come
    // and the party stays. Once Cy declines too, nobody is left to wait for and it ends. In the
    // last case Ada leaves and Bo and Cy are still two, so it goes on without its host; Bo
    // observes, as Ada is no longer in it.
    const struct {
        const char *name;
        QStringList joining; // who of Bo and Cy joins first
        QList<QPair<TestUser, QString>> answers; // then these answers, in order
        bool ended;
        const TestUser *observer = nullptr; // whose sync shows it; the host's by default
    } cases[] = {
        {"the guest leaves", {bo.id}, {{bo, "leave"}}, false /* Cy is still invited */},
        {"the guest leaves and the other declines", {bo.id}, {{bo, "leave"}, {cy, "decline"}}, true},
        {"both invitees decline", {}, {{bo, "decline"}, {cy, "decline"}}, true},
        {"one of three leaves", {bo.id, cy.id}, {{cy, "leave"}}, false},
        {"two of three leave", {bo.id, cy.id}, {{cy, "leave"}, {bo, "leave"}}, true},
        {"the host leaves two guests", {bo.id, cy.id}, {{ada, "leave"}}, false, &bo},
    };
    int serial = 0;
    for (const auto &c : cases) {
        // Gives each case an id of its own by padding the serial to two digits, so the first party
        // ends in 0101 and the second in 0102.
        const QString party = QStringLiteral("9A6C1E2D-0000-4000-8000-0000000001%1").arg(++serial, 2, 10, QChar(u'0'));
        const QString path = QStringLiteral("v2/watch/") + party + QStringLiteral("/respond");
        ASSERT_EQ(backend.relay(ada, "POST", QStringLiteral("v2/watch"), {{QStringLiteral("id"), party}, {QStringLiteral("invite"), QJsonArray{bo.id, cy.id}}})
                      .status,
                  200);
        // Guests not named in joining are skipped and so stay invited, which is the state several
        // cases depend on.
        for (const TestUser &guest : {bo, cy}) {
            if (!c.joining.contains(guest.id))
                continue;
            ASSERT_EQ(backend.relay(guest, "POST", path, {{QStringLiteral("decision"), QStringLiteral("join")}}).status, 200) << c.name;
        }
        const TestUser &observer = c.observer ? *c.observer : ada;
        // Read after the joins and before the answers, so that a different revision later can only
        // be put down to the answers.
        const QByteArray before = backend.relay(observer, "GET", QStringLiteral("v2/sync")).header("x-zq-revision");
        for (const auto &[who, decision] : c.answers)
            ASSERT_EQ(backend.relay(who, "POST", path, {{QStringLiteral("decision"), decision}}).status, 200) << c.name;
        const HttpResult after = backend.relay(observer, "GET", QStringLiteral("v2/sync"));
        // The observer's sync sees the change at once, ended or not.
        EXPECT_NE(after.header("x-zq-revision"), before) << c.name;
        // Searches for this party's id instead of checking for an empty list, so that another
        // party in the sync cannot decide the result.
        bool listed = false;
        for (const QJsonValue &item : array(after, "watchParties"))
            listed = listed || item.toObject().value(QStringLiteral("id")).toString() == party;
        EXPECT_EQ(listed, !c.ended) << c.name;
        // Closes a party that goes on, so that it does not carry over into the next case. The
        // status is not checked.
        if (!c.ended)
            backend.relay(ada, "POST", QStringLiteral("v2/watch/") + party + QStringLiteral("/end"));
    }
}
