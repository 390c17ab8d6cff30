#pragma once

#include "zq_core/ordered_json.h"
#include "zq_crypto/account_keys.h"

#include <QJsonObject>
#include <QString>

namespace zq {

// Crockford's base32 alphabet, shared by recovery keys and link codes.
inline constexpr char codeAlphabet[] = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";

// A new recovery key in its grouped form "XXXX-XXXX-XXXX-XXXX-XXXX-XXXX" (24 characters, 120 bits).
QString newRecoveryKey(const RandomSource &random = secureRandom());
// The 24-character normal form of a typed key: case, blanks and hyphens do not matter, O reads as 0,
// I and L as 1. CryptoFormatError "A recovery key has 24 letters and numbers." otherwise.
QString normalizeRecoveryKey(const QString &typed);
// The normal form in six groups of four joined by "-", as the keychain keeps it.
QString groupRecoveryKey(const QString &typed);

// The Argon2id costs of a backup. The relay hands them to us, so they are bounded before anything
// runs: a hostile backup could otherwise ask for any amount of memory and time.
struct BackupKdf {
    static constexpr quint32 defaultMemoryKiB = 19456; // 19 MiB
    static constexpr quint32 defaultIterations = 2;
    static constexpr quint32 minMemoryKiB = 8; // Argon2's floor for one lane
    static constexpr quint32 maxMemoryKiB = 262144; // 256 MiB
    static constexpr quint32 maxIterations = 16;
    static constexpr qsizetype saltBytes = 16;

    quint32 memoryKiB = defaultMemoryKiB;
    quint32 iterations = defaultIterations;
    QByteArray salt;

    // {"alg":"argon2id","m","t","p":1,"salt"}
    OrderedJson toJson() const;
    // Reads and bounds a backup's "kdf" object: CryptoFailure "unknown recovery settings" unless
    // "alg" is "argon2id", "p" is 1, the salt is 16 bytes, 8 ≤ "m" ≤ 262144 and 1 ≤ "t" ≤ 16;
    // CryptoDataError when the salt is not base64url or a cost is not an integer.
    static BackupKdf fromJson(const QJsonObject &kdf);
};

// Seals the keys under a recovery key (any form that normalises):
// {"v":1,"kdf":{…},"n","c"}. The costs are the defaults unless a test asks for cheaper ones.
OrderedJson lockBackup(const AccountKeys &keys, const QString &recoveryKey, const RandomSource &random = secureRandom(),
                       quint32 memoryKiB = BackupKdf::defaultMemoryKiB,
                       quint32 iterations = BackupKdf::defaultIterations);

// Opens a backup with the key the user typed. CryptoFailure "unknown backup version",
// "unknown recovery settings", "That recovery key does not match.", "unknown key format",
// "bad key length"; CryptoFormatError for a key that does not normalise; CryptoDataError for
// malformed fields.
AccountKeys unlockBackup(const QJsonObject &backup, const QString &recoveryKey);

} // namespace zq
