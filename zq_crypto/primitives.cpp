/*
 * Wraps libsodium's hashing, key agreement, sealing, signing and password stretching in functions
 * that take byte views and return QByteArray. Sizes are checked before a pointer reaches the C
 * library, which reads fixed lengths without knowing the buffer's size. Wrong sizes in the
 * caller's own keys, nonces and salts throw, while a bad peer key, sealed text or signature comes
 * back as an empty optional or false. Randomness comes in through a RandomSource, so key
 * generation and other draws can be fed from a chosen source.
 */
#include "zq_crypto/primitives.h"

#include <sodium.h>

#include <stdexcept>

namespace zq {

namespace {

const unsigned char *bytes(QByteArrayView view)
{
    return reinterpret_cast<const unsigned char *>(view.data());
}

// Chosen for a non-const QByteArray, that is for output buffers and keys held in local pairs. The
// non-const data() detaches, so a write never reaches another array sharing the storage.
unsigned char *bytes(QByteArray &array)
{
    return reinterpret_cast<unsigned char *>(array.data());
}

void requireSize(QByteArrayView view, qsizetype size, const char *what)
{
    if (view.size() != size)
        throw std::invalid_argument(what);
}

} // namespace

void ensureSodium()
{
    // sodium_init returns 0 the first time and 1 when it was already initialised, so both count as
    // ready. The static runs it once, even with several threads, and a failure is remembered: each
    // later call throws again.
    static const bool ready = [] { return sodium_init() >= 0; }();
    if (!ready)
        throw std::runtime_error("libsodium could not be initialised");
}

const RandomSource &secureRandom()
{
    static const RandomSource source = [](qsizetype count) { return randomBytes(count); };
    return source;
}

QByteArray randomBytes(qsizetype count)
{
    ensureSodium();
    QByteArray out(count, Qt::Uninitialized);
    randombytes_buf(out.data(), static_cast<size_t>(count));
    return out;
}

QByteArray draw(const RandomSource &random, qsizetype count)
{
    QByteArray out = random(count);
    // A short result would otherwise turn into a weak or wrongly sized key, salt or nonce.
    if (out.size() != count)
        throw std::logic_error("random source gave the wrong number of bytes");
    return out;
}

QByteArray sha256(QByteArrayView data)
{
    ensureSodium();
    QByteArray out(crypto_hash_sha256_BYTES, Qt::Uninitialized);
    crypto_hash_sha256(bytes(out), bytes(data), static_cast<unsigned long long>(data.size()));
    return out;
}

QByteArray hmacSha256(QByteArrayView key, QByteArrayView data)
{
    ensureSodium();
    crypto_auth_hmacsha256_state state;
    // The init/update/final form takes a key of any length, which hkdfSha256 needs because its
    // salt is used as the key here.
    crypto_auth_hmacsha256_init(&state, bytes(key), static_cast<size_t>(key.size()));
    crypto_auth_hmacsha256_update(&state, bytes(data), static_cast<unsigned long long>(data.size()));
    QByteArray out(crypto_auth_hmacsha256_BYTES, Qt::Uninitialized);
    crypto_auth_hmacsha256_final(&state, bytes(out));
    sodium_memzero(&state, sizeof state);
    return out;
}

// Extracts a pseudorandom key from ikm with the salt as HMAC key, then expands it in 32-byte
// blocks. Each block hashes the previous block, info and a counter byte. For length 42 the loop
// runs twice, giving 64 bytes that are cut to 42.
QByteArray hkdfSha256(QByteArrayView ikm, QByteArrayView salt, QByteArrayView info, qsizetype length)
{
    constexpr qsizetype hashLen = crypto_auth_hmacsha256_BYTES;
    // The counter is one byte starting at 1, so 255 blocks, or 8160 bytes, is the most it can
    // number without repeating.
    if (length < 0 || length > 255 * hashLen)
        throw std::invalid_argument("hkdf length");
    const QByteArray zeroSalt(hashLen, '\0');
    QByteArray prk = hmacSha256(salt.isEmpty() ? QByteArrayView(zeroSalt) : salt, ikm);

    QByteArray okm;
    okm.reserve(length);
    QByteArray block;
    for (unsigned char counter = 1; okm.size() < length; ++counter) {
        // On the first round block is still empty, so the input is just info and the byte 1.
        QByteArray input = block;
        input.append(info.data(), info.size());
        input.append(static_cast<char>(counter));
        block = hmacSha256(prk, input);
        okm.append(block);
    }
    sodium_memzero(prk.data(), static_cast<size_t>(prk.size()));
    sodium_memzero(block.data(), static_cast<size_t>(block.size()));
    okm.truncate(length);
    return okm;
}

X25519KeyPair X25519KeyPair::fromSeed(QByteArrayView seed)
{
    requireSize(seed, keyBytes, "x25519 seed");
    ensureSodium();
    X25519KeyPair pair;
    // The seed is kept as given; libsodium clamps the scalar itself whenever it multiplies, so the
    // stored bytes can equal the seed.
    pair.privateKey = seed.toByteArray();
    pair.publicKey = QByteArray(crypto_scalarmult_BYTES, Qt::Uninitialized);
    crypto_scalarmult_base(bytes(pair.publicKey), bytes(pair.privateKey));
    return pair;
}

X25519KeyPair X25519KeyPair::generate(const RandomSource &random)
{
    return fromSeed(draw(random, keyBytes));
}

std::optional<QByteArray> x25519(QByteArrayView privateKey, QByteArrayView peerPublicKey)
{
    requireSize(privateKey, keyBytes, "x25519 private key");
    // The peer's key may come from outside, so a wrong size is an ordinary failure here and not an
    // exception as for the private key.
    if (peerPublicKey.size() != keyBytes)
        return std::nullopt;
    ensureSodium();
    QByteArray out(crypto_scalarmult_BYTES, Qt::Uninitialized);
    // Non-zero means the shared result was all zeros, as happens with a low-order peer point; such
    // a secret would not depend on the private key.
    if (crypto_scalarmult(bytes(out), bytes(privateKey), bytes(peerPublicKey)) != 0)
        return std::nullopt;
    return out;
}

// Returns the ciphertext with the 16-byte tag at its end, so 100 bytes of plaintext give 116. The
// associated data is authenticated but not included. A nonce must not be used twice with the same
// key.
QByteArray aeadSeal(QByteArrayView key, QByteArrayView nonce, QByteArrayView plaintext, QByteArrayView associatedData)
{
    requireSize(key, crypto_aead_xchacha20poly1305_ietf_KEYBYTES, "aead key");
    requireSize(nonce, crypto_aead_xchacha20poly1305_ietf_NPUBBYTES, "aead nonce");
    ensureSodium();
    QByteArray out(plaintext.size() + crypto_aead_xchacha20poly1305_ietf_ABYTES, Qt::Uninitialized);
    unsigned long long written = 0;
    crypto_aead_xchacha20poly1305_ietf_encrypt(bytes(out), &written, bytes(plaintext),
                                               static_cast<unsigned long long>(plaintext.size()),
                                               bytes(associatedData),
                                               static_cast<unsigned long long>(associatedData.size()), nullptr,
                                               bytes(nonce), bytes(key));
    out.truncate(static_cast<qsizetype>(written));
    return out;
}

std::optional<QByteArray> aeadOpen(QByteArrayView key, QByteArrayView nonce, QByteArrayView sealed,
                                   QByteArrayView associatedData)
{
    requireSize(key, crypto_aead_xchacha20poly1305_ietf_KEYBYTES, "aead key");
    requireSize(nonce, crypto_aead_xchacha20poly1305_ietf_NPUBBYTES, "aead nonce");
    // Keeps the subtraction below from going negative. Exactly 16 bytes is valid: it opens to an
    // empty plaintext, which is a present value and not nullopt.
    if (sealed.size() < crypto_aead_xchacha20poly1305_ietf_ABYTES)
        return std::nullopt;
    ensureSodium();
    QByteArray out(sealed.size() - crypto_aead_xchacha20poly1305_ietf_ABYTES, Qt::Uninitialized);
    unsigned long long written = 0;
    // Fails when the key, nonce, associated data or any sealed byte differs from sealing; the
    // result does not say which.
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(bytes(out), &written, nullptr, bytes(sealed),
                                                   static_cast<unsigned long long>(sealed.size()),
                                                   bytes(associatedData),
                                                   static_cast<unsigned long long>(associatedData.size()),
                                                   bytes(nonce), bytes(key))
        != 0)
        return std::nullopt;
    out.truncate(static_cast<qsizetype>(written));
    return out;
}

Ed25519KeyPair Ed25519KeyPair::fromSeed(QByteArrayView seed)
{
    requireSize(seed, crypto_sign_SEEDBYTES, "ed25519 seed");
    ensureSodium();
    Ed25519KeyPair pair;
    // libsodium's secret key is 64 bytes, the 32-byte seed followed by the public key, so sign
    // needs no separate public key.
    pair.secretKey = QByteArray(crypto_sign_SECRETKEYBYTES, Qt::Uninitialized);
    pair.publicKey = QByteArray(crypto_sign_PUBLICKEYBYTES, Qt::Uninitialized);
    crypto_sign_seed_keypair(bytes(pair.publicKey), bytes(pair.secretKey), bytes(seed));
    return pair;
}

QByteArray Ed25519KeyPair::sign(QByteArrayView message) const
{
    requireSize(secretKey, crypto_sign_SECRETKEYBYTES, "ed25519 secret key");
    QByteArray out(crypto_sign_BYTES, Qt::Uninitialized);
    // The length pointer is null because a detached signature is always 64 bytes.
    crypto_sign_detached(bytes(out), nullptr, bytes(message), static_cast<unsigned long long>(message.size()),
                         bytes(secretKey));
    return out;
}

bool ed25519Verify(QByteArrayView publicKey, QByteArrayView message, QByteArrayView signature)
{
    // Wrong sizes count as a failed verification, so callers handle malformed and forged
    // signatures the same way.
    if (publicKey.size() != crypto_sign_PUBLICKEYBYTES || signature.size() != crypto_sign_BYTES)
        return false;
    ensureSodium();
    return crypto_sign_verify_detached(bytes(signature), bytes(message),
                                       static_cast<unsigned long long>(message.size()), bytes(publicKey))
        == 0;
}

QByteArray argon2id(QByteArrayView password, QByteArrayView salt, quint32 memoryKiB, quint32 iterations,
                    qsizetype length)
{
    requireSize(salt, crypto_pwhash_argon2id_SALTBYTES, "argon2id salt");
    // 8 KiB is Argon2's floor for one lane and 4194304 KiB is 4 GiB. These limits are wider than
    // those in BackupKdf, which a backup has to meet first.
    if (memoryKiB < 8 || memoryKiB > 4194304 || iterations < 1 || length < 16)
        throw std::invalid_argument("argon2id costs");
    ensureSodium();
    QByteArray out(length, Qt::Uninitialized);
    // libsodium wants the memory in bytes: 19456 KiB becomes 19922944. The cast to size_t comes
    // before the multiplication because 4194304 * 1024 is 2^32 and would wrap to 0 in 32 bits.
    if (crypto_pwhash_argon2id(bytes(out), static_cast<unsigned long long>(length), password.data(),
                               static_cast<unsigned long long>(password.size()), bytes(salt), iterations,
                               static_cast<size_t>(memoryKiB) * 1024u, crypto_pwhash_argon2id_ALG_ARGON2ID13)
        != 0)
        throw std::runtime_error("argon2id ran out of memory");
    return out;
}

} // namespace zq
