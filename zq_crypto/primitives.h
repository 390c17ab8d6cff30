#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <functional>
#include <optional>

// Thin wrappers over libsodium with byte-string inputs and outputs. Sizes that arrive from outside
// are checked by the callers with their own messages; a wrong size here is a programming error
// (std::invalid_argument), never an out-of-bounds read.
namespace zq {

inline constexpr qsizetype keyBytes = 32;       // X25519 and Ed25519 keys and seeds, AEAD keys
inline constexpr qsizetype nonceBytes = 24;     // XChaCha20-Poly1305 nonce
inline constexpr qsizetype tagBytes = 16;       // Poly1305 tag
inline constexpr qsizetype signatureBytes = 64; // Ed25519 signature

// Initialises libsodium once; safe to call from anywhere, any number of times.
void ensureSodium();

// Where keys, nonces and codes come from. Tests pass a fixed stream to check derivations against
// values computed elsewhere; everything else uses secureRandom().
using RandomSource = std::function<QByteArray(qsizetype count)>;
const RandomSource &secureRandom();
QByteArray randomBytes(qsizetype count);
// Draws count bytes from a source and insists it delivered exactly that many.
QByteArray draw(const RandomSource &random, qsizetype count);

QByteArray sha256(QByteArrayView data);
QByteArray hmacSha256(QByteArrayView key, QByteArrayView data);
// RFC 5869 with HMAC-SHA-256; an empty salt stands for 32 zero bytes. length ≤ 8160.
QByteArray hkdfSha256(QByteArrayView ikm, QByteArrayView salt, QByteArrayView info, qsizetype length = keyBytes);

struct X25519KeyPair {
    QByteArray privateKey; // the 32-byte seed; clamped on every use
    QByteArray publicKey;

    static X25519KeyPair fromSeed(QByteArrayView seed);
    static X25519KeyPair generate(const RandomSource &random = secureRandom());
};

// The shared secret; none when the peer key is not 32 bytes or is a low-order point (the secret
// would be all zeros, which anyone can compute).
std::optional<QByteArray> x25519(QByteArrayView privateKey, QByteArrayView peerPublicKey);

// XChaCha20-Poly1305 (IETF): ciphertext followed by the 16-byte tag.
QByteArray aeadSeal(QByteArrayView key, QByteArrayView nonce, QByteArrayView plaintext, QByteArrayView associatedData = {});
// None when the tag does not verify (or the input is shorter than a tag).
std::optional<QByteArray> aeadOpen(QByteArrayView key, QByteArrayView nonce, QByteArrayView sealed,
                                   QByteArrayView associatedData = {});

struct Ed25519KeyPair {
    QByteArray secretKey; // libsodium's 64-byte form: seed then public key
    QByteArray publicKey;

    static Ed25519KeyPair fromSeed(QByteArrayView seed);
    QByteArray sign(QByteArrayView message) const;
};
bool ed25519Verify(QByteArrayView publicKey, QByteArrayView message, QByteArrayView signature);

// Argon2id, version 0x13, parallelism 1, no secret and no associated data. The caller bounds the
// costs; here memoryKiB must lie in 8..4194304 and iterations in 1..2^32-1.
QByteArray argon2id(QByteArrayView password, QByteArrayView salt, quint32 memoryKiB, quint32 iterations,
                    qsizetype length = keyBytes);

} // namespace zq
