/*
 * Checks both ends of a device link against fixed vectors and with fresh random keys. A
 * LinkRequest supplies a code, a temporary public key and a lookup; sendLink seals account keys
 * for that code and key, and receive on the same request opens the result. Payloads go through
 * JSON text between the two ends. Refusals are compared as text, so the tests pin the wording as
 * well as the kind of exception.
 */
#include "zq_crypto/crypto_error.h"
#include "zq_crypto/device_link.h"

#include "zq_core/encoding.h"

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

// The prefix tells the exception types apart, and CryptoFailure has none. Other exception types
// pass through and fail the test.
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

const QString mismatch = u"The link did not match. Try again with a new code."_s;

} // namespace

TEST(DeviceLink, RequestsShowAGroupedCodeAndATemporaryKey)
{
    // Code and key come from one predictable stream, so a change in the amount or order of what
    // create draws changes these values.
    const LinkRequest fixed = LinkRequest::create(fixedRandom(6));
    EXPECT_EQ(fixed.code(), vectors::linkCode);
    EXPECT_EQ(fixed.publicKeyText(), vectors::linkTempPub);
    EXPECT_EQ(fixed.lookup(), vectors::linkLookup);

    // The alphabet has 32 characters: the digits and the letters without I, L, O and U.
    const QRegularExpression shape(u"^[0-9A-HJKMNP-TV-Z]{4}-[0-9A-HJKMNP-TV-Z]{4}-[0-9A-HJKMNP-TV-Z]{2}$"_s);
    for (int i = 0; i < 20; ++i) {
        const LinkRequest request = LinkRequest::create();
        EXPECT_TRUE(shape.match(request.code()).hasMatch()) << request.code().toStdString();
        // 32 bytes are 256 bits, which take 43 base64url characters without padding.
        EXPECT_EQ(request.publicKeyText().size(), 43);
        EXPECT_EQ(request.lookup().size(), 24);
    }
}

TEST(DeviceLink, CodesTypedAnyWayGiveTheSameLookup)
{
    for (const QString &typed : {u"3GXA-Q4HY-BR"_s, u"3gxa-q4hy-br"_s, u"3GXAQ4HYBR"_s, u" 3gxa q4hy br "_s, u"3-G-X-A-Q-4-H-Y-B-R"_s})
        EXPECT_EQ(linkLookup(typed), vectors::linkLookup) << typed.toStdString();
    // The letter o reads as 0, and i and l read as 1, so "o1il" becomes "0111".
    EXPECT_EQ(normalizeLinkCode(u"o1il-abcd-ef"_s), u"0111ABCDEF"_s);
    // In turn: nine characters, eleven, a U (outside the alphabet and not mapped to a digit),
    // nothing at all, and underscores, which are not skipped as hyphens and spaces are.
    for (const QString &bad : {u"3GXA-Q4HY-B"_s, u"3GXA-Q4HY-BRR"_s, u"3GXA-Q4HY-BU"_s, u""_s, u"3GXA_Q4HY_BR"_s})
        EXPECT_EQ(failureOf([&] { linkLookup(bad); }), u"format: The code has 10 letters and numbers."_s) << bad.toStdString();
}

TEST(DeviceLink, PayloadMatchesTheFixedVectorAndOpens)
{
    const AccountKeys keys = AccountKeys::generate(fixedRandom(1));
    const QByteArray payload = sendLink(keys, u"3gxa q4hy br"_s, vectors::linkTempPub, fixedRandom(7)).toJson();
    EXPECT_EQ(payload, QByteArray(vectors::linkPayload)); // also the key order epk, n, c
    // Seed 6 rebuilds the request whose code and temporary key the payload was sealed for; a
    // request from another seed could not open it.
    const LinkRequest request = LinkRequest::create(fixedRandom(6));
    EXPECT_EQ(request.receive(parse(payload)).serialize(), vectors::senderSerialized);
}

TEST(DeviceLink, RoundTripWithTheCodeTypedInVariants)
{
    const AccountKeys keys = AccountKeys::generate();
    const LinkRequest request = LinkRequest::create();
    // Generated codes contain no O or I, so each o or i put in here stands for exactly one digit
    // and must be read back as it.
    QString typed = request.code().toLower().remove(u'-');
    typed.replace(u'0', u'o').replace(u'1', u'i');
    for (const QString &code : {request.code(), typed, u"  "_s + request.code().toLower() + u" "_s}) {
        const AccountKeys received = request.receive(parse(sendLink(keys, code, request.publicKeyText()).toJson()));
        EXPECT_EQ(received.publicKeys(), keys.publicKeys());
        EXPECT_EQ(received.serialize(), keys.serialize());
        EXPECT_EQ(linkLookup(code), request.lookup());
    }
}

TEST(DeviceLink, ForeignOrBrokenPayloadsDoNotMatch)
{
    const AccountKeys keys = AccountKeys::generate();
    const LinkRequest request = LinkRequest::create();
    const LinkRequest other = LinkRequest::create();
    const QJsonObject good = parse(sendLink(keys, request.code(), request.publicKeyText()).toJson());
    const auto with = [&](const char *key, const QJsonValue &value) {
        QJsonObject p = good;
        if (value.isUndefined())
            p.remove(QLatin1StringView(key));
        else
            p[QLatin1StringView(key)] = value;
        return p;
    };
    // The other value covers the remote chance that the random code is itself all zeros.
    const QString wrongCode = request.code() == u"0000-0000-00"_s ? u"1111-1111-11"_s : u"0000-0000-00"_s;
    struct Case {
        const char *name;
        QJsonObject payload;
        const LinkRequest *request;
        QString outcome;
    };
    // Malformed members give the same message as a wrong code or key, not a data error. The short
    // c has 15 bytes, one less than a tag. The good payload comes last and goes to the request
    // that has just refused the others, so it also shows that a refusal leaves the request usable.
    const Case cases[] = {
        {"sealed for another code", parse(sendLink(keys, wrongCode, request.publicKeyText()).toJson()), &request, mismatch},
        {"sealed for another key", parse(sendLink(keys, request.code(), other.publicKeyText()).toJson()), &request, mismatch},
        {"opened by another request", good, &other, mismatch},
        {"changed c", with("c", QString(good["c"_L1].toString()).replace(3, 1, good["c"_L1].toString()[3] == u'A' ? u"B"_s : u"A"_s)), &request, mismatch},
        {"changed n", with("n", base64UrlEncode(QByteArray(24, 'n'))), &request, mismatch},
        {"changed epk", with("epk", LinkRequest::create().publicKeyText()), &request, mismatch},
        {"low-order epk", with("epk", base64UrlEncode(QByteArray(32, '\0'))), &request, mismatch},
        {"short epk", with("epk", base64UrlEncode(QByteArray(31, 'e'))), &request, mismatch},
        {"missing c", with("c", QJsonValue(QJsonValue::Undefined)), &request, mismatch},
        {"c not text", with("c", 5), &request, mismatch},
        {"n not base64", with("n", u"%%%"_s), &request, mismatch},
        {"short c", with("c", base64UrlEncode(QByteArray(15, 'c'))), &request, mismatch},
        {"good", good, &request, u"(no error)"_s},
    };
    for (const Case &c : cases)
        EXPECT_EQ(failureOf([&] { c.request->receive(c.payload); }), c.outcome) << c.name;
}

TEST(DeviceLink, SendLinkNeedsAUsableTemporaryKeyAndCode)
{
    const AccountKeys keys = AccountKeys::generate();
    const LinkRequest request = LinkRequest::create();
    // One byte too few, one too many, empty, not base64url, and a key of the right length that is
    // a low-order point and so yields no shared secret.
    for (const QString &bad : {base64UrlEncode(QByteArray(31, 'k')), base64UrlEncode(QByteArray(33, 'k')), u""_s,
                               u"not a key!"_s, base64UrlEncode(QByteArray(32, '\0'))})
        EXPECT_EQ(failureOf([&] { sendLink(keys, request.code(), bad); }), u"bad link key"_s) << bad.toStdString();
    EXPECT_EQ(failureOf([&] { sendLink(keys, u"12345"_s, request.publicKeyText()); }), u"format: The code has 10 letters and numbers."_s);
}
