#include "zq_crypto/account_keys.h"
#include "zq_crypto/crypto_error.h"
#include "zq_crypto/safety_code.h"

#include "fixed_random.h"
#include "vectors.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

using namespace zq;
using namespace Qt::StringLiterals;

namespace {

template <typename Error, typename F>
QString failureOf(F &&f)
{
    try {
        f();
    } catch (const Error &e) {
        return e.message();
    }
    return u"(no error)"_s;
}

} // namespace

TEST(AccountKeys, DeriveTheKeysAndKidOfFixedSeeds)
{
    const AccountKeys sender = AccountKeys::generate(fixedRandom(1));
    EXPECT_EQ(sender.publicKeys().id(), vectors::senderKid);
    EXPECT_EQ(sender.serialize(), vectors::senderSerialized); // also the key order v, enc, sig
    EXPECT_EQ(AccountKeys::generate(fixedRandom(2)).publicKeys().id(), vectors::readerKid);
    EXPECT_EQ(sender.publicKeys().id().size(), 16);
}

TEST(AccountKeys, SerializedKeysComeBackWhole)
{
    const AccountKeys keys = AccountKeys::generate();
    const AccountKeys again = AccountKeys::deserialize(keys.serialize());
    EXPECT_EQ(again.encSeed(), keys.encSeed());
    EXPECT_EQ(again.sigSeed(), keys.sigSeed());
    EXPECT_EQ(again.publicKeys(), keys.publicKeys());
    EXPECT_NE(AccountKeys::generate().publicKeys(), keys.publicKeys());
}

TEST(AccountKeys, DeserializeRefusesOtherFormats)
{
    const QString seed = QString::fromLatin1(QByteArray(32, 'a').toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    const QString shortSeed = QString::fromLatin1(QByteArray(31, 'a').toBase64(QByteArray::Base64UrlEncoding));
    struct Case {
        QString text;
        QString failure;
    } failures[] = {
        {uR"({"v":2,"enc":"%1","sig":"%1"})"_s.arg(seed), u"unknown key format"_s},
        {uR"({"v":"1","enc":"%1","sig":"%1"})"_s.arg(seed), u"unknown key format"_s},
        {uR"({"enc":"%1","sig":"%1"})"_s.arg(seed), u"unknown key format"_s},
        {uR"({"v":1,"enc":"%1","sig":"%2"})"_s.arg(seed, shortSeed), u"bad key length"_s},
        {uR"({"v":1,"enc":"","sig":"%1"})"_s.arg(seed), u"bad key length"_s},
    };
    for (const Case &c : failures)
        EXPECT_EQ(failureOf<CryptoFailure>([&] { AccountKeys::deserialize(c.text); }), c.failure) << c.text.toStdString();
    for (const QString &malformed : {u"not json"_s, u"[1]"_s, uR"({"v":1,"enc":5,"sig":"%1"})"_s.arg(seed),
                                     uR"({"v":1,"enc":"a+b/","sig":"%1"})"_s.arg(seed), uR"({"v":1,"sig":"%1"})"_s.arg(seed)})
        EXPECT_THROW(AccountKeys::deserialize(malformed), CryptoDataError) << malformed.toStdString();
    EXPECT_THROW(AccountKeys::fromSeeds(QByteArray(32, 'x'), QByteArray(33, 'x')), CryptoFailure);
}

TEST(PublicKeys, JsonFormsKeepTheirKeyOrder)
{
    const PublicKeys keys = AccountKeys::generate(fixedRandom(1)).publicKeys();
    const QString json = QString::fromUtf8(keys.toJson().toJson());
    EXPECT_TRUE(QRegularExpression(u"^\\{\"enc\":\"[A-Za-z0-9_-]{43}\",\"sig\":\"[A-Za-z0-9_-]{43}\"\\}$"_s).match(json).hasMatch()) << json.toStdString();
    const QString published = QString::fromUtf8(keys.toPublishedJson().toJson());
    EXPECT_TRUE(published.startsWith(uR"({"kid":"G-8aNX1y_hKOtZzq","enc":")"_s)) << published.toStdString();
    EXPECT_EQ(PublicKeys::fromJson(QJsonDocument::fromJson(published.toUtf8()).object()), keys);
}

TEST(PublicKeys, FromJsonRefusesKeysThatAreNot32Bytes)
{
    const QString good = QString::fromLatin1(QByteArray(32, 'k').toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    const QString shorter = QString::fromLatin1(QByteArray(31, 'k').toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    const QString padded = QString::fromLatin1(QByteArray(32, 'k').toBase64(QByteArray::Base64UrlEncoding));
    EXPECT_EQ(failureOf<CryptoFailure>([&] { PublicKeys::fromJson({{u"enc"_s, good}, {u"sig"_s, shorter}}); }), u"bad public key length"_s);
    EXPECT_EQ(PublicKeys::fromJson({{u"enc"_s, padded}, {u"sig"_s, good}}).enc(), QByteArray(32, 'k'));
    EXPECT_THROW(PublicKeys::fromJson({{u"enc"_s, good}}), CryptoDataError);
    EXPECT_THROW(PublicKeys::fromJson({{u"enc"_s, good}, {u"sig"_s, u"***"_s}}), CryptoDataError);
}

TEST(PublicKeys, EqualKeysHashAlike)
{
    const PublicKeys a = AccountKeys::generate(fixedRandom(1)).publicKeys();
    const PublicKeys b(a.enc(), a.sig());
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    QSet<PublicKeys> set{a, b, AccountKeys::generate(fixedRandom(2)).publicKeys()};
    EXPECT_EQ(set.size(), 2);
    const QHash<QString, PublicKeys> directory{{u"A"_s, a}};
    EXPECT_TRUE(directory.value(u"B"_s).isNull());
    EXPECT_FALSE(directory.value(u"A"_s).isNull());
    EXPECT_EQ(qHash(PublicKeys()), qHash(PublicKeys()));
}

TEST(CryptoFailure, RendersWithItsName)
{
    const CryptoFailure failure(u"bad signature"_s);
    EXPECT_EQ(failure.toString(), u"CryptoFailure: bad signature"_s);
    EXPECT_STREQ(failure.what(), "CryptoFailure: bad signature");
    EXPECT_STREQ(CryptoFormatError(u"The code has 10 letters and numbers."_s).what(), "The code has 10 letters and numbers.");
}

TEST(SafetyCode, IsTheSameBothWaysAndMatchesAnIndependentComputation)
{
    const PublicKeys a = AccountKeys::generate(fixedRandom(1)).publicKeys();
    const PublicKeys b = AccountKeys::generate(fixedRandom(2)).publicKeys();
    EXPECT_EQ(safetyCode(a, b), vectors::safetyCode);
    EXPECT_EQ(safetyCode(b, a), vectors::safetyCode);

    const QRegularExpression shape(u"^\\d{5} \\d{5} \\d{5} \\d{5}\\n\\d{5} \\d{5} \\d{5} \\d{5}\\n\\d{5} \\d{5} \\d{5} \\d{5}$"_s);
    bool sawLeadingZero = false;
    for (int i = 0; i < 40; ++i) {
        const PublicKeys x = AccountKeys::generate().publicKeys(), y = AccountKeys::generate().publicKeys();
        const QString code = safetyCode(x, y);
        EXPECT_TRUE(shape.match(code).hasMatch()) << code.toStdString();
        EXPECT_EQ(code, safetyCode(y, x));
        EXPECT_NE(code, safetyCode(x, AccountKeys::generate().publicKeys()));
        sawLeadingZero = sawLeadingZero || QRegularExpression(u"(^|[ \\n])0"_s).match(code).hasMatch();
    }
    EXPECT_TRUE(sawLeadingZero); // groups below 10000 keep their zeros (p ≈ 0.99 per code)
    EXPECT_EQ(safetyCode(a, a), safetyCode(a, a));
}
