/*
 * Turns two 32-byte seeds into an account's key pairs and converts the keys to and from JSON. Both
 * generate and deserialize end in fromSeeds, which checks the lengths and derives the public
 * halves and the signing key. The PublicKeys constructor computes the id, so it follows from the
 * key bytes.
 */
#include "zq_crypto/account_keys.h"

#include "zq_core/encoding.h"
#include "zq_crypto/crypto_error.h"
#include "zq_crypto/json_fields_p.h"

namespace zq {

using namespace Qt::StringLiterals;

PublicKeys::PublicKeys(QByteArray enc, QByteArray sig) : _enc(std::move(enc)), _sig(std::move(sig))
{
    if (_enc.size() != keyBytes || _sig.size() != keyBytes)
        throw CryptoFailure(u"bad public key length"_s);
    // Both parts have a fixed length, so the joined bytes split in one way only and two different
    // pairs never hash the same input.
    _id = base64UrlEncode(sha256(_enc + _sig).left(12));
}

PublicKeys PublicKeys::fromJson(const QJsonObject &json)
{
    // The constructor computes the id again, so a kid in the JSON has no influence on it.
    return PublicKeys(detail::bytesField(json, "enc"_L1), detail::bytesField(json, "sig"_L1));
}

OrderedJson PublicKeys::toJson() const
{
    return OrderedJson::object({{u"enc"_s, base64UrlEncode(_enc)}, {u"sig"_s, base64UrlEncode(_sig)}});
}

OrderedJson PublicKeys::toPublishedJson() const
{
    return OrderedJson::object({{u"kid"_s, _id}, {u"enc"_s, base64UrlEncode(_enc)}, {u"sig"_s, base64UrlEncode(_sig)}});
}

AccountKeys::AccountKeys(QByteArray encSeed, QByteArray sigSeed, PublicKeys publicKeys, QByteArray signingKey)
    : _encSeed(std::move(encSeed))
    , _sigSeed(std::move(sigSeed))
    , _publicKeys(std::move(publicKeys))
    , _signingKey(std::move(signingKey))
{
}

AccountKeys AccountKeys::generate(const RandomSource &random)
{
    const QByteArray enc = draw(random, keyBytes);
    const QByteArray sig = draw(random, keyBytes);
    return fromSeeds(enc, sig);
}

AccountKeys AccountKeys::fromSeeds(QByteArrayView encSeed, QByteArrayView sigSeed)
{
    if (encSeed.size() != keyBytes || sigSeed.size() != keyBytes)
        throw CryptoFailure(u"bad key length"_s);
    const X25519KeyPair enc = X25519KeyPair::fromSeed(encSeed);
    const Ed25519KeyPair sig = Ed25519KeyPair::fromSeed(sigSeed);
    return AccountKeys(encSeed.toByteArray(), sigSeed.toByteArray(), PublicKeys(enc.publicKey, sig.publicKey),
                       sig.secretKey);
}

QString AccountKeys::serialize() const
{
    // The seeds are enough: deserialize derives the public keys and the signing key from them
    // again.
    return OrderedJson::object({{u"v"_s, 1}, {u"enc"_s, base64UrlEncode(_encSeed)}, {u"sig"_s, base64UrlEncode(_sigSeed)}})
        .toJsonString();
}

AccountKeys AccountKeys::deserialize(const QString &text)
{
    const QJsonObject json = detail::parseObject(text.toUtf8(), "account keys"_L1);
    // The version is checked before the fields, so an unknown format is reported as such even when
    // enc or sig is absent.
    if (!detail::isVersionOne(json.value("v"_L1)))
        throw CryptoFailure(u"unknown key format"_s);
    const QByteArray enc = detail::bytesField(json, "enc"_L1);
    const QByteArray sig = detail::bytesField(json, "sig"_L1);
    return fromSeeds(enc, sig);
}

QByteArray AccountKeys::sign(QByteArrayView message) const
{
    return Ed25519KeyPair{_signingKey, _publicKeys.sig()}.sign(message);
}

} // namespace zq
