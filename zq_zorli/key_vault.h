#pragma once

#include "zq_zorli/zorli_provider_kind.h"

#include <QCoroTask>
#include <QString>

#include <optional>

namespace zq {

// The user's own provider keys.
class KeyVault {
public:
    virtual ~KeyVault() = default;
    // None when absent or unreadable.
    virtual QCoro::Task<std::optional<QString>> load(ZorliProviderKind kind) = 0;
    // Failures reach the caller.
    virtual QCoro::Task<void> save(QString key, ZorliProviderKind kind) = 0;
    virtual QCoro::Task<void> remove(ZorliProviderKind kind) = 0;
};

} // namespace zq
