#include "zq_crypto/primitives.h"

#include "fixed_random.h"

#include <gtest/gtest.h>

#include <QSet>

using namespace zq;

// RFC 5869, appendix A, the three SHA-256 cases.
TEST(Hkdf, MatchesRfc5869Vectors)
{
    QByteArray ikm2, salt2, info2;
    for (int i = 0; i < 80; ++i) {
        ikm2 += static_cast<char>(i);
        salt2 += static_cast<char>(0x60 + i);
        info2 += static_cast<char>(0xb0 + i);
    }
    struct Case {
        QByteArray ikm, salt, info;
        int length;
        QByteArray okm;
    } cases[] = {
        {QByteArray(22, '\x0b'), hex("000102030405060708090a0b0c"), hex("f0f1f2f3f4f5f6f7f8f9"), 42,
         hex("3cb25f25faacd57a90434f64d0362f2a2d2d0a90cf1a5a4c5db02d56ecc4c5bf34007208d5b887185865")},
        {ikm2, salt2, info2, 82,
         hex("b11e398dc80327a1c8e7f78c596a49344f012eda2d4efad8a050cc4c19afa97c59045a99cac7827271cb41c65e590e09da32756"
             "00c2f09b8367793a9aca3db71cc30c58179ec3e87c14c01d5c1f3434f1d87")},
        {QByteArray(22, '\x0b'), {}, {}, 42,
         hex("8da4e775a563c18f715f802a063c5a31b8a11f5c5ee1879ec3454e5f3c738d2d9d201395faa4b61a96c8")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(hkdfSha256(c.ikm, c.salt, c.info, c.length).toHex(), c.okm.toHex());
    EXPECT_EQ(hkdfSha256(cases[0].ikm, cases[0].salt, cases[0].info).size(), 32);
}

TEST(Primitives, X25519AgreesAndRefusesLowOrderPoints)
{
    const auto a = X25519KeyPair::generate();
    const auto b = X25519KeyPair::generate();
    EXPECT_EQ(x25519(a.privateKey, b.publicKey), x25519(b.privateKey, a.publicKey));
    EXPECT_FALSE(x25519(a.privateKey, QByteArray(32, '\0')).has_value());               // the identity
    EXPECT_FALSE(x25519(a.privateKey, hex("0100000000000000000000000000000000000000000000000000000000000000")));
    EXPECT_FALSE(x25519(a.privateKey, QByteArray(31, '\x09')).has_value());
}

TEST(Primitives, AeadOpensOnlyWhatItSealed)
{
    const QByteArray key = randomBytes(32), nonce = randomBytes(24);
    const QByteArray sealed = aeadSeal(key, nonce, "moment", "ad");
    EXPECT_EQ(sealed.size(), 6 + 16);
    EXPECT_EQ(aeadOpen(key, nonce, sealed, "ad"), QByteArray("moment"));
    EXPECT_FALSE(aeadOpen(key, nonce, sealed, "other").has_value());
    EXPECT_FALSE(aeadOpen(key, nonce, sealed.left(15), "ad").has_value());
    EXPECT_THROW(aeadSeal(key.left(31), nonce, "x"), std::invalid_argument);
}

TEST(Primitives, RandomBytesAreFreshAndFixedStreamsRepeat)
{
    QSet<QByteArray> seen;
    for (int i = 0; i < 50; ++i)
        seen.insert(randomBytes(16));
    EXPECT_EQ(seen.size(), 50);
    EXPECT_EQ(randomBytes(0).size(), 0);
    const RandomSource a = fixedRandom(9), b = fixedRandom(9);
    const QByteArray first = a(5);
    EXPECT_EQ(first + a(7), b(12));
    EXPECT_THROW(draw([](qsizetype) { return QByteArray(3, 'x'); }, 4), std::logic_error);
}

TEST(Primitives, Ed25519SignsAndVerifies)
{
    const auto pair = Ed25519KeyPair::fromSeed(QByteArray(32, '\x07'));
    const QByteArray signature = pair.sign("text");
    EXPECT_EQ(signature.size(), 64);
    EXPECT_TRUE(ed25519Verify(pair.publicKey, "text", signature));
    EXPECT_FALSE(ed25519Verify(pair.publicKey, "text!", signature));
    EXPECT_FALSE(ed25519Verify(pair.publicKey, "text", signature.left(63)));
}
