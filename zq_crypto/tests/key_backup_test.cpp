/*
 * Tests recovery keys as people type them and the backups locked with them. lockBackup derives a
 * key from the recovery key with Argon2id and seals the account keys under it; unlockBackup reads
 * the costs and salt back from the backup, derives the same key and opens the content. Because
 * those costs come from outside, much of the code checks that they are bounded before any
 * derivation. Other tests pin fixed vectors, the order of the checks and what happens when the
 * sealed content is not a set of keys.
 */
#include "zq_crypto/crypto_error.h"
#include "zq_crypto/key_backup.h"

#include "fixed_random.h"
#include "vectors.h"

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

// Cheap costs keep the tests fast; the defaults run once, in the fixed vector.
constexpr quint32 testMemory = 64;
// The small fixed vector was made with both of these costs, so changing either one breaks the
// comparison with it.
constexpr quint32 testIterations = 1;

// Turns the outcome into text, so that one comparison checks the kind of exception, by its prefix,
// and its message.
QString failureOf(const std::function<void()> &f)
{
    try {
        f();
    } catch (const CryptoFailure &e) {
        return e.message();
    } catch (const CryptoFormatError &e) {
        return u"format: "_s + e.message();
    } catch (const CryptoDataError &e) {
        return u"data: "_s + e.message();
    }
    return u"(no error)"_s;
}

} // namespace

TEST(RecoveryKey, NormalisesWhatPeopleType)
{
    const QString normal = u"S6K0DT7M1EV8N2FW9P3GXAQ4"_s;
    for (const QString &typed : {u"S6K0-DT7M-1EV8-N2FW-9P3G-XAQ4"_s, u"s6k0-dt7m-1ev8-n2fw-9p3g-xaq4"_s,
                                 u"S6KO DT7M IEV8 N2FW 9P3G XAQ4"_s, u" s6ko\tdt7m-lev8n2fw 9p3g xaq4\n"_s,
                                 u"S6K0DT7M1EV8N2FW9P3GXAQ4"_s, u"--S6K0DT7M1EV8N2FW9P3GXAQ4--"_s})
        EXPECT_EQ(normalizeRecoveryKey(typed), normal) << typed.toStdString();
    EXPECT_EQ(groupRecoveryKey(u"s6k0dt7m1ev8n2fw9p3gxaq4"_s), u"S6K0-DT7M-1EV8-N2FW-9P3G-XAQ4"_s);

    // In turn: a U, which is outside the alphabet, 23 characters, 25, a punctuation mark, nothing,
    // underscores, which are not separators, and an accented letter. All share one message.
    for (const QString &bad : {u"U6K0-DT7M-1EV8-N2FW-9P3G-XAQ4"_s, u"S6K0-DT7M-1EV8-N2FW-9P3G-XAQ"_s,
                               u"S6K0-DT7M-1EV8-N2FW-9P3G-XAQ44"_s, u"S6K0-DT7M-1EV8-N2FW-9P3G-XAQ!"_s, u""_s,
                               u"S6K0_DT7M_1EV8_N2FW_9P3G_XAQ4"_s, u"S6K0-DT7M-1EV8-N2FW-9P3G-XAQé"_s})
        EXPECT_EQ(failureOf([&] { normalizeRecoveryKey(bad); }), u"format: A recovery key has 24 letters and numbers."_s)
            << bad.toStdString();
}

TEST(RecoveryKey, NewKeysAreSixGroupsOverTheWholeAlphabet)
{
    EXPECT_EQ(newRecoveryKey(fixedRandom(4)), vectors::recoveryKey);
    const QRegularExpression shape(u"^([0-9A-HJKMNP-TV-Z]{4}-){5}[0-9A-HJKMNP-TV-Z]{4}$"_s);
    // 200 keys of 24 characters are 4800 draws, about 150 for each of the 32 symbols, so a uniform
    // source practically cannot miss one by chance.
    QSet<QChar> seen;
    for (int i = 0; i < 200; ++i) {
        const QString key = newRecoveryKey();
        ASSERT_TRUE(shape.match(key).hasMatch()) << key.toStdString();
        EXPECT_EQ(normalizeRecoveryKey(key).size(), 24);
        for (const QChar c : key)
            seen.insert(c);
    }
    EXPECT_EQ(seen.size(), 33); // every alphabet character and the hyphen
}

TEST(KeyBackup, LockThenUnlockWithADifferentlySpeltKey)
{
    const AccountKeys keys = AccountKeys::generate();
    const QString recovery = newRecoveryKey();
    const QJsonObject backup = parse(lockBackup(keys, recovery, secureRandom(), testMemory, testIterations).toJson());
    // Generated keys contain no O or L, so each o or l put in here stands for exactly one digit.
    // Lower-casing comes first so that the replacements stay in the same case as the rest.
    const QString typed = recovery.toLower().replace(u'-', u' ').replace(u'0', u'o').replace(u'1', u'l');
    const AccountKeys opened = unlockBackup(backup, typed);
    EXPECT_EQ(opened.publicKeys(), keys.publicKeys());
    EXPECT_EQ(opened.serialize(), keys.serialize());

    QString wrong = normalizeRecoveryKey(recovery);
    // The replacement is another letter of the alphabet, so the key passes the format check and
    // fails only when the backup is opened.
    wrong[0] = wrong[0] == u'A' ? u'B' : u'A';
    EXPECT_EQ(failureOf([&] { unlockBackup(backup, wrong); }), u"That recovery key does not match."_s);
    EXPECT_EQ(failureOf([&] { unlockBackup(backup, u"too short"_s); }), u"format: A recovery key has 24 letters and numbers."_s);
}

TEST(KeyBackup, MatchesTheFixedVectorsAndKeepsItsKeyOrder)
{
    const AccountKeys keys = AccountKeys::generate(fixedRandom(1));
    EXPECT_EQ(lockBackup(keys, vectors::recoveryKey, fixedRandom(5), testMemory, testIterations).toJson(), QByteArray(vectors::backupSmall));
    // The costs are left out, so this vector pins the defaults. The key is typed in lower case
    // with spaces, which must not change the result.
    EXPECT_EQ(lockBackup(keys, u"s6k0 dt7m 1ev8 n2fw 9p3g xaq4"_s, fixedRandom(5)).toJson(), QByteArray(vectors::backupDefault));
    EXPECT_EQ(unlockBackup(parse(vectors::backupSmall), vectors::recoveryKey).serialize(), vectors::senderSerialized);
}

TEST(KeyBackup, SealingTwiceGivesFreshSaltNonceAndText)
{
    const AccountKeys keys = AccountKeys::generate();
    const QString recovery = newRecoveryKey();
    // Account keys, recovery key and costs are the same in both calls, so the differences can come
    // only from the random bytes.
    const QJsonObject a = parse(lockBackup(keys, recovery, secureRandom(), testMemory, testIterations).toJson());
    const QJsonObject b = parse(lockBackup(keys, recovery, secureRandom(), testMemory, testIterations).toJson());
    EXPECT_NE(a["kdf"_L1].toObject()["salt"_L1], b["kdf"_L1].toObject()["salt"_L1]);
    EXPECT_NE(a["n"_L1], b["n"_L1]);
    EXPECT_NE(a["c"_L1], b["c"_L1]);
}

TEST(KeyBackup, CostsFromTheRelayAreBoundedBeforeAnythingRuns)
{
    // The three salts decode to 16, 15 and 17 bytes; only the first length is accepted.
    const QString salt16 = u"_gsYJTI_TFlmc4CNmqe0wQ"_s;
    const QString salt15 = u"_gsYJTI_TFlmc4CNmqe0"_s;
    const QString salt17 = u"_gsYJTI_TFlmc4CNmqe0wQA"_s;
    // The members are QJsonValue so that a case can hold a wrong type. A null value means the
    // member is left out of the object.
    struct Case {
        QJsonValue alg, m, t, p, salt;
        QString outcome; // "" when accepted
    };
    const QString unknown = u"unknown recovery settings"_s;
    // The accepted rows touch both ends of each range: memory from 8 to 262144 KiB, iterations
    // from 1 to 16, parallelism exactly 1. Whole numbers outside it, even 2^42 or 1e300, which do
    // not fit 32 bits, count as unknown settings, while a fraction or a wrong type is a data
    // error.
    const Case cases[] = {
        {u"argon2id"_s, 19456, 2, 1, salt16, {}},
        {u"argon2id"_s, 8, 1, 1, salt16, {}},
        {u"argon2id"_s, 262144, 16, 1, salt16, {}},
        {u"argon2id"_s, 262145, 2, 1, salt16, unknown},
        {u"argon2id"_s, 7, 2, 1, salt16, unknown},
        {u"argon2id"_s, 0, 2, 1, salt16, unknown},
        {u"argon2id"_s, -19456, 2, 1, salt16, unknown},
        {u"argon2id"_s, 4294967296.0 * 1024, 2, 1, salt16, unknown},
        {u"argon2id"_s, 1e300, 2, 1, salt16, unknown},
        {u"argon2id"_s, 19456, 17, 1, salt16, unknown},
        {u"argon2id"_s, 19456, 0, 1, salt16, unknown},
        {u"argon2id"_s, 19456, 2, 2, salt16, unknown},
        {u"argon2id"_s, 19456, 2, 0, salt16, unknown},
        {u"argon2id"_s, 19456, 2, 1, salt15, unknown},
        {u"argon2id"_s, 19456, 2, 1, salt17, unknown},
        {u"argon2id"_s, 19456, 2, 1, u""_s, unknown},
        {u"argon2i"_s, 19456, 2, 1, salt16, unknown},
        {u"ARGON2ID"_s, 19456, 2, 1, salt16, unknown},
        {QJsonValue(), 19456, 2, 1, salt16, unknown},
        {u"argon2id"_s, 19456.5, 2, 1, salt16, u"data: \"m\" is not an integer"_s},
        {u"argon2id"_s, u"19456"_s, 2, 1, salt16, u"data: \"m\" is missing or not a number"_s},
        {u"argon2id"_s, 19456, QJsonValue(), 1, salt16, u"data: \"t\" is missing or not a number"_s},
        {u"argon2id"_s, 19456, 2, 1, u"not base64!"_s, u"data: \"salt\" is not base64url"_s},
    };
    for (const Case &c : cases) {
        QJsonObject kdf;
        const std::pair<const char *, QJsonValue> members[] = {{"alg", c.alg}, {"m", c.m}, {"t", c.t}, {"p", c.p}, {"salt", c.salt}};
        for (const auto &[key, value] : members)
            if (!value.isNull())
                kdf[QLatin1StringView(key)] = value;
        const QString label = QString::fromUtf8(QJsonDocument(kdf).toJson(QJsonDocument::Compact));
        QString outcome;
        try {
            // When fromJson throws, the casts below are skipped. That matters for the row with
            // 1e300, since converting a double that large to quint32 is undefined in C++.
            const BackupKdf read = BackupKdf::fromJson(kdf);
            EXPECT_EQ(read.memoryKiB, static_cast<quint32>(c.m.toDouble())) << label.toStdString();
            EXPECT_EQ(read.iterations, static_cast<quint32>(c.t.toDouble())) << label.toStdString();
            EXPECT_EQ(read.salt.size(), 16);
        } catch (const CryptoFailure &e) {
            outcome = e.message();
        } catch (const CryptoDataError &e) {
            outcome = u"data: "_s + e.message();
        }
        // An accepted row leaves the outcome empty, which equals its empty expectation.
        EXPECT_EQ(outcome, c.outcome) << label.toStdString();
    }
}

TEST(KeyBackup, AHostileBackupIsRefusedWithoutRunningArgon2)
{
    // Were these costs run, the test would take 4 TiB of memory or hours; refusal is immediate.
    QJsonObject backup = parse(vectors::backupSmall);
    for (const auto &[key, value] : {std::pair{"m", QJsonValue(4294967295.0)}, std::pair{"t", QJsonValue(1 << 30)},
                                     std::pair{"p", QJsonValue(64)}}) {
        // Each round starts from the valid backup and changes one cost, so the refusal can be put
        // down to that member alone.
        QJsonObject hostile = backup;
        QJsonObject kdf = hostile["kdf"_L1].toObject();
        kdf[QLatin1StringView(key)] = value;
        // toObject gave a copy, so the changed settings must be stored back or the backup would
        // stay valid.
        hostile["kdf"_L1] = kdf;
        EXPECT_EQ(failureOf([&] { unlockBackup(hostile, vectors::recoveryKey); }), u"unknown recovery settings"_s) << key;
    }
}

TEST(KeyBackup, UnlockChecksInItsOrder)
{
    const QJsonObject backup = parse(vectors::backupSmall);
    // Returns a copy of the valid backup with one member replaced, or removed when the value is
    // undefined.
    const auto with = [&](const char *key, const QJsonValue &value) {
        QJsonObject b = backup;
        if (value.isUndefined())
            b.remove(QLatin1StringView(key));
        else
            b[QLatin1StringView(key)] = value;
        return b;
    };
    struct Case {
        QJsonObject backup;
        QString key;
        QString outcome;
    };
    const QString key = vectors::recoveryKey;
    // Rows with two things wrong show which check comes first. Version 2 with a garbage key
    // reports the version; bad settings with a garbage key report the key, and the same settings
    // with a good key report the settings. "AAAA" decodes to three bytes, too few for a tag or a
    // nonce. A different nonce of the right length gives the same message as a wrong key, because
    // the tag fails to verify in both cases.
    const Case cases[] = {
        {with("v", 2), u"garbage"_s, u"unknown backup version"_s},
        {with("v", QJsonValue(QJsonValue::Undefined)), key, u"unknown backup version"_s},
        {with("kdf", u"argon2id"_s), key, u"data: \"kdf\" is missing or not an object"_s},
        {with("kdf", QJsonObject{{u"alg"_s, u"scrypt"_s}, {u"salt"_s, u""_s}}), u"garbage"_s, u"format: A recovery key has 24 letters and numbers."_s},
        {with("kdf", QJsonObject{{u"alg"_s, u"scrypt"_s}, {u"salt"_s, u""_s}}), key, u"unknown recovery settings"_s},
        {with("c", u"AAAA"_s), key, u"data: \"c\" is shorter than a tag"_s},
        {with("n", u"AAAA"_s), key, u"data: \"n\" is not 24 bytes"_s},
        {with("n", QJsonValue(QJsonValue::Undefined)), key, u"data: \"n\" is missing or not a text"_s},
        {with("n", u"ztvo9QIPHCk2Q1BdaneEkZ6ruMXS3-z6"_s), key, u"That recovery key does not match."_s},
        {backup, u"S6K0-DT7M-1EV8-N2FW-9P3G-XAQ5"_s, u"That recovery key does not match."_s},
        {backup, key.toLower(), u"(no error)"_s},
    };
    for (const Case &c : cases)
        EXPECT_EQ(failureOf([&] { unlockBackup(c.backup, c.key); }), c.outcome)
            << QJsonDocument(c.backup).toJson(QJsonDocument::Compact).constData();
}

TEST(KeyBackup, SealedContentThatIsNotKeysIsRefused)
{
    // A backup sealed the right way around the wrong content.
    const QByteArray salt(16, 's'), nonce(24, 'n');
    // The password is the recovery key without its hyphens, the normalised form. Deriving from the
    // grouped text would give another key, and the backups built here would not open.
    const QByteArray key = argon2id(QByteArray(vectors::recoveryKey).replace("-", ""), salt, testMemory, testIterations);
    const auto backupOf = [&](const QByteArray &content) {
        // The 64 and 1 must equal testMemory and testIterations, with which the key above was
        // derived; otherwise each case would end as a key that does not match. toBase64 keeps the
        // padding here, two signs for 16 salt bytes, and the reader has to accept it.
        QJsonObject kdf{{u"alg"_s, u"argon2id"_s}, {u"m"_s, 64}, {u"t"_s, 1}, {u"p"_s, 1},
                        {u"salt"_s, QString::fromLatin1(salt.toBase64(QByteArray::Base64UrlEncoding))}};
        // The label is passed as associated data, so it is not stored in the backup but must be
        // the same on opening.
        return QJsonObject{{u"v"_s, 1}, {u"kdf"_s, kdf}, {u"n"_s, QString::fromLatin1(nonce.toBase64(QByteArray::Base64UrlEncoding))},
                           {u"c"_s, QString::fromLatin1(aeadSeal(key, nonce, content, "zq-backup-v1").toBase64(QByteArray::Base64UrlEncoding))}};
    };
    // From here the decryption succeeds and the content itself is refused: a format version of 2,
    // then keys of three bytes, then bytes that are not UTF-8.
    EXPECT_EQ(failureOf([&] { unlockBackup(backupOf(R"({"v":2,"enc":"","sig":""})"), vectors::recoveryKey); }), u"unknown key format"_s);
    EXPECT_EQ(failureOf([&] { unlockBackup(backupOf(R"({"v":1,"enc":"AAAA","sig":"AAAA"})"), vectors::recoveryKey); }), u"bad key length"_s);
    EXPECT_EQ(failureOf([&] { unlockBackup(backupOf("\xff\xfe"), vectors::recoveryKey); }), u"data: the backed-up keys is not UTF-8"_s);
    // Sealed without the backup label: the label is part of what must match.
    QJsonObject unlabeled = backupOf("x");
    // The content is a valid set of keys and the key and nonce are right, so only the absent label
    // can cause the refusal.
    unlabeled["c"_L1] = QString::fromLatin1(aeadSeal(key, nonce, QByteArray(vectors::senderSerialized)).toBase64(QByteArray::Base64UrlEncoding));
    EXPECT_EQ(failureOf([&] { unlockBackup(unlabeled, vectors::recoveryKey); }), u"That recovery key does not match."_s);
    // The same construction around real keys opens, which shows that the refusals above come from
    // the content or the label.
    EXPECT_EQ(unlockBackup(backupOf(vectors::senderSerialized), vectors::recoveryKey).serialize(), vectors::senderSerialized);
}

TEST(KeyBackup, LockRefusesCostsThatCouldNeverBeOpened)
{
    const AccountKeys keys = AccountKeys::generate();
    // 262145 KiB is one more than reading accepts. On locking, the cost is the caller's own
    // choice, so it raises std::invalid_argument, where the same value read from a backup raises a
    // CryptoFailure.
    EXPECT_THROW(lockBackup(keys, vectors::recoveryKey, secureRandom(), 262145, 1), std::invalid_argument);
    EXPECT_EQ(failureOf([&] { lockBackup(keys, u"nope"_s, secureRandom(), testMemory, testIterations); }),
              u"format: A recovery key has 24 letters and numbers."_s);
}
