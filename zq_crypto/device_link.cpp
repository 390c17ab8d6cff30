/*
 * Moves account keys to a new device, sealed under a key that depends on both an X25519 exchange
 * and a short code. The new device calls LinkRequest::create and shows its code; the approving
 * device passes that code and the temporary public key to sendLink, and the resulting payload goes
 * into receive on the same LinkRequest. Both sides derive the key through linkKey, so its inputs
 * and their order must match.
 */
#include "zq_crypto/device_link.h"

#include "zq_core/encoding.h"
#include "zq_crypto/crypto_error.h"
#include "zq_crypto/json_fields_p.h"
#include "zq_crypto/labels.h"
#include "zq_crypto/normalize_p.h"

#include <sodium.h>

namespace zq {

using namespace Qt::StringLiterals;

namespace {

constexpr qsizetype linkCodeLength = 10;

QByteArray linkLabel()
{
    return QByteArray(labels::link.data(), static_cast<qsizetype>(labels::link.size()));
}

QString mismatch()
{
    return u"The link did not match. Try again with a new code."_s;
}

// The code and both public keys go into the derivation, so a different code, one-off key or
// temporary key gives another key and aeadOpen fails. The code must be in normal form, or two
// spellings of one code would lead to different keys.
QByteArray linkKey(const QByteArray &sharedSecret, const QString &normalCode, const QByteArray &epk,
                   const QByteArray &tempPub)
{
    return hkdfSha256(sharedSecret, normalCode.toUtf8(), linkLabel() + epk + tempPub);
}

} // namespace

QString normalizeLinkCode(const QString &typed)
{
    return detail::normalizeCode(typed, linkCodeLength, u"The code has 10 letters and numbers."_s);
}

QString linkLookup(const QString &code)
{
    // Normalising first lets the shown form with hyphens and a typed form without them lead to the
    // same lookup.
    const QString normal = normalizeLinkCode(code);
    return base64UrlEncode(sha256(linkLabel() + normal.toUtf8()).left(18));
}

LinkRequest::LinkRequest(X25519KeyPair keyPair, QString code) : _keyPair(std::move(keyPair)), _code(std::move(code)) {}

LinkRequest LinkRequest::create(const RandomSource &random)
{
    X25519KeyPair pair = X25519KeyPair::generate(random);
    const QString code = detail::groupCode(detail::codeFromBytes(draw(random, linkCodeLength)), {4, 4, 2});
    return LinkRequest(std::move(pair), code);
}

QString LinkRequest::publicKeyText() const
{
    return base64UrlEncode(_keyPair.publicKey);
}

QString LinkRequest::lookup() const
{
    return linkLookup(_code);
}

AccountKeys LinkRequest::receive(const QJsonObject &payload) const
{
    QByteArray plaintext;
    try {
        const QByteArray epk = detail::bytesField(payload, "epk"_L1);
        const QByteArray nonce = detail::bytesField(payload, "n"_L1);
        const QByteArray sealed = detail::bytesField(payload, "c"_L1);
        // Lengths are checked before any key work, and a wrong one gives the same message as a
        // wrong code.
        if (epk.size() != keyBytes || nonce.size() != nonceBytes || sealed.size() < tagBytes)
            throw CryptoFailure(mismatch());
        auto shared = x25519(_keyPair.privateKey, epk);
        if (!shared)
            throw CryptoFailure(mismatch());
        QByteArray key = linkKey(*shared, normalizeLinkCode(_code), epk, _keyPair.publicKey);
        sodium_memzero(shared->data(), static_cast<size_t>(shared->size()));
        auto opened = aeadOpen(key, nonce, sealed);
        sodium_memzero(key.data(), static_cast<size_t>(key.size()));
        if (!opened)
            throw CryptoFailure(mismatch());
        plaintext = *opened;
    } catch (const CryptoDataError &) {
        // A malformed payload is as useless as a foreign one; the user needs a new code either way.
        throw CryptoFailure(mismatch());
    }
    // A separate try: the seal has already opened, so unreadable contents are reported as an
    // unknown format rather than as a mismatch. A CryptoFailure from deserialize, such as a bad
    // key length, passes through unchanged.
    try {
        const AccountKeys keys = AccountKeys::deserialize(detail::decodeUtf8(plaintext, "the linked keys"_L1));
        sodium_memzero(plaintext.data(), static_cast<size_t>(plaintext.size()));
        return keys;
    } catch (const CryptoDataError &) {
        throw CryptoFailure(u"unknown key format"_s);
    }
}

OrderedJson sendLink(const AccountKeys &keys, const QString &code, const QString &tempPub, const RandomSource &random)
{
    const auto decoded = base64UrlDecode(tempPub);
    if (!decoded || decoded->size() != keyBytes)
        throw CryptoFailure(u"bad link key"_s);
    const QString normalCode = normalizeLinkCode(code);
    // A fresh pair for each call. Only its public half travels, as epk, and the receiver combines
    // that with its own private key to reach the same secret.
    const X25519KeyPair oneOff = X25519KeyPair::generate(random);
    auto shared = x25519(oneOff.privateKey, *decoded);
    if (!shared) // a low-order key would seal the account keys under a secret anyone can compute
        throw CryptoFailure(u"bad link key"_s);
    QByteArray key = linkKey(*shared, normalCode, oneOff.publicKey, *decoded);
    sodium_memzero(shared->data(), static_cast<size_t>(shared->size()));
    const QByteArray nonce = draw(random, nonceBytes);
    const QByteArray sealed = aeadSeal(key, nonce, keys.serialize().toUtf8());
    sodium_memzero(key.data(), static_cast<size_t>(key.size()));
    return OrderedJson::object({{u"epk"_s, base64UrlEncode(oneOff.publicKey)}, {u"n"_s, base64UrlEncode(nonce)}, {u"c"_s, base64UrlEncode(sealed)}});
}

} // namespace zq
