/*
 * Locks account keys under a recovery key and unlocks them again. lockBackup normalises the typed
 * key, stretches it with Argon2id under a fresh salt and seals the serialised keys with the
 * result; the costs, salt and nonce travel in the JSON beside the ciphertext. unlockBackup reads
 * those values back, bounds them, derives the same key and opens the ciphertext. Both directions
 * must agree on the normal form of the key, the costs and the backup label, or the tag will not
 * verify.
 */
#include "zq_crypto/key_backup.h"

#include "zq_core/encoding.h"
#include "zq_crypto/crypto_error.h"
#include "zq_crypto/json_fields_p.h"
#include "zq_crypto/labels.h"
#include "zq_crypto/normalize_p.h"

#include <sodium.h>

#include <cmath>
#include <stdexcept>

namespace zq {

using namespace Qt::StringLiterals;

namespace {

// Counts characters and also random bytes: codeFromBytes makes one character from each byte and
// keeps 5 bits of it, so 24 bytes give 120 bits.
constexpr qsizetype recoveryKeyLength = 24;

QByteArrayView backupLabel()
{
    return QByteArrayView(labels::backup.data(), static_cast<qsizetype>(labels::backup.size()));
}

// A cost as a whole number; anything else is malformed. Out-of-range values come back as -1 so
// that the bounds refuse them.
qint64 integerCost(const QJsonObject &kdf, QLatin1StringView key)
{
    const QJsonValue value = kdf.value(key);
    if (!value.isDouble())
        throw CryptoDataError(QStringLiteral("\"%1\" is missing or not a number").arg(key));
    const double number = value.toDouble();
    if (number != std::trunc(number))
        throw CryptoDataError(QStringLiteral("\"%1\" is not an integer").arg(key));
    // 9.0e15 lies just below 2^53, so every value that passes converts to qint64 exactly. The -1
    // fails every check in fromJson: p must be 1, m at least 8 and t at least 1.
    if (std::fabs(number) > 9.0e15)
        return -1;
    return static_cast<qint64>(number);
}

// Expects the normal form: Argon2id works on the exact bytes, so a leftover hyphen or lower-case
// letter would give another key.
QByteArray backupKey(const QString &normalKey, const BackupKdf &kdf)
{
    return argon2id(normalKey.toUtf8(), kdf.salt, kdf.memoryKiB, kdf.iterations);
}

} // namespace

QString newRecoveryKey(const RandomSource &random)
{
    return detail::groupCode(detail::codeFromBytes(draw(random, recoveryKeyLength)), {4, 4, 4, 4, 4, 4});
}

QString normalizeRecoveryKey(const QString &typed)
{
    return detail::normalizeCode(typed, recoveryKeyLength, u"A recovery key has 24 letters and numbers."_s);
}

QString groupRecoveryKey(const QString &typed)
{
    return detail::groupCode(normalizeRecoveryKey(typed), {4, 4, 4, 4, 4, 4});
}

OrderedJson BackupKdf::toJson() const
{
    return OrderedJson::object({{u"alg"_s, u"argon2id"_s},
                                {u"m"_s, static_cast<qint64>(memoryKiB)},
                                {u"t"_s, static_cast<qint64>(iterations)},
                                {u"p"_s, 1},
                                {u"salt"_s, base64UrlEncode(salt)}});
}

BackupKdf BackupKdf::fromJson(const QJsonObject &kdf)
{
    // Read before "alg" is looked at, so a malformed salt is a CryptoDataError even when the
    // algorithm is unknown too.
    const QByteArray salt = detail::bytesField(kdf, "salt"_L1);
    if (kdf.value("alg"_L1) != QJsonValue(u"argon2id"_s))
        throw CryptoFailure(u"unknown recovery settings"_s);
    const qint64 p = integerCost(kdf, "p"_L1);
    const qint64 m = integerCost(kdf, "m"_L1);
    const qint64 t = integerCost(kdf, "t"_L1);
    // The costs are still 64-bit here; the bounds have to hold before the casts to quint32 below,
    // which would otherwise wrap a large value into range.
    if (p != 1 || salt.size() != saltBytes || m < minMemoryKiB || m > maxMemoryKiB || t < 1 || t > maxIterations)
        throw CryptoFailure(u"unknown recovery settings"_s);
    BackupKdf result;
    result.memoryKiB = static_cast<quint32>(m);
    result.iterations = static_cast<quint32>(t);
    result.salt = salt;
    return result;
}

OrderedJson lockBackup(const AccountKeys &keys, const QString &recoveryKey, const RandomSource &random,
                       quint32 memoryKiB, quint32 iterations)
{
    if (memoryKiB < BackupKdf::minMemoryKiB || memoryKiB > BackupKdf::maxMemoryKiB || iterations < 1
        || iterations > BackupKdf::maxIterations)
        throw std::invalid_argument("backup costs out of bounds"); // it could never be opened again
    BackupKdf kdf;
    // The salt is drawn before the nonce; a RandomSource with a fixed sequence gives the same
    // backup only while this order stands.
    kdf.salt = draw(random, BackupKdf::saltBytes);
    const QByteArray nonce = draw(random, nonceBytes);
    const QString normalKey = normalizeRecoveryKey(recoveryKey);
    kdf.memoryKiB = memoryKiB;
    kdf.iterations = iterations;
    QByteArray key = backupKey(normalKey, kdf);
    // The label goes in as associated data: it is not stored, but unlockBackup must supply the
    // same one for the tag to verify.
    const QByteArray sealed = aeadSeal(key, nonce, keys.serialize().toUtf8(), backupLabel());
    sodium_memzero(key.data(), static_cast<size_t>(key.size()));
    return OrderedJson::object({{u"v"_s, 1}, {u"kdf"_s, kdf.toJson()}, {u"n"_s, base64UrlEncode(nonce)}, {u"c"_s, base64UrlEncode(sealed)}});
}

AccountKeys unlockBackup(const QJsonObject &backup, const QString &recoveryKey)
{
    if (!detail::isVersionOne(backup.value("v"_L1)))
        throw CryptoFailure(u"unknown backup version"_s);
    const QJsonObject kdfJson = detail::objectField(backup, "kdf"_L1);
    const QString normalKey = normalizeRecoveryKey(recoveryKey);
    const BackupKdf kdf = BackupKdf::fromJson(kdfJson);
    // Everything cheap is checked before the one slow step.
    const QByteArray sealed = detail::bytesField(backup, "c"_L1);
    const QByteArray nonce = detail::bytesField(backup, "n"_L1);
    // aeadOpen would return nothing for so short an input, and that would be reported as a
    // recovery key that does not match.
    if (sealed.size() < tagBytes)
        throw CryptoDataError(u"\"c\" is shorter than a tag"_s);
    // aeadOpen throws std::invalid_argument for a nonce of the wrong size, so a malformed backup
    // is turned into a CryptoDataError first.
    if (nonce.size() != nonceBytes)
        throw CryptoDataError(u"\"n\" is not 24 bytes"_s);

    QByteArray key = backupKey(normalKey, kdf);
    auto plaintext = aeadOpen(key, nonce, sealed, backupLabel());
    sodium_memzero(key.data(), static_cast<size_t>(key.size()));
    // A failed tag does not tell a wrong key from altered ciphertext, salt or nonce, so all of
    // them end in this message.
    if (!plaintext)
        throw CryptoFailure(u"That recovery key does not match."_s);
    const AccountKeys keys = AccountKeys::deserialize(detail::decodeUtf8(*plaintext, "the backed-up keys"_L1));
    sodium_memzero(plaintext->data(), static_cast<size_t>(plaintext->size()));
    return keys;
}

} // namespace zq
