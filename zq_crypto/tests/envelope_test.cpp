/*
 * Seals a small payload for one or more readers and opens it again, with fixed vectors, random
 * keys and systematic tampering. seal takes the payload, the message context, the sender's keys
 * and the readers' public keys; open takes the JSON form with the same context, one reader's keys
 * and the public keys of the expected signer. The fixture supplies three accounts that the tests
 * combine as sender, reader and outsider. Tampered envelopes are either edited as JSON, which
 * leaves the old signature in place, or changed as an Envelope and signed again, which lets them
 * get past the signature check.
 */
#include "zq_crypto/crypto_error.h"
#include "zq_crypto/envelope.h"

#include "zq_core/encoding.h"

#include "fixed_random.h"
#include "vectors.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <functional>

using namespace zq;
using namespace Qt::StringLiterals;

namespace {

QJsonObject parse(const QByteArray &json)
{
    return QJsonDocument::fromJson(json).object();
}

// Member order counts: the sealed bytes in the fixed vector depend on it. The emoji takes the text
// beyond ASCII.
OrderedJson momentPayload()
{
    return OrderedJson::object({{u"gesture"_s, u"hug"_s}, {u"text"_s, u"Hi 🤗"_s}, {u"tone"_s, u"friendly"_s}, {u"charge"_s, u"none"_s}});
}

// The identifiers are in lower case on purpose of the tests below, which expect them upper-cased
// in the bound bytes and accept them in any case.
const MessageContext context{u"3f2504e0-4f89-11d3-9a0c-0305e82c3301"_s, u"user-a"_s, u"user-b"_s};

// The message of whatever open() raises, prefixed by its kind.
QString openFailure(const MessageContext &ctx, const QJsonObject &envelope, const AccountKeys &reader, const PublicKeys &signer)
{
    // Only whether and how open throws matters here; its payload is dropped. The "data: " prefix
    // marks whatever CryptoError is not a CryptoFailure, so it does not by itself prove a
    // CryptoDataError.
    try {
        open(ctx, envelope, reader, signer);
    } catch (const CryptoFailure &e) {
        return e.message();
    } catch (const CryptoError &e) {
        return u"data: "_s + e.message();
    }
    return u"(opened)"_s;
}

// GoogleTest builds a new fixture for each test, and the fixed seeds give the same three accounts
// each time. Seeds 1 and 2 belong to the fixed vector, so changing them breaks the comparison with
// it.
struct Envelopes : ::testing::Test {
    AccountKeys sender = AccountKeys::generate(fixedRandom(1));
    AccountKeys reader = AccountKeys::generate(fixedRandom(2));
    AccountKeys stranger = AccountKeys::generate(fixedRandom(8));
};

} // namespace

TEST_F(Envelopes, SealsTheFixedVectorAndOpensItForEachReader)
{
    // The sender is listed as a reader too, and the loop below opens the envelope with its keys as
    // well as the reader's.
    const Envelope envelope = seal(momentPayload(), context, sender, {reader.publicKeys(), sender.publicKeys()}, fixedRandom(3));
    EXPECT_EQ(QString::fromUtf8(envelope.toJson().toJson()), QString::fromUtf8(vectors::envelope));

    const QJsonObject json = parse(vectors::envelope);
    for (const AccountKeys *keys : {&reader, &sender}) {
        const QJsonObject payload = open(context, json, *keys, sender.publicKeys());
        EXPECT_EQ(payload.value("gesture"_L1).toString(), u"hug"_s);
        EXPECT_EQ(payload.value("text"_L1).toString(), u"Hi 🤗"_s);
        EXPECT_EQ(payload.value("charge"_L1).toString(), u"none"_s);
    }
    // Finding the signer takes only the JSON, no keys and no context, so a caller can learn whose
    // public keys to pass to open.
    EXPECT_EQ(envelopeSigner(json), vectors::senderKid);
}

TEST_F(Envelopes, ThreeReadersWithADuplicateGiveOneSortedEntryPerKid)
{
    // The stranger appears twice, so four readers must give three entries.
    const QList<PublicKeys> readers{stranger.publicKeys(), sender.publicKeys(), reader.publicKeys(), stranger.publicKeys()};
    const Envelope envelope = seal(momentPayload(), context, sender, readers);
    ASSERT_EQ(envelope.keys.size(), 3u);
    QStringList kids;
    for (const KeyEntry &entry : envelope.keys) {
        kids << entry.kid;
        // The lengths follow from the bytes: epk is 32 bytes in 43 characters, n is 24 in 32, and
        // c is 48 in 64, a 32-byte content key with its 16-byte tag.
        EXPECT_EQ(entry.kid.size(), 16);
        EXPECT_EQ(entry.epk.size(), 43);
        EXPECT_EQ(entry.n.size(), 32);
        EXPECT_EQ(entry.c.size(), 64);
    }
    // The order of the entries is part of what is signed, as the reordering case further down
    // shows, so it has to be a definite one.
    QStringList sorted = kids;
    sorted.sort();
    EXPECT_EQ(kids, sorted);
    EXPECT_EQ(QSet<QString>(kids.begin(), kids.end()),
              (QSet<QString>{sender.publicKeys().id(), reader.publicKeys().id(), stranger.publicKeys().id()}));
    // A 64-byte signature takes 86 characters without padding.
    EXPECT_EQ(envelope.sig.size(), 86);
    EXPECT_EQ(envelope.n.size(), 32);
    EXPECT_EQ(envelope.from, sender.publicKeys().id());

    const QByteArray text = envelope.toJson().toJson();
    // The pattern pins the member order and the absence of spaces, which comparing parsed objects
    // would not notice.
    EXPECT_TRUE(QRegularExpression(uR"(^\{"v":1,"from":"[^"]+","n":"[^"]+","body":"[^"]+","keys":\[(\{"kid":"[^"]+","epk":"[^"]+","n":"[^"]+","c":"[^"]+"\},?){3}\],"sig":"[^"]+"\}$)"_s)
                    .match(QString::fromUtf8(text)).hasMatch()) << text.constData();
    for (const AccountKeys *keys : {&sender, &reader, &stranger})
        EXPECT_EQ(open(context, parse(text), *keys, sender.publicKeys()).value("tone"_L1).toString(), u"friendly"_s);
}

TEST_F(Envelopes, OpensUnderTheSameIdentifiersInAnyLetterCase)
{
    const QJsonObject json = seal(momentPayload(), context, sender, {reader.publicKeys()}).toJsonObject();
    // Both contexts yield the same upper-cased bytes, so the signature and the key wrapping still
    // match.
    const MessageContext shouted{context.messageId.toUpper(), u"USER-A"_s, u"User-B"_s};
    EXPECT_EQ(open(shouted, json, reader, sender.publicKeys()).value("gesture"_L1).toString(), u"hug"_s);
}

TEST_F(Envelopes, EveryTamperingRaisesItsOwnFailure)
{
    const Envelope sealed = seal(momentPayload(), context, sender, {reader.publicKeys(), sender.publicKeys()});
    const QJsonObject original = sealed.toJsonObject();
    // Entries are sorted by kid, not by the order of the readers, so the reader's place has to be
    // looked up. There are two entries: if it is not the first, it is the second.
    const auto readerEntry = [&](const Envelope &e) {
        return static_cast<size_t>(e.keys[0].kid == reader.publicKeys().id() ? 0 : 1);
    };
    // The last character can carry unused bits: 86 characters hold 516 bits for a 512-bit
    // signature, which leaves four spare. The character before it has none.
    const auto flipLast = [](QString text) { // changes the decoded bytes, not only the text
        text[text.size() - 2] = text[text.size() - 2] == u'A' ? u'B' : u'A';
        return text;
    };
    // An envelope the signer really signed, with a flaw the signature cannot catch.
    const auto resigned = [&](std::function<void(Envelope &)> change) {
        Envelope e = sealed;
        change(e);
        // Signing must come after the change. With the old signature the case would end at "bad
        // signature" and not reach the check it is meant for.
        e.sig = base64UrlEncode(sender.sign(e.signedBytes(context)));
        return e.toJsonObject();
    };
    const auto edited = [&](std::function<void(QJsonObject &)> change) {
        QJsonObject json = original;
        change(json);
        return json;
    };
    const auto editEntry = [&](const char *key) {
        return edited([&, key](QJsonObject &json) {
            // toArray and toObject return copies, so the entry goes back into the array and the
            // array into the object; otherwise the edit would be lost.
            QJsonArray keys = json["keys"_L1].toArray();
            QJsonObject entry = keys[1].toObject();
            entry[QLatin1StringView(key)] = flipLast(entry[QLatin1StringView(key)].toString());
            keys[1] = entry;
            json["keys"_L1] = keys;
        });
    };

    struct Case {
        const char *name;
        QJsonObject envelope;
        MessageContext context;
        const AccountKeys *reader;
        QString failure;
    };
    // The expected messages also fix the order of the checks. A changed "from" is reported as
    // different keys, not as a bad signature, so it is compared first. A changed body gives "bad
    // signature" when only edited and "body was changed" when signed again, so the signature is
    // checked before the body is opened.
    const Case cases[] = {
        {"v 2", edited([](QJsonObject &j) { j["v"_L1] = 2; }), context, &reader, u"unknown envelope version"_s},
        {"v text", edited([](QJsonObject &j) { j["v"_L1] = u"1"_s; }), context, &reader, u"unknown envelope version"_s},
        {"from", edited([&](QJsonObject &j) { j["from"_L1] = reader.publicKeys().id(); }), context, &reader, u"signed by different keys"_s},
        {"n", edited([&](QJsonObject &j) { j["n"_L1] = flipLast(j["n"_L1].toString()); }), context, &reader, u"bad signature"_s},
        {"body", edited([&](QJsonObject &j) { j["body"_L1] = flipLast(j["body"_L1].toString()); }), context, &reader, u"bad signature"_s},
        {"sig", edited([&](QJsonObject &j) { j["sig"_L1] = flipLast(j["sig"_L1].toString()); }), context, &reader, u"bad signature"_s},
        {"entry kid", editEntry("kid"), context, &reader, u"bad signature"_s},
        {"entry epk", editEntry("epk"), context, &reader, u"bad signature"_s},
        {"entry n", editEntry("n"), context, &reader, u"bad signature"_s},
        {"entry c", editEntry("c"), context, &reader, u"bad signature"_s},
        {"reordered entries", edited([](QJsonObject &j) {
             // Both entries are intact and only their places change, so this fails on the order
             // alone.
             QJsonArray keys = j["keys"_L1].toArray();
             j["keys"_L1] = QJsonArray{keys[1], keys[0]};
         }), context, &reader, u"bad signature"_s},
        {"dropped entry", edited([](QJsonObject &j) {
             // Opened as the sender. The signature covers the whole list, so the failure does not
             // depend on whose entry was removed.
             QJsonArray keys = j["keys"_L1].toArray();
             keys.removeAt(0);
             j["keys"_L1] = keys;
         }), context, &sender, u"bad signature"_s},
        {"other message", original, {u"other"_s, context.senderId, context.targetId}, &reader, u"bad signature"_s},
        {"other sender", original, {context.messageId, u"user-c"_s, context.targetId}, &reader, u"bad signature"_s},
        {"other target", original, {context.messageId, context.senderId, u"user-c"_s}, &reader, u"bad signature"_s},
        {"other readers", original, context, &stranger, u"not addressed to these keys"_s},
        {"wrapped key", resigned([&](Envelope &e) { e.keys[readerEntry(e)].c = flipLast(e.keys[readerEntry(e)].c); }), context, &reader, u"wrapped key was changed"_s},
        {"entry epk, signed", resigned([&](Envelope &e) { e.keys[readerEntry(e)].epk = flipLast(e.keys[readerEntry(e)].epk); }), context, &reader, u"wrapped key was changed"_s},
        {"low-order epk", resigned([&](Envelope &e) { e.keys[readerEntry(e)].epk = base64UrlEncode(QByteArray(32, '\0')); }), context, &reader, u"wrapped key was changed"_s},
        {"short body", resigned([](Envelope &e) { e.body = base64UrlEncode(QByteArray(15, 'x')); }), context, &reader, u"short body"_s},
        {"body, signed", resigned([&](Envelope &e) { e.body = flipLast(e.body); }), context, &reader, u"body was changed"_s},
        {"n, signed", resigned([&](Envelope &e) { e.n = flipLast(e.n); }), context, &reader, u"body was changed"_s},
        {"missing keys", edited([](QJsonObject &j) { j.remove("keys"_L1); }), context, &reader, u"data: \"keys\" is missing or not a list"_s},
        {"sig not base64", edited([](QJsonObject &j) { j["sig"_L1] = u"*"_s; }), context, &reader, u"data: \"sig\" is not base64url"_s},
        {"short c", resigned([&](Envelope &e) { e.keys[readerEntry(e)].c = base64UrlEncode(QByteArray(15, 'c')); }), context, &reader, u"data: \"c\" is shorter than a tag"_s},
        {"payload not JSON", resigned([&](Envelope &e) {
             // the signer sealed garbage under a content key it knows
             const QByteArray contentKey(32, 'k'), nonce(24, 'n');
             // The nonce and the body must change together, since open decrypts the body with the
             // nonce it finds in n.
             e.n = base64UrlEncode(nonce);
             // "[1]" is valid JSON but an array, so it decrypts and parses and is refused only for
             // not being an object. The context bytes are the associated data; without them the
             // case would end at "body was changed".
             e.body = base64UrlEncode(aeadSeal(contentKey, nonce, "[1]", context.bytes()));
             KeyEntry &entry = e.keys[readerEntry(e)];
             const X25519KeyPair oneOff = X25519KeyPair::generate();
             // This repeats the wrapping by hand: the shared secret is the input key, the one-off
             // public key followed by the reader's is the salt, and the label with the context
             // bytes is the info. Any difference from what open derives would end in "wrapped key
             // was changed".
             const QByteArray wrap = hkdfSha256(*x25519(oneOff.privateKey, reader.publicKeys().enc()),
                                                oneOff.publicKey + reader.publicKeys().enc(), QByteArray("zq-wrap-v01") + context.bytes());
             entry.epk = base64UrlEncode(oneOff.publicKey);
             entry.c = base64UrlEncode(aeadSeal(wrap, QByteArray(24, 'w'), contentKey));
             entry.n = base64UrlEncode(QByteArray(24, 'w'));
         }), context, &reader, u"data: the payload is not a JSON object"_s},
    };
    // The untouched envelope opens, so each refusal below comes from the change and not from the
    // setup.
    EXPECT_EQ(openFailure(context, original, reader, sender.publicKeys()), u"(opened)"_s);
    for (const Case &c : cases)
        EXPECT_EQ(openFailure(c.context, c.envelope, *c.reader, sender.publicKeys()), c.failure) << c.name;
    // Keys of another signer.
    EXPECT_EQ(openFailure(context, original, reader, stranger.publicKeys()), u"signed by different keys"_s);
}

TEST_F(Envelopes, AnyChangedCharacterOfAnyFieldFailsToOpen)
{
    const QJsonObject original = seal(momentPayload(), context, sender, {reader.publicKeys()}).toJsonObject();
    // Adding 32 modulo 64 flips the top bit of the six: A (0) becomes g (32). Even a last
    // character with four spare bits uses its top two, so the decoded bytes change at every
    // position.
    const auto changed = [](QChar c) { // another base64url character whose top bit differs
        static const QString alphabet = u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"_s;
        return alphabet.at((alphabet.indexOf(c) + 32) % 64);
    };
    int tried = 0;
    for (const char *field : {"from", "n", "body", "sig"}) {
        const QString text = original[QLatin1StringView(field)].toString();
        for (qsizetype i = 0; i < text.size(); ++i, ++tried) {
            // Each try starts from a fresh copy, so exactly one character differs from the
            // original.
            QJsonObject json = original;
            QString t = text;
            t[i] = changed(t[i]);
            json[QLatin1StringView(field)] = t;
            EXPECT_NE(openFailure(context, json, reader, sender.publicKeys()), u"(opened)"_s) << field << " " << i;
        }
    }
    for (const char *field : {"kid", "epk", "n", "c"}) {
        const QString text = original["keys"_L1].toArray()[0].toObject()[QLatin1StringView(field)].toString();
        for (qsizetype i = 0; i < text.size(); ++i, ++tried) {
            QJsonObject json = original;
            QJsonArray keys = json["keys"_L1].toArray();
            QJsonObject entry = keys[0].toObject();
            QString t = text;
            t[i] = changed(t[i]);
            entry[QLatin1StringView(field)] = t;
            keys[0] = entry;
            json["keys"_L1] = keys;
            EXPECT_NE(openFailure(context, json, reader, sender.publicKeys()), u"(opened)"_s) << field << " " << i;
        }
    }
    // The fields of fixed length give 16 + 32 + 86 + 16 + 43 + 32 + 64 = 289 tries, and the body
    // adds the rest. A field that reads as empty text adds none, so the count shows that the loops
    // really ran.
    EXPECT_GT(tried, 300);
}

TEST_F(Envelopes, SealingNeedsReadersWithUsableKeys)
{
    // An empty reader list counts as a caller's mistake, hence std::invalid_argument and not a
    // CryptoFailure.
    EXPECT_THROW(seal(momentPayload(), context, sender, {}), std::invalid_argument);
    // The constructor accepts this key, as its length is right; it is refused only when sealing
    // needs a shared secret. The usable reader ahead of it does not help: seal fails as a whole
    // and does not skip the bad one.
    const PublicKeys lowOrder(QByteArray(32, '\0'), reader.publicKeys().sig());
    try {
        seal(momentPayload(), context, sender, {reader.publicKeys(), lowOrder});
        FAIL() << "sealed for a low-order key";
    } catch (const CryptoFailure &e) {
        EXPECT_EQ(e.message(), u"bad public key"_s);
    }
}

TEST_F(Envelopes, ContextBytesJoinTheUpperCasedIdentifiers)
{
    EXPECT_EQ(context.bytes(), QByteArray("ZQ1|3F2504E0-4F89-11D3-9A0C-0305E82C3301|USER-A|USER-B"));
    // Upper-casing covers letters beyond ASCII: ä becomes Ä, which is C3 84 in UTF-8.
    EXPECT_EQ((MessageContext{u"m"_s, u"ä"_s, u"c1"_s}.bytes()), QByteArray("ZQ1|M|\xC3\x84|C1"));
}

TEST_F(Envelopes, QJsonPayloadsSealToo)
{
    const QJsonObject payload{{u"text"_s, u"remember the milk"_s}};
    const Envelope envelope = seal(payload, context, sender, {reader.publicKeys()});
    // The whole object is compared, so a member lost or added on the way would show.
    EXPECT_EQ(open(context, envelope.toJsonObject(), reader, sender.publicKeys()), payload);
    EXPECT_THROW(envelopeSigner(QJsonObject{{u"from"_s, 3}}), CryptoDataError);
}
