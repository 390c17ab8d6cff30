#pragma once

#include "zq_core/ordered_json.h"
#include "zq_crypto/primitives.h"

#include <QByteArray>
#include <QHashFunctions>
#include <QJsonObject>
#include <QString>

namespace zq {

// The published half of an account's keys: X25519 "enc" and Ed25519 "sig", 32 bytes each.
class PublicKeys {
public:
    PublicKeys() = default; // null: no keys (for containers); seals and verifies nothing
    // CryptoFailure "bad public key length" unless both are 32 bytes.
    PublicKeys(QByteArray enc, QByteArray sig);

    // {"enc", "sig"} as base64url; other members (such as a "kid") are ignored.
    static PublicKeys fromJson(const QJsonObject &json);
    OrderedJson toJson() const;            // {"enc","sig"}
    OrderedJson toPublishedJson() const;   // {"kid","enc","sig"}, the body that publishes them

    bool isNull() const { return _enc.isEmpty(); }
    const QByteArray &enc() const { return _enc; }
    const QByteArray &sig() const { return _sig; }
    // The kid: the first 12 bytes of SHA-256 over enc then sig, base64url (16 characters).
    const QString &id() const { return _id; }

    friend bool operator==(const PublicKeys &a, const PublicKeys &b) { return a._enc == b._enc && a._sig == b._sig; }

private:
    QByteArray _enc;
    QByteArray _sig;
    QString _id;
};

inline size_t qHash(const PublicKeys &keys, size_t seed = 0) noexcept
{
    if (keys.isNull())
        return ::qHash(0, seed);
    return qHashMulti(seed, keys.enc().size(), static_cast<uchar>(keys.enc().at(0)), static_cast<uchar>(keys.sig().at(0)));
}

// The long-term keys of one account, shared by all of its devices.
class AccountKeys {
public:
    // Two fresh seeds, the encryption seed drawn first.
    static AccountKeys generate(const RandomSource &random = secureRandom());
    // CryptoFailure "bad key length" unless both seeds are 32 bytes.
    static AccountKeys fromSeeds(QByteArrayView encSeed, QByteArrayView sigSeed);

    // {"v":1,"enc":…,"sig":…}: the form kept in the keychain, the key backup and a device link.
    QString serialize() const;
    // CryptoFailure "unknown key format" (v is not 1) or "bad key length"; CryptoDataError when the
    // text is not such an object.
    static AccountKeys deserialize(const QString &text);

    const QByteArray &encSeed() const { return _encSeed; }
    const QByteArray &sigSeed() const { return _sigSeed; }
    const PublicKeys &publicKeys() const { return _publicKeys; }

    // Ed25519 signature with the account's signing key.
    QByteArray sign(QByteArrayView message) const;

private:
    AccountKeys(QByteArray encSeed, QByteArray sigSeed, PublicKeys publicKeys, QByteArray signingKey);

    QByteArray _encSeed;
    QByteArray _sigSeed;
    PublicKeys _publicKeys;
    QByteArray _signingKey; // libsodium's 64-byte secret key, kept to avoid re-deriving per signature
};

} // namespace zq
