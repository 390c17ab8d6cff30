/*
 * Turns a provider kind into its keychain item name and forwards the call to the store.
 */
#include "zq_zorli/secure_vault.h"

#include "zq_core/secure_store.h"
#include "zq_zorli/zorli_log.h"

namespace zq {

QCoro::Task<std::optional<QString>> SecureVault::load(ZorliProviderKind kind)
{
    try {
        // The co_await must stay inside the try, because a failed read throws when the awaited
        // task resumes.
        co_return co_await _store.read(itemFor(kind));
    } catch (const SecureStoreError &failure) {
        qCWarning(zqZorli) << "zorli: the key could not be read:" << failure.what();
        co_return std::nullopt;
    }
}

QCoro::Task<void> SecureVault::save(QString key, ZorliProviderKind kind)
{
    co_await _store.write(itemFor(kind), key);
}

QCoro::Task<void> SecureVault::remove(ZorliProviderKind kind)
{
    co_await _store.remove(itemFor(kind));
}

} // namespace zq
