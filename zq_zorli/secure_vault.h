#pragma once

#include "zq_zorli/key_vault.h"

namespace zq {

class SecureStore;

// Own provider keys in the system keychain, item "vimbozorli.zorli.<kind>"; never in plain text.
class SecureVault final : public KeyVault {
public:
    explicit SecureVault(SecureStore &store) : _store(store) {}
    static QString itemFor(ZorliProviderKind kind) { return QStringLiteral("vimbozorli.zorli.") + kindName(kind); }

    QCoro::Task<std::optional<QString>> load(ZorliProviderKind kind) override;
    QCoro::Task<void> save(QString key, ZorliProviderKind kind) override;
    QCoro::Task<void> remove(ZorliProviderKind kind) override;

private:
    SecureStore &_store;
};

} // namespace zq
