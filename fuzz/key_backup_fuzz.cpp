// A key backup as the relay hands it back, unlocked with the recovery key the user typed. The costs
// are bounded by BackupKdf before Argon2 runs; here a backup whose bounded costs are still high is
// read but not unlocked, so one input never spends seconds in Argon2 (the bound itself is tested).
// The decrypted keys' own form (the keychain's, the backup's and a link's) is read as well.

#include "fuzz/fuzz_support.h"
#include "zq_crypto/account_keys.h"
#include "zq_crypto/crypto_error.h"
#include "zq_crypto/key_backup.h"

#include <QJsonObject>

using namespace zq;

namespace {

constexpr quint32 kMemoryKiBRun = 256;
constexpr quint32 kIterationsRun = 2;
const QString kRecoveryKey = QStringLiteral("S6K0-DT7M-1EV8-N2FW-9P3G-XAQ4");

template <typename Read>
void guarded(Read read)
{
    try {
        read();
    } catch (const CryptoError &) {
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::startApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = fuzz::bytesOf(data, size);
    const QString text = QString::fromUtf8(bytes);
    guarded([&] { (void)AccountKeys::deserialize(text); });
    guarded([&] { (void)groupRecoveryKey(text); });

    const std::optional<QJsonValue> decoded = fuzz::jsonOf(bytes);
    if (!decoded || !decoded->isObject())
        return 0;
    const QJsonObject backup = decoded->toObject();
    bool cheap = false;
    guarded([&] {
        const BackupKdf kdf = BackupKdf::fromJson(backup.value(QStringLiteral("kdf")).toObject());
        cheap = kdf.memoryKiB <= kMemoryKiBRun && kdf.iterations <= kIterationsRun;
    });
    if (!cheap)
        return 0;
    // The harness's own member picks what the user typed; the fixed key otherwise.
    const QJsonValue typed = backup.value(QStringLiteral("typed"));
    guarded([&] { (void)unlockBackup(backup, typed.isString() ? typed.toString() : kRecoveryKey); });
    return 0;
}
